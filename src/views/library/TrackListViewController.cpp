/*
 * Turns a library source into the rows of the song list, keeps them current and carries out the
 * commands, keys and drops the view forwards. reload() is the centre: it fetches the source's
 * tracks, filters and sorts them, and carries a parallel list of playlist positions along so that
 * a later drag can name exact entries. Library signals arrive through a debouncer at
 * libraryChanged(), which postpones the work while the list is hidden, patches the rows in place
 * or rebuilds. User actions start from the selection and end in LibraryManager or in a replaceable
 * Services function. Until viewDidLoad() has run, reload() does nothing.
 */
#include "views/library/TrackListViewController.h"

#include "library/AudioPanelFilter.h"
#include "library/LibraryManager.h"
#include "platform/Debouncer.h"
#include "platform/Dialogs.h"
#include "platform/FileReveal.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerStateProxy.h"
#include "shell/ShellViews.h"
#include "views/library/TrackListPipeline.h"
#include "views/library/TrackTextKeys.h"

#include <QApplication>
#include <QMimeData>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <deque>

namespace sondrel {

namespace {

// A QPointer becomes null when its object is destroyed, so active() gives null rather than a
// dangling pointer once the last shown list is gone.
QPointer<TrackListViewController>& activeList()
{
    static QPointer<TrackListViewController> list;
    return list;
}

QString trackListText(const char* text) { return QCoreApplication::translate("TrackList", text); }

// Imports started by drops and by the playlist bar run one after another, so that two overlapping
// drops of the same files never both find them new: each import sees what the previous one added.
struct ImportJob {
    QList<QUrl> urls;
    // Empty when the import is not aimed at a playlist.
    std::optional<QUuid> playlistID;
};
std::deque<ImportJob>& pendingImports()
{
    static std::deque<ImportJob> jobs;
    return jobs;
}
bool& importRunning()
{
    static bool running = false;
    return running;
}

// Starts the one coroutine that drains the queue. A call made while it runs can return at once,
// because the loop tests the queue again after each import and so finds jobs added in the
// meantime.
void runQueuedImports()
{
    if (importRunning())
        return;
    importRunning() = true;
    spawn([]() -> QCoro::Task<> {
        while (!pendingImports().empty()) {
            // The job is copied out and popped before the await. The queue may grow while the
            // import is suspended, and the copy stays alive in the coroutine's frame until the
            // import is done.
            ImportJob job = pendingImports().front();
            pendingImports().pop_front();
            auto task = LibraryManager::shared().importURLs(job.urls, job.playlistID, std::nullopt);
            co_await std::move(task);
        }
        // There is no await between the last empty check and this line, so a job queued on the
        // same thread is either seen by the loop or starts a new run.
        importRunning() = false;
    });
}

void queueImport(const QList<QUrl>& urls, std::optional<QUuid> playlistID)
{
    pendingImports().push_back({urls, playlistID});
    runQueuedImports();
}

// The player and the shell are looked up inside the functions, when they are called, so
// constructing a controller does not reach for the player. Callers test a function before using
// it, so a replaced set may leave some empty.
TrackListViewController::Services trackListServices()
{
    TrackListViewController::Services s;
    s.playFromList = [](const Track& track, const QList<Track>& list, qint64 index, const QString& sourceID) {
        PlayerManager::shared().playFromList(track, list, index, sourceID);
    };
    s.addToQueue = [](const QList<Track>& tracks) { PlayerManager::shared().addToQueue(tracks); };
    s.hasCurrentTrack = [] { return PlayerManager::shared().currentTrack().has_value(); };
    s.togglePlayPause = [] { PlayerManager::shared().togglePlayPause(); };
    s.importURLs = queueImport;
    s.reveal = [](const QStringList& paths) { FileReveal::reveal(paths); };
    // Windows of other views, reached through the shell's registrations when they are made.
    s.editInfo = [](const Track& track) {
        // An opener that was not registered tests false, and the command then does nothing. The
        // same holds for the four functions below.
        if (const auto& open = ShellViews::shared().editTrackInfo)
            open(track.id, QApplication::activeWindow());
    };
    s.newPlaylist = [](std::function<void(const QUuid&)> saved) {
        if (const auto& open = ShellViews::shared().newPlaylistThen)
            open(QApplication::activeWindow(), std::move(saved));
    };
    s.pickTracks = [](const QUuid& id) {
        if (const auto& open = ShellViews::shared().pickTracks)
            open(id, QApplication::activeWindow());
    };
    s.editPlaylist = [](const QUuid& id) {
        if (const auto& open = ShellViews::shared().editPlaylist)
            open(id, QApplication::activeWindow());
    };
    s.exportPlaylist = [](const QUuid& id) {
        if (const auto& open = ShellViews::shared().exportPlaylist)
            open(id, QApplication::activeWindow());
    };
    return s;
}

// Files dropped on a playlist are also meant for that playlist; for other kinds of source the
// import gets no target.
std::optional<QUuid> playlistTarget(const LibrarySource& source)
{
    if (source.kind == LibrarySource::Kind::playlist)
        return source.id;
    return std::nullopt;
}

}  // namespace

// m_selection is built on m_model, so m_model must stay declared before it in the header: members
// are initialised in declaration order. The stored sort settings go straight into the fields,
// since there are no rows to rebuild yet.
TrackListViewController::TrackListViewController(QObject* parent)
    : QObject(parent), m_services(trackListServices()), m_selection(&m_model)
{
    UserDefaults& defaults = UserDefaults::standard();
    // A stored value that is no longer a known key falls back to the natural order; a missing one
    // leaves the field's default, which is the same.
    if (auto raw = defaults.stringValue(sortKeyDefaultsKey))
        m_sortKey = trackSortKey::fromRaw(*raw).value_or(TrackSortKey::natural);
    m_sortAscending = defaults.boolValue(sortAscendingDefaultsKey).value_or(true);
    // The model asks back through these two functions. It is a member of this object, so the
    // captured pointer stays valid for as long as the model exists.
    m_model.availability = [this](const Track& track) { return isAvailable(track); };
    m_model.canDrag = [this] { return canReorder(); };
}

TrackListViewController::~TrackListViewController() = default;

TrackListViewController* TrackListViewController::active() { return activeList().data(); }

// The key is stored even when reload() cannot rebuild yet. A hidden list is marked stale and
// follows when shown, and one whose view is not loaded follows in viewDidLoad().
void TrackListViewController::setSortKey(TrackSortKey key)
{
    m_sortKey = key;
    UserDefaults::standard().set(sortKeyDefaultsKey, trackSortKey::rawValue(key));
    reload();
}

void TrackListViewController::viewDidLoad()
{
    // A second run would connect the observers twice and create another debouncer.
    if (m_viewLoaded)
        return;
    // Must be set before reload(), which returns at once while it is false.
    m_viewLoaded = true;
    reload();
    installObservers();
}

void TrackListViewController::viewDidAppear()
{
    activeList() = this;
    setShown(true);
}

// Hiding only records the state. On showing, m_shown has to be set before reload(), or reload()
// would just mark the list stale again. The availability answers are dropped too, as they date
// from before the missed changes.
void TrackListViewController::setShown(bool shown)
{
    m_shown = shown;
    if (shown && m_stale) {
        m_availability.clear();
        reload();
    }
}

void TrackListViewController::installObservers()
{
    LibraryManager& library = LibraryManager::shared();
    m_libraryDebounce = new Debouncer(150, this, [this] { libraryChanged(); });
    connect(&library, &LibraryManager::tracksChanged, m_libraryDebounce, &Debouncer::trigger);
    // refreshInPlace() looks at the tracks' revision, which alone does not tell it about playlist
    // edits. The flag makes it decline, so these signals lead to a full rebuild.
    const auto rebuildDue = [this] {
        m_rebuildDue = true;
        m_libraryDebounce->trigger();
    };
    connect(&library, &LibraryManager::playlistsChanged, this, rebuildDue);
    connect(&library, &LibraryManager::smartPlaylistsChanged, this, rebuildDue);
    rebuildDue();  // the publishers' current values

    PlayerStateProxy& state = PlayerStateProxy::shared();
    // The signal below reports later changes only, so the present value is set by hand first.
    m_model.setCurrentTrackID(state.currentTrackID());
    connect(&state, &PlayerStateProxy::currentTrackIDChanged, this,
            [this] { m_model.setCurrentTrackID(PlayerStateProxy::shared().currentTrackID()); });

    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString& name) {
        if (name == Notifications::themeDidChange || name == Notifications::titleCaseStyleChanged)
            Q_EMIT appearanceChanged();
    });

    if (PlayerManager::exists()) {
        PlayerManager& player = PlayerManager::shared();
        connect(&player, &PlayerManager::scrollToCurrentTrackChanged, this, [this] {
            // The signal carries no identifier, so it is read back from the player; an empty one
            // asks for nothing.
            const auto id = PlayerManager::shared().scrollToCurrentTrack();
            if (!id)
                return;
            const QList<Track>& rows = m_model.tracks();
            for (int row = 0; row < rows.size(); ++row) {
                // The first match wins, so a track listed twice scrolls to its upper row. A track
                // that is not among the rows causes no scrolling.
                if (rows[row].id == *id) {
                    Q_EMIT scrollToRowRequested(row);
                    return;
                }
            }
        });
    }
}

// Takes the cheapest way that is still correct: mark stale while hidden, patch the rows when their
// order cannot have changed, and otherwise forget the availability answers and rebuild.
void TrackListViewController::libraryChanged()
{
    if (!m_shown) {
        m_stale = true;
        return;
    }
    if (refreshInPlace())
        return;
    m_availability.clear();
    reload();
}

// When the tracks changed only in the sync client's bookkeeping (it gives every track an identity when sync is
// switched on), the rows and their order are the same: the rows take the new values without a rebuild.
bool TrackListViewController::refreshInPlace()
{
    const LibraryManager& library = LibraryManager::shared();
    // Each of these conditions means the rows or their order may be out of date, so patching
    // values would not be enough.
    if (m_stale || m_rebuildDue || library.shownTracksRevision() != m_builtRevision)
        return false;
    const QList<Track>& now = library.tracks();
    QHash<QUuid, qsizetype> positions;
    positions.reserve(now.size());
    // Inserting an existing key replaces its value, so walking backwards leaves the lowest index.
    // With the same identifier at 2 and 7, 7 is stored first and then overwritten by 2.
    for (qsizetype i = now.size() - 1; i >= 0; --i)
        positions.insert(now[i].id, i);  // the first track with an identifier wins, as in the rows
    m_model.refreshTracks([&](QList<Track>& rows) {
        for (Track& row : rows) {
            const auto found = positions.constFind(row.id);
            // A row whose track is not in the library's list keeps its old values.
            if (found == positions.cend())
                continue;
            const Track& track = now[*found];
            // Only these two fields are copied. A new bookkeeping field that changes without a new
            // revision would have to be added here to reach the rows.
            row.syncID = track.syncID;
            row.fingerprint = track.fingerprint;
        }
    });
    return true;
}

// Rebuilds rows, selection, summary and empty message in that order. It leaves m_availability
// alone, so a mere change of sorting reuses the answers; callers reacting to library changes clear
// it first.
void TrackListViewController::reload()
{
    if (!m_viewLoaded)
        return;
    if (!m_shown) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_rebuildDue = false;
    ++m_rebuildCount;
    TrackTextKeys& keys = TrackTextKeys::shared();
    LibraryManager& library = LibraryManager::shared();
    // refreshInPlace() compares the library's revision with this one to tell whether the rows
    // still match.
    m_builtRevision = library.shownTracksRevision();
    trackList::SourceResult fromSource = trackList::sourceTracks(m_source, library, keys);
    m_playlistSortsByTitle = fromSource.sortsByTitle;
    // One position per track, passed by pointer through filtering and sorting so that it stays
    // parallel to the rows. If the filter keeps playlist entries 1 and 2 and sorting swaps them,
    // the list ends as 2, 1, and row 0 stands for entry 2.
    QList<qsizetype> positions = std::move(fromSource.playlistPositions);
    const QList<Track> filtered = trackList::filterTracks(fromSource.tracks, m_filterText, &positions);

    // Row numbers mean nothing after the rebuild, so the selection is remembered by track. It must
    // be read before setTracks(), because selectedTracks() looks the rows up in the model.
    QSet<QUuid> selectedIDs;
    for (const Track& track : selectedTracks())
        selectedIDs.insert(track.id);

    const QList<Track> rows =
        trackList::sortTracks(filtered, m_sortKey, m_sortAscending, m_playlistSortsByTitle, keys, &positions);
    m_rowPositions = std::move(positions);
    m_model.setTracks(rows);
    if (!selectedIDs.isEmpty())
        selectRows(trackList::rowsWithIDs(rows, selectedIDs));

    m_summary = trackList::summaryText(rows);
    if (onSummaryChange)
        onSummaryChange(m_summary);
    Q_EMIT summaryChanged(m_summary);
    // The message differs between an empty source and a filter without matches, and the filter is
    // judged after trimming.
    m_emptyMessage = rows.isEmpty()
        ? trackList::emptyText(m_source, !trackList::trimmedFilter(m_filterText).isEmpty())
        : QString();
    // Emitted last, so that a listener reading the summary or the empty message gets the new
    // values.
    Q_EMIT rebuilt();
}

const QList<Track>& TrackListViewController::displayed()
{
    if (m_stale && m_viewLoaded) {
        const bool shown = m_shown;
        // reload() refuses to work on a hidden list, so the list passes for shown during this one
        // call and then gets its real state back.
        m_shown = true;
        m_availability.clear();
        reload();
        m_shown = shown;
    }
    return m_model.tracks();
}

// The selection model gives rows in the order they were selected. Sorting them puts the tracks in
// visible order, which is the order used for queueing and adding to a playlist. The result holds
// copies, so it outlives a rebuild.
QList<Track> TrackListViewController::selectedTracks() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_selection.selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<Track> tracks;
    for (int row : rows)
        if (const Track* track = m_model.track(row))
            tracks.append(*track);
    return tracks;
}

// Replaces the selection in a single step. Rows outside the model are dropped, and an empty list
// clears the selection.
void TrackListViewController::selectRows(const QList<int>& rows)
{
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = m_model.index(row);
        if (index.isValid())
            selection.select(index, index);
    }
    m_selection.select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Asks the track once and then answers from the cache until a library change or a catch-up rebuild
// clears it. Call clear() on m_availability wherever old answers could be wrong.
bool TrackListViewController::isAvailable(const Track& track)
{
    auto found = m_availability.constFind(track.id);
    if (found != m_availability.constEnd())
        return *found;
    const bool available = track.isAvailable();
    m_availability.insert(track.id, available);
    return available;
}

// ---- playback ----

void TrackListViewController::playRow(int row)
{
    // The whole list goes along with the track and its index, and the source's key tells the
    // player where it came from. A row of -1 or past the end is ignored.
    const QList<Track>& rows = m_model.tracks();
    if (row < 0 || row >= rows.size() || !m_services.playFromList)
        return;
    m_services.playFromList(rows[row], rows, row, m_source.key());
}

void TrackListViewController::doubleClicked(int row) { playRow(row); }

void TrackListViewController::returnPressed()
{
    const QList<QModelIndex> selected = m_selection.selectedRows();
    if (selected.isEmpty())
        return;
    // Selection order is not row order: with rows 7, 3 and 5 selected in turn, playback starts at
    // 3.
    int first = selected.first().row();
    for (const QModelIndex& index : selected)
        first = std::min(first, index.row());
    playRow(first);
}

// A current track takes precedence: Space then toggles it, whatever is selected. Only without one
// does Space act like Return.
void TrackListViewController::spacePressed()
{
    if (m_services.hasCurrentTrack && m_services.hasCurrentTrack()) {
        if (m_services.togglePlayPause)
            m_services.togglePlayPause();
        return;
    }
    returnPressed();
}

// In a playlist the key takes the tracks off that list without asking; elsewhere it deletes from
// the library, after a confirmation.
void TrackListViewController::deletePressed()
{
    if (m_source.kind == LibrarySource::Kind::playlist)
        removeSelectionFromPlaylist();
    else
        confirmDeleteSelection();
}

bool TrackListViewController::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift and the keypad modifier are let through on purpose of the mask: Qt reports the
    // keypad's Enter with KeypadModifier, and it must still play.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        returnPressed();
        return true;
    case Qt::Key_Space:
        spacePressed();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        deletePressed();
        return true;
    default:
        return false;
    }
}

// ---- commands ----

QList<MenuSpec> TrackListViewController::contextMenu(int clickedRow)
{
    if (clickedRow < 0)
        return {};
    // A click inside the selection keeps it, so the commands apply to several tracks. A click on
    // another row selects that row alone first.
    if (!m_selection.isRowSelected(clickedRow, {}))
        selectRows({clickedRow});
    const QList<Track> selection = selectedTracks();
    // Also covers a row past the end, which selectRows() drops.
    if (selection.isEmpty())
        return {};

    QList<MenuSpec> playlistItems{MenuSpec::item(trackListText("Nueva lista…"), QStringLiteral("menuAddToNewPlaylist"))
                                      .withSymbol(QStringLiteral("plus.circle"), 14)};
    QList<MenuSpec> entries;
    for (const Playlist& playlist : LibraryManager::shared().playlists()) {
        // Adding a playlist's tracks to the playlist itself would change nothing.
        if (m_source.kind == LibrarySource::Kind::playlist && playlist.id == m_source.id)
            continue;
        // The identifier travels as text in the item's value, and runCommand() parses it back to
        // find the playlist.
        MenuSpec entry = MenuSpec::item(playlist.name, QStringLiteral("menuAddToPlaylist"),
                                        playlist.id.toString(QUuid::WithoutBraces).toUpper());
        // Names with characters outside ASCII, such as an emoji, are not passed on as symbols.
        // all_of() is true for an empty name, hence the separate test below.
        const bool ascii = std::all_of(playlist.symbolName.begin(), playlist.symbolName.end(),
                                       [](QChar c) { return c.unicode() < 0x80; });
        if (!playlist.symbolName.isEmpty() && ascii)
            entry.withSymbol(playlist.symbolName, 14);
        entries << entry;
    }
    if (!entries.isEmpty())
        playlistItems << MenuSpec::separator() << entries;

    QList<MenuSpec> ratings;
    // Five stars come first. The label repeats the star character, so 3 gives three stars, and the
    // tag carries the number to rateSelection().
    for (int stars = 5; stars >= 1; --stars)
        ratings << MenuSpec::item(QString(stars, QChar(0x2605)), QStringLiteral("menuRate")).withTag(stars);
    ratings << MenuSpec::item(trackListText("Sin calificar"), QStringLiteral("menuRate")).withTag(0);

    QList<MenuSpec> menu{MenuSpec::item(trackListText("Reproducir"), QStringLiteral("menuPlay")),
                         MenuSpec::item(trackListText("Agregar a Siguientes"), QStringLiteral("menuAddToQueue")),
                         MenuSpec::separator(), MenuSpec::submenu(trackListText("Agregar a lista"), playlistItems)};
    if (m_source.kind == LibrarySource::Kind::playlist)
        menu << MenuSpec::item(trackListText("Quitar de esta lista"), QStringLiteral("menuRemoveFromPlaylist"));
    menu << MenuSpec::submenu(trackListText("Calificar"), ratings) << MenuSpec::separator();
    // The editor takes one track, so the entry is left out for a larger selection.
    if (selection.size() == 1)
        menu << MenuSpec::item(trackListText("Editar información…"), QStringLiteral("menuEditInfo"));
    menu << MenuSpec::item(trackListText("Mostrar en la carpeta"), QStringLiteral("menuReveal"))
         << MenuSpec::item(trackListText("Eliminar de la biblioteca…"), QStringLiteral("menuDelete"));
    return menu;
}

QList<MenuSpec> TrackListViewController::queueMenu() const
{
    return {MenuSpec::item(trackListText("Agregar selección a Siguientes"), QStringLiteral("queueSelectionAction"))
                .withEnabled(m_selection.hasSelection()),
            MenuSpec::item(trackListText("Agregar toda la lista a Siguientes"), QStringLiteral("queueAllAction"))
                .withEnabled(m_model.rowCount() > 0)};
}

// Matches the command names set in contextMenu() and queueMenu(), so a name changed there must
// change here too. Commands act on the selection at the time of the call, and an unknown name is
// ignored.
void TrackListViewController::runCommand(const MenuSpec& item)
{
    const QString& c = item.command;
    if (c == QLatin1String("menuPlay"))
        returnPressed();
    else if (c == QLatin1String("menuAddToQueue") || c == QLatin1String("queueSelectionAction"))
        addSelectionToQueue();
    else if (c == QLatin1String("queueAllAction"))
        queueAll();
    else if (c == QLatin1String("menuAddToPlaylist")) {
        // A missing or malformed value parses to a null identifier and is ignored.
        const QUuid id(item.value.toString());
        if (!id.isNull())
            addTracksToPlaylist(selectedTracks(), id);
    } else if (c == QLatin1String("menuAddToNewPlaylist"))
        addSelectionToNewPlaylist();
    else if (c == QLatin1String("menuRemoveFromPlaylist"))
        removeSelectionFromPlaylist();
    else if (c == QLatin1String("menuRate"))
        rateSelection(item.tag);
    else if (c == QLatin1String("menuEditInfo"))
        editSelectionInfo();
    else if (c == QLatin1String("menuReveal"))
        revealSelection();
    else if (c == QLatin1String("menuDelete"))
        confirmDeleteSelection();
}

void TrackListViewController::addSelectionToQueue()
{
    const QList<Track> selection = selectedTracks();
    if (!selection.isEmpty() && m_services.addToQueue)
        m_services.addToQueue(selection);
}

void TrackListViewController::queueAll()
{
    // Goes through displayed() rather than the model, so that a list that missed changes is
    // rebuilt before it is queued.
    const QList<Track>& rows = displayed();
    if (!rows.isEmpty() && m_services.addToQueue)
        m_services.addToQueue(rows);
}

void TrackListViewController::addTracksToPlaylist(const QList<Track>& tracks, const QUuid& playlistID)
{
    LibraryManager& library = LibraryManager::shared();
    const qsizetype index = library.indexOfPlaylist(playlistID);
    if (index < 0)
        return;
    // The additions are made on a copy, and the library is only modified and saved if something
    // was really appended.
    Playlist playlist = library.playlists()[index];
    bool appended = false;
    for (const Track& track : tracks) {
        // The check sees tracks appended earlier in this loop as well: adding A, B, B to a list
        // holding A appends B once.
        if (playlist.trackIDs.contains(track.id))
            continue;
        playlist.trackIDs.append(track.id);
        playlist.dateModified = Clock::now();
        appended = true;
    }
    if (!appended)
        return;
    library.modifyPlaylists([&](QList<Playlist>& playlists) { playlists[index] = playlist; });
    library.save();
}

void TrackListViewController::addSelectionToNewPlaylist()
{
    // Copied now, so the new playlist gets the tracks selected when the command was given, even if
    // the selection changes while the editor is open.
    const QList<Track> selection = selectedTracks();
    if (selection.isEmpty() || !m_services.newPlaylist)
        return;
    // The callback may come after this controller is gone; the QPointer is then null and nothing
    // is added.
    QPointer<TrackListViewController> self(this);
    m_services.newPlaylist([self, selection](const QUuid& playlistID) {
        if (self)
            self->addTracksToPlaylist(selection, playlistID);
    });
}

void TrackListViewController::removeSelectionFromPlaylist()
{
    if (m_source.kind != LibrarySource::Kind::playlist)
        return;
    QSet<QUuid> ids;
    for (const Track& track : selectedTracks())
        ids.insert(track.id);
    if (ids.isEmpty())
        return;
    LibraryManager& library = LibraryManager::shared();
    const qsizetype index = library.indexOfPlaylist(m_source.id);
    if (index < 0)
        return;
    library.modifyPlaylists([&](QList<Playlist>& playlists) {
        // Matching is by track, not by row, so a track listed twice loses both entries when either
        // is selected.
        playlists[index].trackIDs.removeIf([&](const QUuid& id) { return ids.contains(id); });
        playlists[index].dateModified = Clock::now();
    });
    library.save();
    // Updates the rows at once instead of waiting for the debounced library signal.
    reload();
}

void TrackListViewController::rateSelection(int stars)
{
    QList<QUuid> ids;
    for (const Track& track : selectedTracks())
        ids.append(track.id);
    if (ids.isEmpty())
        return;
    // Zero or less becomes an empty rating, which clears it; 3 is passed on as 3.
    LibraryManager::shared().setRatings(ids, stars >= 1 ? std::optional<qint64>(stars) : std::nullopt);
}

void TrackListViewController::confirmDeleteSelection()
{
    // The copy is taken before the dialog opens, so the tracks deleted are the ones the question
    // was about, even if the rows change meanwhile.
    const QList<Track> selection = selectedTracks();
    if (selection.isEmpty())
        return;
    AlertRequest request;
    request.message = selection.size() == 1
        ? trackListText("¿Eliminar “%1” de la biblioteca?").arg(selection.first().title)
        : trackListText("¿Eliminar %1 canciones de la biblioteca?").arg(selection.size());
    request.informative = trackListText("Los archivos de música no se borran del disco.");
    request.buttons = {trackListText("Eliminar"), trackListText("Cancelar")};
    request.style = AlertStyle::warning;
    // The result is the index into the buttons above, and 0 is the delete button. Changing their
    // order would change what this test means.
    if (Dialogs::shared().alert(request) != 0)
        return;
    QList<QUuid> ids;
    for (const Track& track : selection)
        ids.append(track.id);
    LibraryManager::shared().deleteTracks(ids);
}

void TrackListViewController::revealSelection()
{
    QStringList paths;
    // Tracks without a file URL are left out; if none has one, nothing is revealed.
    for (const Track& track : selectedTracks())
        if (const auto url = track.fileURL())
            paths << url->toLocalFile();
    if (!paths.isEmpty() && m_services.reveal)
        m_services.reveal(paths);
}

void TrackListViewController::editSelectionInfo()
{
    const QList<Track> selection = selectedTracks();
    if (!selection.isEmpty() && m_services.editInfo)
        m_services.editInfo(selection.first());
}

// Gives a copy, so changes to it do not reach the library. It is empty for other sources and for a
// playlist that no longer exists.
std::optional<Playlist> TrackListViewController::currentPlaylist() const
{
    if (m_source.kind != LibrarySource::Kind::playlist)
        return std::nullopt;
    const LibraryManager& library = LibraryManager::shared();
    const qsizetype index = library.indexOfPlaylist(m_source.id);
    if (index < 0)
        return std::nullopt;
    return library.playlists()[index];
}

void TrackListViewController::importFilesToPlaylist()
{
    if (m_source.kind != LibrarySource::Kind::playlist)
        return;
    FilePanelRequest request;
    request.title = trackListText("Agregar música");
    request.confirmTitle = trackListText("Agregar");
    request.allowsMultiple = true;
    request.nameFilters = audioFilePanelFilters();
    const QStringList paths = Dialogs::shared().openFilesAndFolders(request);
    // An empty result means the panel was cancelled or nothing was chosen.
    if (paths.isEmpty() || !m_services.importURLs)
        return;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    m_services.importURLs(urls, m_source.id);
}

// ---- drag and drop ----

bool TrackListViewController::canReorder() const
{
    return trackList::canReorder(m_source, m_sortKey, m_playlistSortsByTitle, m_filterText);
}

// Writes two texts whose lines correspond: track identifiers and playlist positions. Identifiers
// alone could not tell apart two entries of the same track. Rows are sorted first, so a drag of 4
// and 2 is written as 2, 4. The caller takes over the returned object.
QMimeData* TrackListViewController::mimeDataForRows(const QList<int>& rows) const
{
    if (!canReorder())
        return nullptr;
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QStringList ids;
    QStringList positions;
    for (int row : sorted) {
        const Track* track = m_model.track(row);
        if (!track)
            continue;
        ids << track->id.toString(QUuid::WithoutBraces).toUpper();
        // An unknown position is written as -1 rather than skipped, which keeps the two texts
        // aligned line by line.
        positions << QString::number(row < m_rowPositions.size() ? m_rowPositions[row] : -1);
    }
    if (ids.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(rowMimeType, ids.join(QLatin1Char('\n')).toUtf8());
    data->setData(rowPositionsMimeType, positions.join(QLatin1Char('\n')).toUtf8());
    return data;
}

namespace {
// The local files of a drop; nothing when it holds no URLs or any URL is not a local file.
std::optional<QList<QUrl>> droppedFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty())
        return std::nullopt;
    for (const QUrl& url : urls)
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return std::nullopt;
    return urls;
}
}  // namespace

TrackListViewController::DropKind TrackListViewController::validateDrop(const QMimeData* data, bool fromThisList,
                                                                        int& row) const
{
    if (!data)
        return DropKind::none;
    // Row drags are tested before files, and only this list's own rows are accepted, since their
    // positions refer to its playlist.
    if (data->hasFormat(rowMimeType))
        return canReorder() && fromThisList ? DropKind::move : DropKind::none;
    if (fromThisList)
        return DropKind::none;
    if (droppedFiles(data)) {
        // Files are added to the list as a whole, not between two rows, so the drop mark is moved
        // off the row.
        row = -1;
        return DropKind::copy;
    }
    return DropKind::none;
}

// Makes the same checks as validateDrop() again, so it does not depend on that having been called
// or on the list being unchanged since.
bool TrackListViewController::acceptDrop(const QMimeData* data, bool fromThisList, int row)
{
    if (!data)
        return false;
    if (data->hasFormat(rowMimeType))
        return fromThisList && acceptRowDrop(data, row);
    if (fromThisList)
        return false;
    const auto urls = droppedFiles(data);
    if (!urls || !m_services.importURLs)
        return false;
    // With the default service this only queues the import, so true means the drop was taken, not
    // that the files are in the library.
    m_services.importURLs(*urls, playlistTarget(m_source));
    return true;
}

bool TrackListViewController::acceptRowDrop(const QMimeData* data, int row)
{
    if (!canReorder())
        return false;
    const std::optional<Playlist> playlist = currentPlaylist();
    if (!playlist)
        return false;
    const QList<QByteArray> idLines = data->data(rowMimeType).split('\n');
    const QList<QByteArray> positionLines = data->data(rowPositionsMimeType).split('\n');
    QList<trackList::DraggedRow> dragged;
    for (qsizetype i = 0; i < idLines.size(); ++i) {
        const QUuid id(QString::fromUtf8(idLines[i].trimmed()));
        // A bad line is skipped without shifting the others, because both texts are read with the
        // same index.
        if (id.isNull())
            continue;
        trackList::DraggedRow entry{id, std::nullopt};
        bool ok = false;
        const qsizetype position = i < positionLines.size() ? positionLines[i].trimmed().toLongLong(&ok) : -1;
        // A missing, unreadable or negative position leaves the entry with its identifier only.
        // Lines "3" and "-1" give position 3 and none.
        if (ok && position >= 0)
            entry.position = position;
        dragged << entry;
    }
    // The drop row counts visible rows, while the move needs places in the playlist's own track
    // list; the rows and their positions are passed to translate between them. No result means
    // there is nothing to move.
    const auto reorder = trackList::reorderFor(playlist->trackIDs, dragged, row, m_model.tracks(), m_rowPositions);
    if (!reorder)
        return false;
    LibraryManager::shared().moveTracksInPlaylist(reorder->positions, reorder->destination, playlist->id);
    // Refreshes m_rowPositions straight away, so that another drag right after this one does not
    // carry positions from the old order.
    reload();
    return true;
}

}  // namespace sondrel
