#pragma once

// The sheet that edits one track: title, artist, album, track number, year, genre, rating, artwork and the
// trim points, with the track's duration, play count and file. Nothing reaches the library until "Guardar",
// which writes the fields the user changed (trackedit::commitTrackEdits); "Cancelar" drops everything.
// The artwork buttons and the album, year and genre lookups (TrackInfoEditorViewController+Lookups.cpp)
// only change the sheet.

#include "library/Track.h"
#include "trackedit/TrackEditForm.h"
#include "views/trackeditor/ArtworkFromArtistPickerViewController.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sondrel {

class BusySpinner;

class TrackInfoEditorViewController : public QDialog {
    Q_OBJECT
public:
    // The fields with a web lookup; the value is the lookup button's tag.
    enum class FetchField { album = 0, year = 1, genre = 2 };

    explicit TrackInfoEditorViewController(const Track& track, QWidget* parent = nullptr);
    ~TrackInfoEditorViewController() override;

    // Opens the editor for the library's track with that identifier as a sheet over `presenter`, unless the
    // track is unknown or the presenter already shows a sheet. The sheet deletes itself when closed.
    static TrackInfoEditorViewController* present(const QUuid& trackID, QWidget* presenter);

    // Where "Mostrar en la carpeta" and the trivia search go; tests replace them.
    static inline std::function<void(const QString& path)> revealFile;
    static inline std::function<void(const QUrl& url)> openURL;
    // How long a lookup that found nothing shows its warning (seconds).
    static inline double fetchWarningSeconds = 3;

    // ---- actions (the controls call them; tests may too) ----
    void starTapped(int star);
    void revealInFinder();
    void searchOnGoogle();
    void cancelTapped();
    void saveTapped();
    void fetchArtworkFromWeb();
    void pickArtworkFromArtist(QWidget* anchor);
    void chooseArtworkFile();
    void removeArtwork();
    void fetchFieldClicked(int tag);

    // ---- state, for tests ----
    const Track& track() const { return m_track; }
    const std::optional<QByteArray>& artworkData() const { return m_artworkData; }
    bool artworkEdited() const { return m_artworkEdited; }
    const std::optional<qint64>& rating() const { return m_rating; }
    bool isFetchingArtwork() const { return m_isFetchingArtwork; }
    bool isFetching(FetchField field) const { return m_fetching.contains(field); }
    bool fetchFailed(FetchField field) const { return m_failedFetch.contains(field); }
    const std::optional<QUrl>& fileURL() const { return m_fileURL; }
    QLineEdit* titleField() const { return m_titleField; }
    QLineEdit* artistField() const { return m_artistField; }
    QLineEdit* albumField() const { return m_albumField; }
    QLineEdit* trackNumberField() const { return m_trackNumberField; }
    QLineEdit* yearField() const { return m_yearField; }
    QLineEdit* genreField() const { return m_genreField; }
    QLineEdit* startField() const { return m_startField; }
    QLineEdit* endField() const { return m_endField; }
    QLabel* headerTitle() const { return m_headerTitle; }
    QLabel* headerArtist() const { return m_headerArtist; }
    QLabel* thumbView() const { return m_thumbView; }
    QPushButton* webArtworkButton() const { return m_webArtworkButton; }
    QPushButton* removeArtworkButton() const { return m_removeArtworkButton; }
    QPushButton* revealButton() const { return m_revealButton; }
    QLabel* fileLabel() const { return m_fileLabel; }
    const QList<QToolButton*>& starButtons() const { return m_starButtons; }
    QToolButton* fetchButton(FetchField field) const { return m_fetchButtons.value(field); }
    BusySpinner* fetchSpinner(FetchField field) const { return m_fetchSpinners.value(field); }
    ArtworkFromArtistPickerViewController* artistPicker() const { return m_picker; }

    // The texts the lookups search for: the trimmed field, else the stored value.
    QString queryArtist() const;
    QString queryAlbum() const;
    QString queryTitle() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ThemedLabel {
        QLabel* field;
        double size;
        bool bold;
        bool secondary;
    };

    void buildView();
    QLabel* makeLabel(const QString& text, double size, bool bold, bool secondary);
    QLineEdit* makeField(const QString& text, const QString& placeholder);
    QPushButton* makeFormButton(const QString& title, const QString& symbol);
    QWidget* makeRow(QVBoxLayout* form, const QString& name, QWidget* control, QWidget* accessory = nullptr);
    QWidget* makeFetchAccessory(FetchField field);
    void refreshHeader();
    void refreshArtwork();
    void refreshStars();
    void refreshFetchButton(FetchField field);
    void applyTheme();
    void setArtwork(std::optional<QByteArray> artwork);
    trackedit::TrackEditTexts currentTexts() const;
    void lookupField(FetchField field);

    const Track m_track;
    const trackedit::TrackEditTexts m_openedTexts;
    std::optional<QByteArray> m_artworkData;
    bool m_artworkEdited = false;
    std::optional<qint64> m_rating;
    bool m_ratingEdited = false;
    QSet<FetchField> m_fetching;
    QSet<FetchField> m_failedFetch;
    bool m_isFetchingArtwork = false;
    std::optional<QUrl> m_fileURL;

    QLabel* m_thumbView = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerArtist = nullptr;
    QLineEdit* m_titleField = nullptr;
    QLineEdit* m_artistField = nullptr;
    QLineEdit* m_albumField = nullptr;
    QLineEdit* m_trackNumberField = nullptr;
    QLineEdit* m_yearField = nullptr;
    QLineEdit* m_genreField = nullptr;
    QLineEdit* m_startField = nullptr;
    QLineEdit* m_endField = nullptr;
    QList<QToolButton*> m_starButtons;
    QHash<FetchField, QToolButton*> m_fetchButtons;
    QHash<FetchField, BusySpinner*> m_fetchSpinners;
    QPushButton* m_webArtworkButton = nullptr;
    QPushButton* m_removeArtworkButton = nullptr;
    QPushButton* m_revealButton = nullptr;
    QLabel* m_fileLabel = nullptr;
    QList<ThemedLabel> m_themedLabels;
    QList<QFrame*> m_separators;
    QPointer<ArtworkFromArtistPickerViewController> m_picker;
};

inline size_t qHash(TrackInfoEditorViewController::FetchField field, size_t seed = 0) noexcept
{
    return ::qHash(int(field), seed);
}

}  // namespace sondrel
