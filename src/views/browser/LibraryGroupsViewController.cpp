/*
 * Holds the groups for the current kind and filter text and carries out the actions on them. A new
 * kind, a new filter text or a settled run of library changes leads to reload(), which filters the
 * tracks, builds the groups, updates the summary and empty text and then emits rebuilt(). Menu
 * items carry their row as a tag from rowMenu() to runCommand(). Playing and queuing first filter
 * the group's tracks on a worker thread and continue in a callback.
 */
#include "views/browser/LibraryGroupsViewController.h"

#include "library/LibraryManager.h"
#include "platform/Debouncer.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerManager.h"
#include "settings/ThemeManager.h"
#include "views/library/TrackListPipeline.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace sondrel {

namespace {

// These names tie the items made in rowMenu() to the branches in runCommand().
const QString kPlayCommand = QStringLiteral("playGroup");
const QString kQueueCommand = QStringLiteral("queueGroup");

LibraryGroupsViewController::Services groupsServices()
{
    LibraryGroupsViewController::Services s;
    s.playFromList = [](const Track& track, const QList<Track>& list, qint64 index, const QString& key) {
        PlayerManager::shared().playFromList(track, list, index, key);
    };
    s.addToQueue = [](const QList<Track>& tracks) { PlayerManager::shared().addToQueue(tracks); };
    // Runs on a worker thread, so it captures nothing and works only on its argument. The order of
    // the tracks is kept.
    s.availableTracks = [](const QList<Track>& tracks) {
        QList<Track> kept;
        for (const Track& track : tracks)
            if (track.isAvailable())
                kept.append(track);
        return kept;
    };
    return s;
}

}  // namespace

LibraryGroupsViewController::LibraryGroupsViewController(QObject* parent)
    : StaleWhileHiddenController(parent), m_services(groupsServices())
{
}

LibraryGroupsViewController::~LibraryGroupsViewController() = default;

void LibraryGroupsViewController::setKind(GroupKind kind)
{
    if (kind == m_kind)
        return;
    // Stored before reload() reads it; if reload() returns early, the next rebuild still uses the
    // new kind.
    m_kind = kind;
    reload();
}

void LibraryGroupsViewController::setFilterText(const QString& text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    reload();
}

QString LibraryGroupsViewController::placeholderSymbol() const
{
    switch (m_kind) {
    case GroupKind::artists: return QStringLiteral("music.mic");
    case GroupKind::genres: return QStringLiteral("tag");
    case GroupKind::covers:
    case GroupKind::albums: break;
    }
    return QStringLiteral("square.stack");
}

void LibraryGroupsViewController::installObservers()
{
    // Merges a burst of tracksChanged signals into one changed() call.
    m_libraryDebounce = new Debouncer(200, this, [this] { changed(); });
    connect(&LibraryManager::shared(), &LibraryManager::tracksChanged, m_libraryDebounce, &Debouncer::trigger);
    m_libraryDebounce->trigger();  // the publisher's current value
    // One signal carries notifications of different names. These two affect only the look, so the
    // view is restyled and the groups are not rebuilt.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString& name) {
        if (name == Notifications::themeDidChange || name == Notifications::titleCaseStyleChanged)
            Q_EMIT restyled();
    });
}

void LibraryGroupsViewController::reload()
{
    // When no rebuild may start now, groups, summary and empty text all stay as they were.
    if (!beginRebuild())
        return;
    const QList<Track> filtered = trackList::filterTracks(LibraryManager::shared().tracks(), m_filterText);
    m_groups = libraryGroups::buildLibraryGroups(m_kind, filtered);
    // No groups give an empty summary rather than "0 álbumes".
    m_summary = m_groups.isEmpty() ? QString() : libraryGroups::groupSummaryText(m_kind, m_groups.size());
    if (onSummaryChange)
        onSummaryChange(m_summary);
    // An empty result under a filter means nothing matched; without one the library itself has no
    // tracks.
    if (!m_groups.isEmpty())
        m_emptyText.clear();
    else
        m_emptyText = m_filterText.isEmpty() ? tr("Tu biblioteca está vacía.") : tr("Sin resultados.");
    // Comes last because the view reads the groups and the empty text while handling it.
    Q_EMIT rebuilt();
}

void LibraryGroupsViewController::open(int index)
{
    // An invalid model index has row -1, which ends here.
    if (index < 0 || index >= m_groups.size() || !onOpen)
        return;
    const LibraryGroup& group = m_groups[index];
    onOpen(group.source, group.title);
}

QList<MenuSpec> LibraryGroupsViewController::rowMenu(int row) const
{
    if (row < 0 || row >= m_groups.size())
        return {};
    return {MenuSpec::item(tr("Reproducir"), kPlayCommand).withTag(row),
            MenuSpec::item(tr("Agregar a la cola"), kQueueCommand).withTag(row)};
}

void LibraryGroupsViewController::runCommand(const MenuSpec& item)
{
    if (item.command == kPlayCommand)
        playGroup(item.tag);
    else if (item.command == kQueueCommand)
        queueGroup(item.tag);
}

void LibraryGroupsViewController::withAvailableTracks(
    int index, std::function<void(const LibraryGroup&, const QList<Track>&)> then)
{
    if (index < 0 || index >= m_groups.size() || !m_services.availableTracks)
        return;
    // Copied because the groups may be rebuilt while the worker runs; the callback gets the group
    // as it was when chosen.
    const LibraryGroup group = m_groups[index];
    auto* watcher = new QFutureWatcher<QList<Track>>(this);
    // With the controller as context the callback runs on its thread, and not at all once the
    // controller is gone.
    connect(watcher, &QFutureWatcher<QList<Track>>::finished, this, [this, watcher, group, then = std::move(then)] {
        // Deferred, since the watcher is still sending this signal and its result is read on the
        // next line.
        watcher->deleteLater();
        then(group, watcher->result());
        Q_EMIT groupTracksResolved();
    });
    // Set after connecting, so that a quickly finished future is not missed.
    watcher->setFuture(QtConcurrent::run(m_services.availableTracks, group.tracks));
}

void LibraryGroupsViewController::playGroup(int index)
{
    withAvailableTracks(index, [this](const LibraryGroup& group, const QList<Track>& kept) {
        // Playback starts at the first available track: with the first of five missing, the list
        // has four and begins with the former second. With none available nothing is played.
        if (!kept.isEmpty() && m_services.playFromList)
            m_services.playFromList(kept.first(), kept, 0, group.source.key());
    });
}

void LibraryGroupsViewController::queueGroup(int index)
{
    withAvailableTracks(index, [this](const LibraryGroup&, const QList<Track>& kept) {
        // Unlike playGroup(), passes the list on even when it is empty.
        if (m_services.addToQueue)
            m_services.addToQueue(kept);
    });
}

CoverMetrics LibraryGroupsViewController::coverMetrics(double visibleWidth)
{
    // Read at each call, so a changed setting counts from the next layout; without a ThemeManager
    // the covers are not large.
    const ThemeManager* store = ThemeManager::shared();
    return CoverMetrics::forWidth(visibleWidth, store && store->largeCovers());
}

}  // namespace sondrel
