// The track editor's artwork buttons and the album, year and genre lookups: they change the sheet only.

#include "artwork/ArtworkFetcher.h"
#include "platform/Dialogs.h"
#include "platform/Task.h"
#include "trackedit/ArtworkFileImport.h"
#include "trackedit/TrackTextRules.h"
#include "views/trackeditor/ArtworkFromArtistPickerViewController.h"
#include "views/trackeditor/TrackInfoEditorViewController.h"

#include <QLineEdit>
#include <QPushButton>

namespace sondrel {

namespace {
// The lookups search for what is typed now, even if unsaved; a field that is blank after trimming
// falls back to the stored value, so "   " searches with the track's own text.
QString fieldOr(const QLineEdit* field, const QString& stored)
{
    const QString text = trackedit::trimmedField(field->text());
    return text.isEmpty() ? stored : text;
}
}  // namespace

QString TrackInfoEditorViewController::queryArtist() const { return fieldOr(m_artistField, m_track.artist); }
QString TrackInfoEditorViewController::queryAlbum() const { return fieldOr(m_albumField, m_track.album); }
QString TrackInfoEditorViewController::queryTitle() const { return fieldOr(m_titleField, m_track.title); }

// The web, same-artist, file and remove actions all end here. The edited flag is what makes
// saveTapped() include the artwork, and an empty optional stands for removal. The library is
// untouched until then.
void TrackInfoEditorViewController::setArtwork(std::optional<QByteArray> artwork)
{
    m_artworkData = std::move(artwork);
    m_artworkEdited = true;
    refreshArtwork();
}

void TrackInfoEditorViewController::fetchArtworkFromWeb()
{
    if (m_isFetchingArtwork)
        return;
    // Set before the refresh, which reads the flag to disable the button and change its text.
    m_isFetchingArtwork = true;
    refreshArtwork();
    QPointer<TrackInfoEditorViewController> self(this);
    // The three texts are captured at the click, so typing during the search does not alter it.
    spawn([self, artist = queryArtist(), album = queryAlbum(), title = queryTitle()]() -> QCoro::Task<> {
        const std::optional<QByteArray> found = co_await ArtworkFetcher::shared().fetchArtwork(artist, album, title, false);
        // The sheet may have been closed and deleted during the wait, so no member is touched
        // before this check.
        if (!self)
            co_return;
        // Cleared before both branches, since each of them redraws the button. When nothing is
        // found the present artwork stays.
        self->m_isFetchingArtwork = false;
        if (found)
            self->setArtwork(found);
        else
            self->refreshArtwork();
    });
}

void TrackInfoEditorViewController::pickArtworkFromArtist(QWidget* anchor)
{
    // A changed copy carries the typed artist to the picker; m_track itself keeps the stored one.
    Track forArtist = m_track;
    const QString artist = trackedit::trimmedField(m_artistField->text());
    if (!artist.isEmpty())
        forArtist.artist = artist;
    if (m_picker)
        m_picker->close();
    QPointer<TrackInfoEditorViewController> self(this);
    // Created without a parent, so the sheet's destructor has to delete it, and the callback
    // checks that the sheet still exists.
    m_picker = new ArtworkFromArtistPickerViewController(forArtist, [self](const QByteArray& bytes) {
        if (self)
            self->setArtwork(bytes);
    });
    m_picker->showBeside(anchor ? anchor : this);
}

void TrackInfoEditorViewController::chooseArtworkFile()
{
    FilePanelRequest panel;
    panel.title = tr("Elegir desde archivos");
    panel.message = tr("Elegí una imagen para la portada.");
    panel.confirmTitle = tr("Elegir");
    panel.nameFilters = {tr("Imágenes") +
                         QStringLiteral(" (*.jpg *.jpeg *.png *.gif *.bmp *.tif *.tiff *.webp *.heic *.svg *.ico *.tga *.ppm)")};
    const QStringList files = Dialogs::shared().openFiles(panel, this);
    if (files.isEmpty())
        return;
    // Only the first chosen file is used. If it gives no artwork, the current one stays and the
    // alert below is shown.
    if (const std::optional<QByteArray> artwork = trackedit::artworkFromFile(files.first())) {
        setArtwork(*artwork);
        return;
    }
    AlertRequest alert;
    alert.message = tr("No se pudo leer la imagen.");
    alert.buttons = {tr("Cerrar")};
    alert.style = AlertStyle::warning;
    Dialogs::shared().alert(alert, this);
}

void TrackInfoEditorViewController::removeArtwork()
{
    setArtwork(std::nullopt);
    // The cached lookup for these texts goes too, even if the sheet closes at once.
    spawn([artist = queryArtist(), album = queryAlbum(), title = queryTitle()]() -> QCoro::Task<> {
        ArtworkFetcher::shared().invalidate(artist, album, title);
        co_return;
    });
}

void TrackInfoEditorViewController::fetchFieldClicked(int tag)
{
    // Checked before the cast so that only the tags 0 to 2 become a FetchField.
    if (tag < 0 || tag > 2)
        return;
    const FetchField field = FetchField(tag);
    if (m_fetching.contains(field))
        return;
    lookupField(field);
}

// m_fetching and m_failedFetch hold the button's state, and refreshFetchButton() must follow each
// change to them. The button goes from idle to spinner, then back to idle on success, or to a
// warning sign for fetchWarningSeconds and then idle.
void TrackInfoEditorViewController::lookupField(FetchField field)
{
    m_fetching.insert(field);
    m_failedFetch.remove(field);
    refreshFetchButton(field);
    QPointer<TrackInfoEditorViewController> self(this);
    spawn([self, field, artist = queryArtist(), title = queryTitle()]() -> QCoro::Task<> {
        const std::optional<MetadataLookup> found = co_await ArtworkFetcher::shared().lookupMetadata(artist, title);
        if (!self)
            co_return;
        bool filled = false;
        // Only the requested field is filled, replacing what is typed there, even if the lookup
        // returned other values too. An empty album or genre counts as not found.
        if (found) {
            if (field == FetchField::album && found->album && !found->album->isEmpty()) {
                self->m_albumField->setText(*found->album);
                filled = true;
            } else if (field == FetchField::year && found->year) {
                self->m_yearField->setText(QString::number(*found->year));
                filled = true;
            } else if (field == FetchField::genre && found->genre && !found->genre->isEmpty()) {
                self->m_genreField->setText(*found->genre);
                filled = true;
            }
        }
        self->m_fetching.remove(field);
        if (filled) {
            self->refreshFetchButton(field);
            co_return;
        }
        self->m_failedFetch.insert(field);
        self->refreshFetchButton(field);
        auto wait = sleepFor(fetchWarningSeconds);
        co_await wait;
        // The pause is a second point at which the sheet can disappear, so the check is repeated.
        if (!self)
            co_return;
        self->m_failedFetch.remove(field);
        self->refreshFetchButton(field);
    });
}

}  // namespace sondrel
