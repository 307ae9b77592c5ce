#pragma once

// The song list's logic: what it shows (source → filter → sort), its selection across rebuilds, the
// summary and empty state, playback from the list, its commands and context menu, and drags and
// drops. No widgets: TrackListView shows it.

#include "library/Playlist.h"
#include "platform/MenuSpec.h"
#include "shell/LibrarySource.h"
#include "shell/TrackSortKey.h"
#include "views/library/TrackListModel.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;

namespace sondrel {

class Debouncer;

class TrackListViewController : public QObject {
    Q_OBJECT
public:
    static inline const QString rowMimeType = QStringLiteral("com.quorvane.sondrel.playlist-track-row");
    // The playlist positions of the dragged rows, one per line, in the order of the row type's lines.
    static inline const QString rowPositionsMimeType = QStringLiteral("application/x-sondrel-playlist-positions");
    static inline const QString sortKeyDefaultsKey = QStringLiteral("mac.sortKey");
    static inline const QString sortAscendingDefaultsKey = QStringLiteral("mac.sortAscending");

    // What the list asks of the player and of other windows. Defaults reach the real services.
    struct Services {
        std::function<void(const Track&, const QList<Track>&, qint64, const QString&)> playFromList;
        std::function<void(const QList<Track>&)> addToQueue;
        std::function<bool()> hasCurrentTrack;
        std::function<void()> togglePlayPause;
        // Starts an import of dropped or chosen files; runs after the caller returns.
        std::function<void(const QList<QUrl>&, std::optional<QUuid>)> importURLs;
        std::function<void(const QStringList&)> reveal;
        std::function<void(const Track&)> editInfo;
        // The playlist editor for a new playlist; calls back with the saved playlist's identifier.
        std::function<void(std::function<void(const QUuid&)>)> newPlaylist;
        std::function<void(const QUuid&)> pickTracks;
        std::function<void(const QUuid&)> editPlaylist;
        std::function<void(const QUuid&)> exportPlaylist;
    };

    explicit TrackListViewController(QObject* parent = nullptr);
    ~TrackListViewController() override;

    // The song list that came on screen last.
    static TrackListViewController* active();

    Services& services() { return m_services; }

    LibrarySource source() const { return m_source; }
    void setSource(const LibrarySource& source) { m_source = source; }
    QString filterText() const { return m_filterText; }
    void setFilterText(const QString& text) { m_filterText = text; }
    TrackSortKey sortKey() const { return m_sortKey; }
    // Stores the key's raw value under "mac.sortKey", then reloads.
    void setSortKey(TrackSortKey key);
    bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool ascending) { m_sortAscending = ascending; }

    QString summary() const { return m_summary; }
    std::function<void(const QString&)> onSummaryChange;
    // The empty-state message ("" while rows are shown).
    QString emptyMessage() const { return m_emptyMessage; }
    bool playlistBarVisible() const { return m_source.kind == LibrarySource::Kind::playlist; }
    int playlistBarHeight() const { return playlistBarVisible() ? 42 : 0; }

    TrackListModel* model() { return &m_model; }
    QItemSelectionModel* selectionModel() { return &m_selection; }

    // The view exists: the first rebuild, then the observers.
    void viewDidLoad();
    bool isViewLoaded() const { return m_viewLoaded; }
    // The view came on screen: this list becomes the active one, rebuilt first when it missed changes.
    void viewDidAppear();
    // While hidden, library changes only mark the list out of date.
    void setShown(bool shown);
    bool isStale() const { return m_stale; }
    int rebuildCount() const { return m_rebuildCount; }

    void reload();
    // The rows (rebuilt first when the list missed changes while hidden).
    const QList<Track>& displayed();
    QList<Track> selectedTracks() const;
    void selectRows(const QList<int>& rows);
    bool isAvailable(const Track& track);
    bool playlistSortsByTitle() const { return m_playlistSortsByTitle; }

    // ---- playback ----
    void playRow(int row);
    void doubleClicked(int row);
    void returnPressed();
    void spacePressed();
    void deletePressed();
    // Return/Enter, Space, Delete/Backspace without Ctrl, Alt or Meta: true when the key was taken.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

    // ---- commands ----
    // The context menu for a click on `clickedRow` (adjusting the selection first); empty: no menu.
    QList<MenuSpec> contextMenu(int clickedRow);
    QList<MenuSpec> queueMenu() const;
    void runCommand(const MenuSpec& item);
    void addSelectionToQueue();
    void queueAll();
    void addTracksToPlaylist(const QList<Track>& tracks, const QUuid& playlistID);
    void addSelectionToNewPlaylist();
    void removeSelectionFromPlaylist();
    void rateSelection(int stars);  // 0 clears the rating
    void confirmDeleteSelection();
    void revealSelection();
    void editSelectionInfo();
    std::optional<Playlist> currentPlaylist() const;
    void importFilesToPlaylist();

    // ---- drag and drop ----
    bool canReorder() const;
    // The drag of these rows; nothing when rows cannot be dragged.
    QMimeData* mimeDataForRows(const QList<int>& rows) const;
    enum class DropKind { none, move, copy };
    // `fromThisList`: the drag started in this list's own view. `row` may be retargeted (-1: the list).
    DropKind validateDrop(const QMimeData* data, bool fromThisList, int& row) const;
    bool acceptDrop(const QMimeData* data, bool fromThisList, int row);

Q_SIGNALS:
    void summaryChanged(const QString& summary);
    void rebuilt();
    // The view should bring this row into view.
    void scrollToRowRequested(int row);
    void appearanceChanged();

private:
    void installObservers();
    void libraryChanged();
    bool refreshInPlace();
    bool acceptRowDrop(const QMimeData* data, int row);

    Services m_services;
    LibrarySource m_source = LibrarySource::allSongs();
    QString m_filterText;
    TrackSortKey m_sortKey = TrackSortKey::natural;
    bool m_sortAscending = true;
    QString m_summary;
    QString m_emptyMessage;
    quint64 m_builtRevision = 0;  // the library's shownTracksRevision() at the last rebuild
    bool m_rebuildDue = false;  // since then: the playlists or smart playlists changed, or the observers came
    QList<qsizetype> m_rowPositions;  // playlist position of each row (playlists only)
    QHash<QUuid, bool> m_availability;
    bool m_playlistSortsByTitle = false;
    bool m_viewLoaded = false;
    bool m_shown = true;
    bool m_stale = false;
    int m_rebuildCount = 0;
    TrackListModel m_model;
    QItemSelectionModel m_selection;
    Debouncer* m_libraryDebounce = nullptr;
};

}  // namespace sondrel
