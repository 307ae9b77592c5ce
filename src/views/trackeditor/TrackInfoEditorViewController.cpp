/*
 * Runs the song information sheet, from opening it for a track to handing its changes over in one
 * call on save. present() is the way in, and the constructor builds the widgets before it calls
 * the refresh methods, which read them. The texts live in the line edits, with m_openedTexts as
 * the starting point, while artwork and rating live in members that each have an edited flag.
 * Handlers change that state and then call the matching refresh method to redraw from it.
 * applyTheme() restyles the widgets and runs the refreshes again.
 */
#include "views/trackeditor/TrackInfoEditorViewController.h"

#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/FileReveal.h"
#include "platform/NotificationCenter.h"
#include "platform/SpillFile.h"
#include "platform/WebServices.h"
#include "platform/widgets/Icons.h"
#include "platform/widgets/TransparentScroll.h"
#include "settings/Fonts.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "shell/widgets/ThemedView.h"
#include "trackedit/TrackTextRules.h"
#include "trackedit/TriviaSearch.h"
#include "views/trackeditor/ArtworkFromArtistPickerViewController.h"
#include "views/trackeditor/BusySpinner.h"
#include "views/trackeditor/TrackEditorLook.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {

// The parts of a form row add up to the row width below: a label of 128, a gap of 8, the field of
// 308, a gap of 8 and an accessory of 28 make 480. Change one and the others must follow.
constexpr int kFieldWidth = 308;
constexpr int kEditorRowWidth = 480;

QColor editorTextColor(bool secondary) { return TrackEditorLook::textColor(secondary); }

QFont labelFont(bool bold, double size) { return TrackEditorLook::font(bold, size); }

// The line is a 1px widget filled with its palette's Window colour, so it gets its proper tint
// only when applyTheme() goes through m_separators. Add each new one to that list.
QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

}  // namespace

TrackInfoEditorViewController::TrackInfoEditorViewController(const Track& track, QWidget* parent)
    : QDialog(parent),
      m_track(track),
      m_openedTexts(trackedit::TrackEditTexts::of(track)),
      m_artworkData(track.artworkData),
      m_rating(track.rating)
{
    setWindowTitle(tr("Información de la canción"));
    // Must come first: the refresh calls below dereference the labels, fields and buttons it
    // creates.
    buildView();
    refreshHeader();
    refreshArtwork();
    refreshStars();
    applyTheme();
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) { applyTheme(); });
    // The header follows the two fields as they change, before anything is saved.
    connect(m_titleField, &QLineEdit::textChanged, this, [this] { refreshHeader(); });
    connect(m_artistField, &QLineEdit::textChanged, this, [this] { refreshHeader(); });
}

TrackInfoEditorViewController::~TrackInfoEditorViewController()
{
    // The picker has no parent, so Qt would not delete it along with the sheet.
    if (m_picker)
        m_picker->deleteLater();
}

// Returns null when the track is not in the library or when the presenter already shows a dialog.
// Otherwise the sheet deletes itself on closing, so a caller that keeps the pointer must guard it.
TrackInfoEditorViewController* TrackInfoEditorViewController::present(const QUuid& trackID, QWidget* presenter)
{
    const LibraryManager& library = LibraryManager::shared();
    const qsizetype index = library.indexOfTrack(trackID);
    if (index < 0)
        return nullptr;
    if (presenter) {
        // Only visible dialogs directly under the presenter block a new sheet; hidden ones do not,
        // and without a presenter there is no such check.
        const QList<QDialog*> dialogs = presenter->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
        if (std::any_of(dialogs.cbegin(), dialogs.cend(), [](QDialog* dialog) { return dialog->isVisible(); }))
            return nullptr;
    }
    auto* sheet = new TrackInfoEditorViewController(library.tracks()[index], presenter);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, with the sheet modal to its window, so the sheet goes on living
    // after this method ends.
    sheet->open();
    return sheet;
}

void TrackInfoEditorViewController::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs refreshArtwork() as well, which redraws the thumbnail for the pixel ratio the sheet has
    // now that it is shown.
    applyTheme();
    m_titleField->setFocus();
}

// Records the label with its size, weight and colour role so that applyTheme() can style it again.
// A label made in another way would keep its old font and colour after a theme change.
QLabel* TrackInfoEditorViewController::makeLabel(const QString& text, double size, bool bold, bool secondary)
{
    auto* label = new QLabel(text);
    m_themedLabels.append({label, size, bold, secondary});
    label->setFont(labelFont(bold, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, editorTextColor(secondary));
    label->setPalette(palette);
    return label;
}

QLineEdit* TrackInfoEditorViewController::makeField(const QString& text, const QString& placeholder)
{
    auto* field = new QLineEdit(text);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(kFieldWidth);
    // Shows the start of a long text instead of its end.
    field->setCursorPosition(0);
    return field;
}

QPushButton* TrackInfoEditorViewController::makeFormButton(const QString& title, const QString& symbol)
{
    auto* button = new QPushButton(title);
    button->setProperty("symbolName", symbol);
    Icons::apply(button, symbol, 13, SymbolWeight::regular, editorTextColor(false));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take the Return key from the save button.
    button->setAutoDefault(false);
    return button;
}

// Adds one line to the form: a right-aligned name, the control and a narrow accessory. The layouts
// take ownership of the widgets passed in.
QWidget* TrackInfoEditorViewController::makeRow(QVBoxLayout* form, const QString& name, QWidget* control, QWidget* accessory)
{
    auto* row = new QWidget;
    row->setFixedWidth(kEditorRowWidth);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* label = makeLabel(name + QLatin1Char(':'), 13, false, true);
    label->setFixedWidth(128);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(label);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    // An empty accessory of the same width as a lookup button keeps the columns the same from row
    // to row.
    if (!accessory) {
        accessory = new QWidget;
        accessory->setFixedWidth(28);
    }
    layout->addWidget(accessory, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    form->addWidget(row);
    return row;
}

// Button and spinner share one fixed holder and take turns being visible, so the row does not
// shift while a lookup runs. The 16px spinner is centred at (28 - 16) / 2 = 6 and (22 - 16) / 2 =
// 3.
QWidget* TrackInfoEditorViewController::makeFetchAccessory(FetchField field)
{
    auto* holder = new QWidget;
    holder->setFixedSize(28, 22);
    auto* button = new QToolButton(holder);
    button->setGeometry(0, 0, 28, 22);
    button->setAutoRaise(true);
    button->setProperty("tag", int(field));
    button->setToolTip(tr("Buscar en internet"));
    button->setAccessibleName(tr("Buscar en internet"));
    connect(button, &QToolButton::clicked, this, [this, field] { fetchFieldClicked(int(field)); });
    auto* spinner = new BusySpinner(holder);
    spinner->move((28 - spinner->width()) / 2, (22 - spinner->height()) / 2);
    // Both must be registered before the refresh, which looks them up by field and does nothing if
    // either is missing.
    m_fetchButtons.insert(field, button);
    m_fetchSpinners.insert(field, spinner);
    refreshFetchButton(field);
    return holder;
}

void TrackInfoEditorViewController::buildView()
{
    // Resolved once for the life of the sheet: the path label, the reveal button's enabled state
    // and revealInFinder() all rely on this one result.
    m_fileURL = m_track.fileURL();
    resize(520, 680);
    setMinimumSize(520, 420);
    auto* root = new ThemedView(ThemedView::Role::background, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 18, 0, 16);
    rootLayout->setSpacing(0);

    // Header: thumbnail, title and artist.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 0);
    header->setSpacing(12);
    m_thumbView = new QLabel;
    m_thumbView->setFixedSize(44, 44);
    m_thumbView->setAlignment(Qt::AlignCenter);
    header->addWidget(m_thumbView);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(2);
    m_headerTitle = makeLabel(QString(), 14, true, false);
    m_headerArtist = makeLabel(QString(), 12, false, true);
    for (QLabel* label : {m_headerTitle, m_headerArtist}) {
        // What remains of the 520 width after two margins of 20, the 44 thumbnail and the gap of
        // 12. refreshHeader() cuts the texts to the same number.
        label->setMaximumWidth(424);
        headerTexts->addWidget(label);
    }
    header->addLayout(headerTexts);
    header->addStretch(1);
    rootLayout->addLayout(header);
    rootLayout->addSpacing(12);
    m_separators.append(separator(root));
    rootLayout->addWidget(m_separators.last());

    // The form, scrolled.
    auto [scroll, document] = makeTransparentScroll();
    auto* form = new QVBoxLayout(document);
    form->setContentsMargins(20, 14, 20, 20);
    form->setSpacing(8);
    form->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const auto section = [&](const QString& title, bool first = false) {
        if (!first)
            form->addSpacing(12);  // 20 after a section's last view, with the stack's own 8
        form->addWidget(makeLabel(title, 13, true, false));
    };
    // The fixed width makes the text wrap within the form's rows instead of widening the document.
    const auto hint = [&](const QString& text) {
        QLabel* label = makeLabel(text, 11, false, true);
        label->setWordWrap(true);
        label->setFixedWidth(kEditorRowWidth);
        form->addWidget(label);
    };

    section(tr("Portada"), true);
    auto* artworkButtons = new QVBoxLayout;
    artworkButtons->setSpacing(6);
    m_webArtworkButton = makeFormButton(tr("Buscar portada en internet"), QStringLiteral("photo.badge.arrow.down"));
    connect(m_webArtworkButton, &QPushButton::clicked, this, [this] { fetchArtworkFromWeb(); });
    QPushButton* fromArtist =
        makeFormButton(tr("Usar portada de otra canción del mismo artista"), QStringLiteral("photo.stack"));
    // The button passes itself as the anchor, so the picker opens next to it.
    connect(fromArtist, &QPushButton::clicked, this, [this, fromArtist] { pickArtworkFromArtist(fromArtist); });
    QPushButton* fromFile = makeFormButton(tr("Elegir desde archivos"), QStringLiteral("doc.badge.plus"));
    connect(fromFile, &QPushButton::clicked, this, [this] { chooseArtworkFile(); });
    m_removeArtworkButton = makeFormButton(tr("Quitar portada"), QStringLiteral("trash"));
    connect(m_removeArtworkButton, &QPushButton::clicked, this, [this] { removeArtwork(); });
    for (QPushButton* button : {m_webArtworkButton, fromArtist, fromFile, m_removeArtworkButton})
        artworkButtons->addWidget(button, 0, Qt::AlignLeft);
    form->addLayout(artworkButtons);

    section(tr("Canción"));
    // The fields are filled from m_openedTexts, which saveTapped() passes along with the current
    // texts, so the two sets can be compared field by field.
    m_titleField = makeField(m_openedTexts.title, tr("Título"));
    makeRow(form, tr("Título"), m_titleField);
    m_artistField = makeField(m_openedTexts.artist, tr("Artista"));
    makeRow(form, tr("Artista"), m_artistField);

    section(tr("Álbum"));
    m_albumField = makeField(m_openedTexts.album, tr("Álbum"));
    makeRow(form, tr("Álbum"), m_albumField, makeFetchAccessory(FetchField::album));
    m_trackNumberField = makeField(m_openedTexts.trackNumber, QStringLiteral("#"));
    makeRow(form, tr("Número de track"), m_trackNumberField);
    m_yearField = makeField(m_openedTexts.year, tr("Año"));
    makeRow(form, tr("Año"), m_yearField, makeFetchAccessory(FetchField::year));

    section(tr("Otros"));
    m_genreField = makeField(m_openedTexts.genre, tr("Género"));
    makeRow(form, tr("Género"), m_genreField, makeFetchAccessory(FetchField::genre));
    auto* stars = new QWidget;
    auto* starRow = new QHBoxLayout(stars);
    starRow->setContentsMargins(0, 0, 0, 0);
    starRow->setSpacing(6);
    for (int k = 1; k <= 5; ++k) {
        auto* star = new QToolButton;
        star->setAutoRaise(true);
        star->setProperty("tag", k);
        star->setIconSize(QSize(16, 16));
        const QString label = tr("%1 de 5").arg(k);
        star->setToolTip(label);
        star->setAccessibleName(label);
        // `k` is captured by value, so each button keeps its own star number after the loop ends.
        connect(star, &QToolButton::clicked, this, [this, k] { starTapped(k); });
        starRow->addWidget(star);
        m_starButtons.append(star);
    }
    starRow->addStretch(1);
    stars->setFixedWidth(kFieldWidth);
    makeRow(form, tr("Calificación"), stars);

    section(tr("Recorte"));
    m_startField = makeField(m_openedTexts.start, QStringLiteral("0:00"));
    makeRow(form, tr("Empieza en"), m_startField);
    // The placeholder shows the track's full length, so an empty field still tells the user where
    // the song ends.
    m_endField = makeField(m_openedTexts.end, trackedit::formatTime(m_track.duration));
    makeRow(form, tr("Termina en"), m_endField);
    hint(tr("Formato: 0:01 para 1 segundo, 1:23 para 1 minuto 23 segundos."));

    section(tr("Archivo"));
    QLabel* duration = makeLabel(m_track.formattedDuration(), 12, false, false);
    duration->setTextInteractionFlags(Qt::TextSelectableByMouse);
    makeRow(form, tr("Duración"), duration);
    QLabel* plays = makeLabel(QString::number(m_track.playCount), 12, false, false);
    plays->setTextInteractionFlags(Qt::TextSelectableByMouse);
    makeRow(form, tr("Reproducciones"), plays);
    // A missing file is told in words here, and the reveal button below is disabled to match.
    m_fileLabel = makeLabel(m_fileURL ? m_fileURL->toLocalFile() : tr("No se encuentra"), 12, false, false);
    m_fileLabel->setWordWrap(true);
    m_fileLabel->setFixedWidth(kFieldWidth);
    m_fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    makeRow(form, tr("Archivo"), m_fileLabel);
    auto* revealRow = new QHBoxLayout;
    revealRow->setSpacing(0);
    // The name column of 128 plus the gap of 8, which puts the button under the controls of the
    // rows above.
    revealRow->addSpacing(136);
    m_revealButton = makeFormButton(tr("Mostrar en la carpeta"), QStringLiteral("folder"));
    m_revealButton->setEnabled(m_fileURL.has_value());
    connect(m_revealButton, &QPushButton::clicked, this, [this] { revealInFinder(); });
    revealRow->addWidget(m_revealButton);
    revealRow->addStretch(1);
    form->addLayout(revealRow);

    section(tr("Curiosidades"));
    QPushButton* trivia = makeFormButton(tr("Buscar en Google"), QStringLiteral("magnifyingglass"));
    connect(trivia, &QPushButton::clicked, this, [this] { searchOnGoogle(); });
    form->addWidget(trivia, 0, Qt::AlignLeft);
    hint(tr("Busca curiosidades sobre esta canción."));

    // Called once the document has its layout and contents; a layout added after setWidget() might
    // not show up.
    scroll->setWidget(document);
    rootLayout->addWidget(scroll, 1);
    m_separators.append(separator(root));
    rootLayout->addWidget(m_separators.last());
    rootLayout->addSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancelar"));
    // Escape goes through the button, and so through cancelTapped(), the same path as a click.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelTapped(); });
    auto* save = new QPushButton(tr("Guardar"));
    // Return saves from any of the line edits, as the other push buttons here have auto-default
    // switched off.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] { saveTapped(); });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    rootLayout->addLayout(buttons);
}

void TrackInfoEditorViewController::refreshHeader()
{
    const QString title = trackedit::trimmedField(m_titleField->text());
    const QString artist = trackedit::trimmedField(m_artistField->text());
    // A field holding only spaces counts as empty and gets the placeholder. Only the header shows
    // it; the field keeps its text.
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Sin título") : title;
    const QString shownArtist = artist.isEmpty() ? QStringLiteral("Sin artista") : artist;
    // Keeps the whole text on the label, as the visible one may be cut with an ellipsis.
    m_headerTitle->setProperty("fullText", shownTitle);
    m_headerArtist->setProperty("fullText", shownArtist);
    // Measured with the label's current font, so this must run again after a font change.
    m_headerTitle->setText(m_headerTitle->fontMetrics().elidedText(shownTitle, Qt::ElideRight, 424));
    m_headerArtist->setText(m_headerArtist->fontMetrics().elidedText(shownArtist, Qt::ElideRight, 424));
}

// Draws the thumbnail and both artwork buttons from m_artworkData and m_isFetchingArtwork, so call
// it after changing either.
void TrackInfoEditorViewController::refreshArtwork()
{
    QImage image;
    if (m_artworkData) {
        // The stored bytes are read back through SpillFile before decoding. If that yields
        // nothing, or the bytes are not a readable image, the music note is shown instead.
        if (const std::optional<QByteArray> stored = SpillFile::readBack(*m_artworkData))
            image = QImage::fromData(*stored);
    }
    if (!image.isNull()) {
        // Scales in device pixels: at a ratio of 2 the image is fitted into 88 by 88 and then
        // marked with that ratio, so it still takes up 44 by 44 and stays sharp.
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(
            image.scaled(QSize(44, 44) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(ratio);
        m_thumbView->setPixmap(pixmap);
        m_thumbView->setProperty("symbol", QString());
    } else {
        Icons::apply(m_thumbView, QStringLiteral("music.note"), 18, SymbolWeight::regular, editorTextColor(true));
    }
    // Depends on there being data, not on whether it could be drawn, so artwork that cannot be
    // decoded can still be removed.
    m_removeArtworkButton->setVisible(m_artworkData.has_value());
    m_webArtworkButton->setEnabled(!m_isFetchingArtwork);
    const bool fetching = m_isFetchingArtwork;
    m_webArtworkButton->setText(fetching ? tr("Buscando portada…") : tr("Buscar portada en internet"));
    const QString symbol = fetching ? QStringLiteral("arrow.clockwise") : QStringLiteral("photo.badge.arrow.down");
    Icons::apply(m_webArtworkButton, symbol, 13, SymbolWeight::regular, editorTextColor(false));
}

void TrackInfoEditorViewController::refreshStars()
{
    // No rating counts as 0 and leaves all stars as outlines; a rating of 2 fills the first two.
    const qint64 rating = m_rating.value_or(0);
    for (QToolButton* star : std::as_const(m_starButtons)) {
        const int k = star->property("tag").toInt();
        if (k <= rating) {
            Icons::apply(star, QStringLiteral("star.fill"), 16, SymbolWeight::regular, editorTextColor(false));
        } else {
            QColor dim = editorTextColor(true);
            dim.setAlphaF(0.6);
            Icons::apply(star, QStringLiteral("star"), 16, SymbolWeight::regular, dim);
        }
    }
}

void TrackInfoEditorViewController::refreshFetchButton(FetchField field)
{
    QToolButton* button = m_fetchButtons.value(field);
    BusySpinner* spinner = m_fetchSpinners.value(field);
    // value() gives null for a field that has no accessory yet.
    if (!button || !spinner)
        return;
    const bool fetching = m_fetching.contains(field);
    // Hidden while the spinner runs in the same place, which also keeps the user from starting the
    // lookup twice.
    button->setVisible(!fetching);
    if (fetching)
        spinner->start();
    else
        spinner->stop();
    // The icon is set even while the button is hidden, so it is right when the button comes back.
    if (m_failedFetch.contains(field))
        Icons::apply(button, QStringLiteral("exclamationmark.triangle.fill"), 14, SymbolWeight::regular, QColor(255, 149, 0));
    else
        Icons::apply(button, QStringLiteral("arrow.down.circle"), 14, SymbolWeight::regular, editorTextColor(true));
}

void TrackInfoEditorViewController::applyTheme()
{
    // Labels come first because refreshHeader(), further down, measures its texts with the fonts
    // set here.
    for (const ThemedLabel& label : std::as_const(m_themedLabels)) {
        label.field->setFont(labelFont(label.bold, label.size));
        QPalette palette = label.field->palette();
        palette.setColor(QPalette::WindowText, editorTextColor(label.secondary));
        label.field->setPalette(palette);
    }
    QColor thumbBackground = editorTextColor(true);
    thumbBackground.setAlphaF(0.12);
    m_thumbView->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4); border-radius: 8px;")
                                   .arg(thumbBackground.red())
                                   .arg(thumbBackground.green())
                                   .arg(thumbBackground.blue())
                                   .arg(thumbBackground.alphaF()));
    ThemeManager* settings = ThemeManager::shared();
    const bool dark = settings && settings->currentTheme().isDark();
    // Child widgets inherit this palette except for the roles they set themselves, which is why
    // labels and separators are handled one by one.
    setPalette(ShellStyle::windowPalette(dark, ThemedView::colorFor(ThemedView::Role::background)));
    QColor line = editorTextColor(true);
    line.setAlphaF(0.25);
    for (QFrame* separator : std::as_const(m_separators)) {
        QPalette palette = separator->palette();
        palette.setColor(QPalette::Window, line);
        separator->setPalette(palette);
    }
    // The icons were drawn in the old theme's colours, which are passed to Icons::apply as plain
    // values, so they have to be drawn again.
    refreshHeader();
    refreshArtwork();
    refreshStars();
    for (auto it = m_fetchButtons.cbegin(); it != m_fetchButtons.cend(); ++it)
        refreshFetchButton(it.key());
}

void TrackInfoEditorViewController::starTapped(int star)
{
    // Tapping the star that equals the current rating clears it: with a rating of 3, star 3 leaves
    // none while star 4 sets 4. This is the only way back to no rating.
    if (m_rating == star)
        m_rating.reset();
    else
        m_rating = star;
    // Set on each tap, even if the rating ends up where it began; saveTapped() then passes it on.
    m_ratingEdited = true;
    refreshStars();
}

void TrackInfoEditorViewController::revealInFinder()
{
    if (!m_fileURL)
        return;
    // A revealFile hook, when set, takes the place of the platform call. searchOnGoogle() treats
    // openURL in the same way.
    if (revealFile)
        revealFile(m_fileURL->toLocalFile());
    else
        FileReveal::reveal({m_fileURL->toLocalFile()});
}

void TrackInfoEditorViewController::searchOnGoogle()
{
    // Built from m_track, the track as it was opened, so unsaved changes to title or artist do not
    // affect the search.
    const std::optional<QUrl> url = trackedit::triviaSearchURL(m_track, WebServices::current().triviaSearchHost);
    if (!url)
        return;
    if (openURL)
        openURL(*url);
    else
        QDesktopServices::openUrl(*url);
}

// The edits exist only in the sheet until saveTapped(), so closing it is enough to drop them.
void TrackInfoEditorViewController::cancelTapped() { reject(); }

trackedit::TrackEditTexts TrackInfoEditorViewController::currentTexts() const
{
    // The values are matched by position and are all strings, so a wrong order would compile and
    // put texts in the wrong fields. Keep it in step with TrackEditTexts.
    return {m_titleField->text(), m_artistField->text(), m_albumField->text(), m_trackNumberField->text(),
            m_yearField->text(),  m_genreField->text(),  m_startField->text(), m_endField->text()};
}

void TrackInfoEditorViewController::saveTapped()
{
    // Artwork and rating start out empty and are filled in only when their edited flag is set, so
    // a change to the texts alone passes neither.
    trackedit::TrackEditChanges changes{m_openedTexts, currentTexts(), {}, {}};
    if (m_artworkEdited)
        changes.artwork = m_artworkData;
    if (m_ratingEdited)
        changes.rating = m_rating;
    // A failed commit is reported and the sheet closes all the same, dropping the edits, since the
    // track they belong to is gone.
    if (!trackedit::commitTrackEdits(m_track, changes))
        Dialogs::shared().inform(tr("La canción ya no existe"),
                                 tr("Se eliminó de la biblioteca mientras la editabas; los cambios no se guardaron."),
                                 AlertStyle::warning, this);
    accept();
}

}  // namespace sondrel
