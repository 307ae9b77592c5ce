/*
 * Builds the controls of the look picker and edits two strings with them, a symbol and a colour
 * hex. A handler that accepts a change stores the new string or strings and calls report, which
 * redraws the controls through syncSelection and then hands both strings to onChange. Symbol
 * buttons and swatches carry their value in their object name, so the click handlers and the
 * redraw read it from there. The symbol string holds a catalogue name, an emoji or nothing.
 * Handlers change the emoji field with its signals blocked, so that their own edits do not come
 * back as typing.
 */
#include "views/editors/SmartAppearancePickerViewController.h"

#include "library/Playlist.h"
#include "platform/widgets/Icons.h"
#include "playlists/EmojiText.h"
#include "playlists/NewListLook.h"
#include "playlists/PlaylistCatalogue.h"
#include "settings/ThemeColors.h"
#include "views/editors/ColorWell.h"
#include "views/editors/EditorStyle.h"
#include "views/editors/EmojiPalette.h"
#include "views/editors/SmartIconBadgeView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {

// Sized in pixels like the fixed widths around it, so the text does not grow with the screen's
// font DPI while the 300-pixel column stays as it is.
QLabel* label(const QString& text, bool semibold, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPixelSize(12);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    l->setFont(font);
    return l;
}

QColor grey(double alpha) { return editorStyle::withAlpha(QColor::fromRgbF(0.5f, 0.5f, 0.5f), alpha); }

// An empty symbol means no icon and is not an emoji. The test relies on symbol names being pure
// ASCII: one non-ASCII scalar is enough to count as an emoji.
bool isEmojiIcon(const QString& symbol) { return !symbol.isEmpty() && playlistCatalogue::hasNonASCIIScalar(symbol); }

}  // namespace

// buildView has to come first: it creates the widgets that syncSelection reads, and it leaves the
// buttons without their colours and selected marks. onChange is not called here, so the owner can
// set it after construction.
SmartAppearancePickerViewController::SmartAppearancePickerViewController(const QString& symbol, const QString& colorHex,
                                                                         QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_colorHex(colorHex)
{
    setObjectName(QStringLiteral("appearancePicker"));
    buildView();
    syncSelection();
}

void SmartAppearancePickerViewController::buildView()
{
    setFixedWidth(300);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    m_preview = new SmartIconBadgeView(52, this);
    header->addWidget(m_preview, 0, Qt::AlignVCenter);
    auto* dice = new QPushButton(QStringLiteral("🎲"), this);
    dice->setObjectName(QStringLiteral("diceButton"));
    dice->setFlat(true);
    QFont diceFont = dice->font();
    // The emoji family comes first, as this button holds nothing but an emoji. In the text field
    // below it comes second, so ordinary characters keep the field's own font.
    diceFont.setFamilies({QStringLiteral("Noto Color Emoji"), diceFont.family()});
    diceFont.setPixelSize(22);
    dice->setFont(diceFont);
    dice->setToolTip(tr("Aleatorio"));
    connect(dice, &QPushButton::clicked, this, &SmartAppearancePickerViewController::randomize);
    header->addWidget(dice, 0, Qt::AlignVCenter);
    header->addStretch();
    stack->addLayout(header);

    auto* emojiRow = new QHBoxLayout;
    emojiRow->setSpacing(8);
    // At 300 pixels the row is a little short of room for the whole label: it wraps rather than being cut.
    QLabel* emojiLabel = label(tr("Emoji personalizado"), false, this);
    emojiLabel->setWordWrap(true);
    emojiRow->addWidget(emojiLabel, 1, Qt::AlignVCenter);
    m_emojiField = new QLineEdit(this);
    m_emojiField->setObjectName(QStringLiteral("emojiField"));
    m_emojiField->setPlaceholderText(QStringLiteral("🎧"));
    m_emojiField->setAlignment(Qt::AlignCenter);
    QFont emojiFont = m_emojiField->font();
    emojiFont.setFamilies({emojiFont.family(), QStringLiteral("Noto Color Emoji")});
    emojiFont.setPixelSize(20);
    m_emojiField->setFont(emojiFont);
    m_emojiField->setFixedWidth(50);
    // Filled in before textChanged is connected, so showing the current emoji does not count as an
    // edit. A catalogue name stays out of the field, which then shows its placeholder.
    if (isEmojiIcon(m_symbol))
        m_emojiField->setText(m_symbol);
    connect(m_emojiField, &QLineEdit::textChanged, this, &SmartAppearancePickerViewController::emojiTextChanged);
    emojiRow->addWidget(m_emojiField, 0, Qt::AlignVCenter);
    auto* choose = new QPushButton(tr("Elegir emoji…"), this);
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &SmartAppearancePickerViewController::openEmojiPalette);
    emojiRow->addWidget(choose, 0, Qt::AlignVCenter);
    stack->addLayout(emojiRow);

    stack->addWidget(label(tr("Ícono"), true, this));
    auto* scroll = new QScrollArea(this);
    // The width is the pop-up's 300 less the 14-pixel margin on both sides, 272. A row of seven
    // takes 7 × 30 + 6 × 4 + 2 × 4 = 242, which leaves 30 pixels for the vertical scroll bar.
    scroll->setFixedSize(300 - 28, 172);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* document = new QWidget(scroll);
    auto* grid = new QVBoxLayout(document);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const QList<QString>& symbols = playlistCatalogue::symbols();
    QHBoxLayout* row = nullptr;
    for (int i = 0; i < symbols.size(); ++i) {
        // Starts a row at entries 0, 7, 14 and so on; entry 9 lands in the second row, third
        // place. As entry 0 starts one, row is set before the first button is added.
        if (i % 7 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(4);
            row->setAlignment(Qt::AlignLeft);
            grid->addLayout(row);
        }
        const QString& entry = symbols[i];
        auto* button = new QToolButton(document);
        // The object name is the button's value, not just a label: symbolClicked stores it as the
        // symbol and syncSelection compares it. Renaming a button would change what it selects.
        button->setObjectName(entry);
        button->setFixedSize(30, 30);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(15, 15));
        const QString tip = entry.isEmpty() ? tr("Sin ícono") : entry;
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        connect(button, &QToolButton::clicked, this, [this, button] { symbolClicked(button); });
        row->addWidget(button);
        m_symbolButtons.append(button);
    }
    scroll->setWidget(document);
    // Cleared after setWidget, which turns the widget's background fill on. Done earlier, it would
    // be undone and the grid would cover the pop-up's surface.
    scroll->viewport()->setAutoFillBackground(false);
    document->setAutoFillBackground(false);
    stack->addWidget(scroll);

    stack->addWidget(label(tr("Color"), true, this));
    auto* wellRow = new QHBoxLayout;
    wellRow->setSpacing(8);
    wellRow->addWidget(label(tr("Color personalizado"), false, this), 0, Qt::AlignVCenter);
    m_well = new ColorWell(this);
    m_well->setObjectName(QStringLiteral("colorWell"));
    m_well->setColor(hexColor(m_colorHex));
    connect(m_well, &ColorWell::colorPicked, this, &SmartAppearancePickerViewController::colorWellChanged);
    wellRow->addWidget(m_well, 0, Qt::AlignVCenter);
    wellRow->addStretch();
    stack->addLayout(wellRow);

    auto* swatches = new QVBoxLayout;
    swatches->setSpacing(8);
    const QList<PaletteColor>& palette = playlistCatalogue::palette();
    for (int i = 0; i < palette.size(); ++i) {
        // Six to a row: 6 × 24 + 5 × 8 = 184 pixels, well within the 272 available. The row left
        // over from the symbol grid is replaced at index 0 before it is used.
        if (i % 6 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            row->setAlignment(Qt::AlignLeft);
            swatches->addLayout(row);
        }
        auto* swatch = new QToolButton(this);
        swatch->setObjectName(palette[i].hex);
        swatch->setFixedSize(24, 24);
        // The names are data, looked up at run time in their own translation context; tr would
        // search under this class instead.
        const QString name = QCoreApplication::translate("PlaylistPalette", palette[i].name.toUtf8().constData());
        swatch->setToolTip(name);
        swatch->setAccessibleName(name);
        connect(swatch, &QToolButton::clicked, this, [this, swatch] { swatchClicked(swatch); });
        row->addWidget(swatch);
        m_swatchButtons.append(swatch);
    }
    stack->addLayout(swatches);
}

// Derives the preview, marks and tints anew from the two strings, so it can run at any time and as
// often as needed. It does not call onChange and leaves the emoji field to the handlers.
void SmartAppearancePickerViewController::syncSelection()
{
    m_preview->configure(m_symbol, m_colorHex);
    const QColor chosen = hexColor(m_colorHex);
    const QColor contrast = isLightHexColor(m_colorHex) ? QColor(Qt::black) : QColor(Qt::white);
    // The grey of secondary symbols, brought to read on the buttons over the pop-up's surface.
    const QColor secondaryLabel = readableOn(palette().color(QPalette::PlaceholderText),
                                             composited(grey(0.15), palette().color(QPalette::Window)), kSymbolContrast);
    // A symbol that equals no entry leaves all buttons unselected. The selected one is filled with
    // the chosen colour, so its icon turns black or white to stand out from it.
    for (QToolButton* button : std::as_const(m_symbolButtons)) {
        const QString entry = button->objectName();
        const bool selected = entry == m_symbol;
        button->setProperty("selected", selected);
        const QColor tint = selected ? contrast : secondaryLabel;
        // The empty entry is drawn as a "nosign" icon, but its object name stays empty, and that
        // is what a click stores.
        Icons::apply(button, entry.isEmpty() ? QStringLiteral("nosign") : entry, 15, SymbolWeight::regular, tint);
        const QColor back = selected ? chosen : grey(0.15);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 7px; background: %1; }")
                                  .arg(back.name(QColor::HexArgb)));
    }
    for (QToolButton* swatch : std::as_const(m_swatchButtons)) {
        // Hex digits may come in either case: "ffaa00" and "FFAA00" mark the same swatch. A custom
        // colour that matches no swatch leaves all of them unmarked.
        const bool selected = swatch->objectName().compare(m_colorHex, Qt::CaseInsensitive) == 0;
        swatch->setProperty("selected", selected);
        const QColor border = selected ? palette().color(QPalette::Highlight) : grey(0.4);
        swatch->setStyleSheet(QStringLiteral("QToolButton { border-radius: 12px; background: %1; border: %2px solid %3; }")
                                  .arg(hexColor(swatch->objectName()).name(), selected ? QStringLiteral("2.5")
                                                                                      : QStringLiteral("0.5"),
                                       border.name(QColor::HexArgb)));
    }
    // After a pick in the well itself both hex values agree and the well is left alone. A swatch
    // or the dice makes them differ, and the well then follows.
    if (hexFromColor(m_well->color()).compare(m_colorHex, Qt::CaseInsensitive) != 0)
        m_well->setColor(chosen);
}

// Call it once the strings hold their new values. onChange gets both even if one has changed, and
// without a callback the controls are still redrawn.
void SmartAppearancePickerViewController::report()
{
    syncSelection();
    if (onChange)
        onChange(m_symbol, m_colorHex);
}

// A catalogue symbol takes the place of an emoji, so the field is emptied, silently, to agree with
// it.
void SmartAppearancePickerViewController::symbolClicked(QToolButton* button)
{
    m_symbol = button->objectName();
    const QSignalBlocker quiet(m_emojiField);
    m_emojiField->clear();
    report();
}

// Changes the colour and keeps the symbol or emoji. A swatch without a hex value changes nothing.
void SmartAppearancePickerViewController::swatchClicked(QToolButton* button)
{
    if (button->objectName().isEmpty())
        return;
    m_colorHex = button->objectName();
    report();
}

// Stored as hex text, so a picked colour equal to a palette colour also marks that swatch.
void SmartAppearancePickerViewController::colorWellChanged(const QColor& color)
{
    m_colorHex = hexFromColor(color);
    report();
}

void SmartAppearancePickerViewController::randomize()
{
    const NewListLook look = NewListLook::random();
    m_symbol = look.symbolName;
    m_colorHex = look.colorHex;
    const QSignalBlocker quiet(m_emojiField);
    m_emojiField->clear();
    report();
}

// Text that reaches the field from the palette is judged by emojiTextChanged just like typed text.
void SmartAppearancePickerViewController::openEmojiPalette()
{
    m_emojiField->setFocus();
    EmojiPalette::open(m_emojiField);
}

// Keeps a single emoji by taking the last character of the text. With 🎧 in the field, adding 🎸
// gives "🎧🎸", so 🎸 becomes both the field's text and the symbol. Adding "a" instead puts 🎧 back
// and reports nothing; if the symbol is a catalogue name, the field is emptied.
void SmartAppearancePickerViewController::emojiTextChanged()
{
    const std::optional<QString> last = emojiText::lastCharacter(m_emojiField->text());
    // With no character to judge, the symbol stays: deleting the emoji does not remove the icon.
    if (!last)
        return;
    // Without the blocker, the setText calls below would emit textChanged and enter this method
    // again.
    const QSignalBlocker quiet(m_emojiField);
    if (emojiText::containsEmojiScalar(*last)) {
        m_emojiField->setText(*last);
        m_symbol = *last;
        report();
    } else {
        m_emojiField->setText(isEmojiIcon(m_symbol) ? m_symbol : QString());
    }
}

}  // namespace sondrel
