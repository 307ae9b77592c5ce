/*
 * Edits a playlist's name, symbol, colour and sort flag in a sheet and writes them to the library
 * only on saving. buildView creates the widgets once; the tiles, the dice, the colour well and the
 * emoji field change m_symbol or m_colorHex and then call refreshSelection, which brings badge,
 * tiles and well into line. The name stays in its text field until saveTapped reads it. A theme
 * change runs restyle, which repeats the stored label stylers. Saving updates the stored list or
 * appends a new one, closes the sheet and then calls onSave.
 */
#include "views/editors/PlaylistEditorViewController.h"

#include "library/LibraryManager.h"
#include "platform/NotificationCenter.h"
#include "playlists/EmojiText.h"
#include "playlists/PlaylistCatalogue.h"
#include "playlists/VanishedList.h"
#include "settings/ThemeColors.h"
#include "shell/widgets/ThemedView.h"
#include "views/editors/ColorWell.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/EmojiPalette.h"
#include "views/playlists/PlaylistBadgeView.h"
#include "views/playlists/PlaylistTileView.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sondrel {

namespace {
// The sheet's fixed width of 480 less the side margins: 480 - 24 - 24 = 432.
constexpr int kRowWidth = 432;
}  // namespace

PlaylistEditorViewController::PlaylistEditorViewController(std::optional<Playlist> editing, QWidget* parent)
    : QDialog(parent), m_editing(std::move(editing))
{
    setObjectName(QStringLiteral("playlistEditor"));
    // Set before buildView, which reads them for the emoji field, the well and the check box. A
    // new list starts with a random symbol and colour and in manual order.
    m_symbol = m_editing ? m_editing->symbolName : playlistCatalogue::randomSymbol();
    m_colorHex = m_editing ? m_editing->colorHex : playlistCatalogue::randomColorHex();
    m_sortByTitle = m_editing && m_editing->sortByTitle;
    setWindowTitle(m_editing ? tr("Editar lista") : tr("Nueva lista"));
    // The order matters: the three calls after this one use the badge, tiles, name field and check
    // box that buildView creates, and a theme notification may call restyle as soon as it is
    // observed.
    buildView();
    refreshSelection();
    updateSaveEnabled();
    restyle();
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) { restyle(); });
}

PlaylistEditorViewController* PlaylistEditorViewController::present(std::optional<Playlist> editing,
                                                                    QWidget* presenter,
                                                                    std::function<void(const Playlist&)> completion)
{
    // A second request while the presenter shows a dialog is dropped: no sheet opens and the
    // completion is not called.
    if (editorStyle::isPresenting(presenter))
        return nullptr;
    auto* sheet = new PlaylistEditorViewController(std::move(editing), presenter);
    sheet->onSave = std::move(completion);
    // The sheet deletes itself once closed, so a caller that keeps the returned pointer must not
    // use it after that. open returns at once; the result comes through onSave.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QLabel* PlaylistEditorViewController::styledLabel(const QString& text, double size, bool bold, bool secondary)
{
    auto* label = new QLabel(text, this);
    // The styler is kept for restyle and also run now, so a label has its look from the start. It
    // holds the bare pointer, so the label must live as long as the sheet.
    m_restylers.append([label, size, bold, secondary] { editorStyle::styleLabel(label, size, bold, secondary); });
    m_restylers.back()();
    return label;
}

void PlaylistEditorViewController::buildView()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* root = new ThemedView(ThemedView::Role::background, this);
    outer->addWidget(root);
    setFixedWidth(480);

    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(24, 22, 24, 20);
    stack->setSpacing(0);
    // Adds a centred row and the gap below it. Rows take the full width unless told otherwise; the
    // badge and dice row keeps its natural size and so sits in the middle.
    const auto addRow = [&](QWidget* row, int spaceAfter, bool fixedWidth = true) {
        if (fixedWidth)
            row->setFixedWidth(kRowWidth);
        stack->addWidget(row, 0, Qt::AlignHCenter);
        if (spaceAfter > 0)
            stack->addSpacing(spaceAfter);
    };

    QLabel* title = styledLabel(m_editing ? tr("Editar lista") : tr("Nueva lista"), 17, true, false);
    title->setObjectName(QStringLiteral("titleLabel"));
    addRow(title, 12);

    auto* header = new QWidget(root);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(22);
    m_badge = new PlaylistBadgeView(72, header);
    headerRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    auto* dice = new QPushButton(QStringLiteral("🎲"), header);
    dice->setObjectName(QStringLiteral("diceButton"));
    dice->setFlat(true);
    // Not auto-default, so Return pressed on the dice does not roll it but goes to the save
    // button.
    dice->setAutoDefault(false);
    QFont diceFont = dice->font();
    diceFont.setFamilies({QStringLiteral("Noto Color Emoji"), diceFont.family()});
    diceFont.setPixelSize(24);
    dice->setFont(diceFont);
    dice->setToolTip(tr("Ícono y color al azar"));
    dice->setAccessibleName(tr("Ícono y color al azar"));
    connect(dice, &QPushButton::clicked, this, &PlaylistEditorViewController::rollDice);
    headerRow->addWidget(dice, 0, Qt::AlignVCenter);
    addRow(header, 12, false);

    addRow(styledLabel(tr("Nombre"), 12, true, true), 6);
    m_nameField = new QLineEdit(m_editing ? m_editing->name : QString(), root);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setPlaceholderText(tr("Mi lista de reproducción"));
    connect(m_nameField, &QLineEdit::textChanged, this, &PlaylistEditorViewController::updateSaveEnabled);
    addRow(m_nameField, 12);

    auto* emojiRow = new QWidget(root);
    auto* emojiLayout = new QHBoxLayout(emojiRow);
    emojiLayout->setContentsMargins(0, 0, 0, 0);
    emojiLayout->setSpacing(8);
    emojiLayout->addWidget(styledLabel(tr("Emoji personalizado"), 13, false, false), 0, Qt::AlignVCenter);
    emojiLayout->addStretch();
    m_emojiField = new QLineEdit(emojiRow);
    m_emojiField->setObjectName(QStringLiteral("emojiField"));
    m_emojiField->setFixedWidth(56);
    m_emojiField->setAlignment(Qt::AlignCenter);
    QFont emojiFont = m_emojiField->font();
    emojiFont.setFamilies({emojiFont.family(), QStringLiteral("Noto Color Emoji")});
    emojiFont.setPixelSize(18);
    m_emojiField->setFont(emojiFont);
    m_emojiField->setPlaceholderText(QStringLiteral("🎧"));
    // Only a symbol with a non-ASCII character is an emoji for this field; a plain symbol name
    // shows in the tiles alone. The text is set before the signal is connected, so filling it does
    // not run emojiTextChanged.
    if (!m_symbol.isEmpty() && playlistCatalogue::hasNonASCIIScalar(m_symbol))
        m_emojiField->setText(m_symbol);
    connect(m_emojiField, &QLineEdit::textChanged, this, &PlaylistEditorViewController::emojiTextChanged);
    emojiLayout->addWidget(m_emojiField, 0, Qt::AlignVCenter);
    auto* chooseEmoji = new QPushButton(tr("Elegir…"), emojiRow);
    chooseEmoji->setObjectName(QStringLiteral("emojiPickerButton"));
    chooseEmoji->setAutoDefault(false);
    connect(chooseEmoji, &QPushButton::clicked, this, &PlaylistEditorViewController::showEmojiPicker);
    emojiLayout->addWidget(chooseEmoji, 0, Qt::AlignVCenter);
    addRow(emojiRow, 12);

    // The icon and colour section.
    auto* scroll = new QScrollArea(root);
    scroll->setFixedSize(kRowWidth, 250);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    auto* document = new QWidget(scroll);
    document->setAutoFillBackground(false);
    auto* section = new QVBoxLayout(document);
    section->setContentsMargins(2, 2, 2, 8);
    section->setSpacing(6);
    section->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    section->addWidget(styledLabel(tr("Ícono"), 12, true, true));
    const QList<QString>& symbols = playlistCatalogue::symbols();
    QHBoxLayout* tileRow = nullptr;
    for (int i = 0; i < symbols.size(); ++i) {
        // Starts a row at entries 0, 10, 20 and so on; the first pass does so too, so tileRow is
        // set before a tile is added.
        if (i % 10 == 0) {
            tileRow = new QHBoxLayout;
            tileRow->setSpacing(6);
            tileRow->setAlignment(Qt::AlignLeft);
            section->addLayout(tileRow);
        }
        const QString entry = symbols[i];
        // The empty entry is a real choice, "no icon", and gets a name of its own because its text
        // has nothing to show.
        auto* tile = new PlaylistTileView({PlaylistTileView::KindCase::symbol, entry},
                                          entry.isEmpty() ? tr("Sin ícono") : entry, 34, document);
        // The tile's callback holds a guarded pointer, so a click that comes after the sheet is
        // gone does nothing.
        QPointer<PlaylistEditorViewController> self(this);
        tile->onClick = [self, entry] {
            if (self)
                self->chooseSymbol(entry);
        };
        tileRow->addWidget(tile);
        m_symbolTiles.append(tile);
    }
    // The layout adds its own spacing of 6 between the rows, which makes the gap 16.
    section->addSpacing(16 - 6);
    section->addWidget(styledLabel(tr("Color"), 12, true, true));
    auto* wellRow = new QHBoxLayout;
    wellRow->setSpacing(10);
    wellRow->setAlignment(Qt::AlignLeft);
    wellRow->addWidget(styledLabel(tr("Color personalizado"), 13, false, false), 0, Qt::AlignVCenter);
    m_colorWell = new ColorWell(document);
    m_colorWell->setObjectName(QStringLiteral("colorWell"));
    // setColor does not emit colorPicked; only a colour picked later reaches colorWellChanged.
    m_colorWell->setColor(hexColor(m_colorHex));
    connect(m_colorWell, &ColorWell::colorPicked, this, &PlaylistEditorViewController::colorWellChanged);
    wellRow->addWidget(m_colorWell, 0, Qt::AlignVCenter);
    section->addLayout(wellRow);
    const QList<PaletteColor>& palette = playlistCatalogue::palette();
    for (int i = 0; i < palette.size(); ++i) {
        // Colours stand nine to a row, so entry 9 opens the second one. At index 0 this also
        // leaves the last symbol row, which tileRow still points to.
        if (i % 9 == 0) {
            tileRow = new QHBoxLayout;
            tileRow->setSpacing(6);
            tileRow->setAlignment(Qt::AlignLeft);
            section->addLayout(tileRow);
        }
        const QString hex = palette[i].hex;
        auto* tile = new PlaylistTileView({PlaylistTileView::KindCase::color, hex}, palette[i].name, 34, document);
        QPointer<PlaylistEditorViewController> self(this);
        tile->onClick = [self, hex] {
            if (self)
                self->chooseColor(hex);
        };
        tileRow->addWidget(tile);
        m_colorTiles.append(tile);
    }
    scroll->setWidget(document);
    scroll->viewport()->setAutoFillBackground(false);
    // Repeated because setWidget turns the background fill on again; it has to come after that
    // call for the sheet's background to show through.
    document->setAutoFillBackground(false);
    addRow(scroll, 12);

    m_sortCheck = new QCheckBox(tr("Ordenar por título"), root);
    m_sortCheck->setObjectName(QStringLiteral("sortCheck"));
    m_sortCheck->setChecked(m_sortByTitle);
    connect(m_sortCheck, &QCheckBox::toggled, this, &PlaylistEditorViewController::sortToggled);
    addRow(m_sortCheck, 2);
    QLabel* help = styledLabel(
        tr("Muestra las canciones de esta lista en orden alfabético en lugar de en el orden manual."), 11, false, true);
    help->setWordWrap(true);
    addRow(help, 12);

    auto* cancel = new QPushButton(tr("Cancelar"), root);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &PlaylistEditorViewController::cancelTapped);
    m_saveButton = new QPushButton(m_editing ? tr("Guardar") : tr("Crear"), root);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_saveButton, &QPushButton::clicked, this, &PlaylistEditorViewController::saveTapped);
    // The row also gives Escape to cancel and Return to save.
    addRow(editorStyle::sheetButtonRow(cancel, m_saveButton, kRowWidth, root), 0);
}

// Applies the current theme, at the start and after each theme change. The sheet's palette comes
// first, since the check box below starts from the palette it has by then. The tiles and the badge
// follow through refreshSelection.
void PlaylistEditorViewController::restyle()
{
    editorStyle::applyThemeAppearance(this);
    for (const auto& restyler : std::as_const(m_restylers))
        restyler();
    QPalette checkPalette = m_sortCheck->palette();
    checkPalette.setColor(QPalette::WindowText, editorStyle::primaryText());
    m_sortCheck->setPalette(checkPalette);
    refreshSelection();
}

// Makes the widgets show m_symbol and m_colorHex; whatever changes either must call it. It may run
// at any time after buildView and changes neither value. An emoji or custom colour that matches no
// tile leaves that group without a selected tile.
void PlaylistEditorViewController::refreshSelection()
{
    m_badge->configure(m_symbol, hexColor(m_colorHex));
    for (PlaylistTileView* tile : std::as_const(m_symbolTiles))
        tile->updateTile(tile->kind().text == m_symbol, m_colorHex);
    // Hex codes match whatever their case: "#6a8a4f" selects the tile of "#6A8A4F".
    for (PlaylistTileView* tile : std::as_const(m_colorTiles))
        tile->updateTile(tile->kind().text.compare(m_colorHex, Qt::CaseInsensitive) == 0, m_colorHex);
    // The well is set only when its hex differs, so a colour just picked in it stays exactly as
    // picked. setColor emits nothing, so this does not lead back into colorWellChanged.
    if (hexFromColor(m_colorWell->color()).compare(m_colorHex, Qt::CaseInsensitive) != 0)
        m_colorWell->setColor(hexColor(m_colorHex));
}

void PlaylistEditorViewController::updateSaveEnabled()
{
    // Spaces alone do not make a name. saveTapped applies the same test.
    m_saveButton->setEnabled(!m_nameField->text().trimmed().isEmpty());
}

void PlaylistEditorViewController::chooseSymbol(const QString& entry)
{
    m_symbol = entry;
    // A tile replaces the typed emoji. Without the blocker, clearing the field would call
    // emojiTextChanged in the middle of the choice.
    const QSignalBlocker quiet(m_emojiField);
    m_emojiField->clear();
    refreshSelection();
}

void PlaylistEditorViewController::chooseColor(const QString& hex)
{
    m_colorHex = hex;
    refreshSelection();
}

// Runs for each colour the panel reports while it is open, so the badge and tiles follow the
// choice live.
void PlaylistEditorViewController::colorWellChanged(const QColor& color)
{
    m_colorHex = hexFromColor(color);
    refreshSelection();
}

// Draws symbol and colour independently of each other and drops a typed emoji, as choosing a tile
// does. Nothing reaches the library until saving.
void PlaylistEditorViewController::rollDice()
{
    m_symbol = playlistCatalogue::randomSymbol();
    m_colorHex = playlistCatalogue::randomColorHex();
    const QSignalBlocker quiet(m_emojiField);
    m_emojiField->clear();
    refreshSelection();
}

// The palette types into the field, so its choice goes through emojiTextChanged like typed text.
// The palette deletes itself on closing, so its pointer is not kept.
void PlaylistEditorViewController::showEmojiPicker()
{
    m_emojiField->setFocus();
    EmojiPalette::open(m_emojiField);
}

void PlaylistEditorViewController::sortToggled(bool on) { m_sortByTitle = on; }

// Keeps the field to one emoji, the last one entered: 🎸 typed after 🎧 leaves 🎸 alone and makes it
// the symbol. When no last character is found, the field and the symbol stay as they are.
void PlaylistEditorViewController::emojiTextChanged()
{
    const std::optional<QString> last = emojiText::lastCharacter(m_emojiField->text());
    if (!last)
        return;
    // The field is rewritten below; unblocked, each rewrite would call this method again.
    const QSignalBlocker quiet(m_emojiField);
    if (emojiText::isPlaylistEmoji(*last)) {
        m_symbol = *last;
        m_emojiField->setText(*last);
        refreshSelection();
    } else {
        // Refused input puts the field back to what the symbol calls for: a letter typed after 🎧
        // brings 🎧 back, while with a plain symbol chosen the field empties. The symbol itself
        // does not change.
        const bool emoji = !m_symbol.isEmpty() && playlistCatalogue::hasNonASCIIScalar(m_symbol);
        m_emojiField->setText(emoji ? m_symbol : QString());
    }
}

void PlaylistEditorViewController::cancelTapped() { reject(); }

// Writes the sheet to the library. There are three cases: a new list is appended, an edited list
// still in the library is replaced in place, and one deleted meanwhile is appended as new if the
// user agrees.
void PlaylistEditorViewController::saveTapped()
{
    const QString name = m_nameField->text().trimmed();
    if (name.isEmpty()) {
        QApplication::beep();
        return;
    }
    LibraryManager& library = LibraryManager::shared();
    const Date now = Clock::now();
    Playlist saved;
    // Looked up at saving, not at opening, because the list may have moved or gone while the sheet
    // was open; -1 also stands for a new list.
    const qsizetype index = m_editing ? library.indexOfPlaylist(m_editing->id) : -1;
    if (!m_editing || index < 0) {
        if (m_editing && !askToSaveVanishedListAsNew(this))
            return;  // the sheet stays open
        saved.id = QUuid::createUuid();
        saved.name = name;
        // For a vanished list the tracks come from the copy handed over at opening, under a new id
        // and with new dates.
        saved.trackIDs = m_editing ? m_editing->trackIDs : QList<QUuid>();
        saved.dateCreated = now;
        saved.dateModified = now;
        saved.symbolName = m_symbol;
        saved.colorHex = m_colorHex;
        saved.sortByTitle = m_sortByTitle;
        library.modifyPlaylists([&](QList<Playlist>& playlists) { playlists.append(saved); });
    } else {
        // Starts from the library's current record, not from m_editing, so changes made to its
        // tracks meanwhile survive. The id and the creation date stay too.
        saved = library.playlists().at(index);
        saved.name = name;
        saved.symbolName = m_symbol;
        saved.colorHex = m_colorHex;
        saved.sortByTitle = m_sortByTitle;
        saved.dateModified = now;
        library.modifyPlaylists([&](QList<Playlist>& playlists) { playlists[index] = saved; });
    }
    library.save();
    // Copied so that nothing is read from the sheet after accept, which closes it and starts its
    // deletion. The callback runs with the sheet already hidden, so it can present another one on
    // the same presenter.
    const std::function<void(const Playlist&)> completion = onSave;
    accept();
    if (completion)
        completion(saved);
}

void PlaylistEditorViewController::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Typing can start with the name each time the sheet appears.
    m_nameField->setFocus();
}

// Saving, cancelling and closing the window all end here, so the colour panel is closed first
// whichever way the sheet goes.
void PlaylistEditorViewController::done(int result)
{
    if (m_colorWell->isActive())
        m_colorWell->deactivate();
    QDialog::done(result);
}

}  // namespace sondrel
