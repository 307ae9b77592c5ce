#pragma once

// The artist and album columns' logic: the artists of the library (narrowed by the search text), the
// albums of the chosen artist, each list headed by its "all" row, the choice kept across rebuilds
// while its key still exists, and the song list pointed at the chosen artist and album. No widgets:
// LibraryColumnsView shows it.

#include "shell/StaleWhileHiddenController.h"

#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

class Debouncer;
class SongListPage;

class LibraryColumnsViewController : public StaleWhileHiddenController {
    Q_OBJECT
public:
    struct Entry {
        std::optional<QString> key;  // none for the "all" row
        QString title;
        qint64 count = 0;
        bool operator==(const Entry& other) const = default;
    };

    // `songList` is the list at the right (not owned); it must outlive the controller.
    explicit LibraryColumnsViewController(SongListPage* songList, QObject* parent = nullptr);
    ~LibraryColumnsViewController() override;

    QString filterText() const { return m_filterText; }
    // A different text narrows the song list and the columns; the same text does nothing.
    void setFilterText(const QString& text);

    const QList<Entry>& artists() const { return m_artists; }
    const QList<Entry>& albums() const { return m_albums; }
    std::optional<QString> selectedArtist() const { return m_selectedArtist; }
    std::optional<QString> selectedAlbum() const { return m_selectedAlbum; }
    // True while the view reloads or reselects its tables; selection changes are ignored meanwhile.
    bool isUpdating() const { return m_updating; }

    // While hidden, library changes only mark the columns out of date; showing rebuilds them.
    void reload() override;
    // The rows the tables select: the chosen key's row, else the "all" row.
    int artistRow() const { return rowOf(m_artists, m_selectedArtist); }
    int albumRow() const { return rowOf(m_albums, m_selectedAlbum); }

    // The user chose a row (ignored while updating, or outside the list).
    void artistRowSelected(int row);
    void albumRowSelected(int row);

Q_SIGNALS:
    // Both lists changed: the view reloads its tables and selects artistRow() and albumRow().
    void columnsReloaded();
    void restyled();

private:
    static int rowOf(const QList<Entry>& entries, const std::optional<QString>& key);
    void installObservers() override;
    void pointSongList(bool reset);

    SongListPage* m_songList;
    QString m_filterText;
    QList<Entry> m_artists;
    QList<Entry> m_albums;
    std::optional<QString> m_selectedArtist;
    std::optional<QString> m_selectedAlbum;
    bool m_updating = false;
    Debouncer* m_libraryDebounce = nullptr;
};

}  // namespace sondrel
