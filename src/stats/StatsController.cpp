#include "stats/StatsController.h"

#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/NotificationCenter.h"
#include "stats/AchHistoryTally.h"

#include <QCoreApplication>
#include <QtConcurrent>

namespace sondrel {

StatsController::StatsController(QObject* parent)
    : QObject(parent)
    , m_snapshot(StatsSnapshot::compute({}, Clock::now(), QTimeZone::systemTimeZone()))
{
    setTimeZone(QTimeZone::systemTimeZone());
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(250);
    connect(&m_debounce, &QTimer::timeout, this, [this] { refresh(LibraryManager::shared().tracks()); });
    connect(&m_watcher, &QFutureWatcher<StatsSnapshot>::finished, this, &StatsController::finished);
}

StatsController::~StatsController()
{
    // The worker holds only its own copies; wait so that it does not outlive the statics it reads.
    m_watcher.waitForFinished();
}

void StatsController::setTimeZone(const QTimeZone& zone)
{
    m_watcher.waitForFinished();
    // A zone of its own for the worker, so that no time-zone state is shared with the main thread.
    const QTimeZone own(zone.id());
    m_histories = std::make_shared<AchHistoryTally>(own.isValid() ? own : QTimeZone::utc());
}

void StatsController::start()
{
    if (m_started)
        return;
    m_started = true;
    LibraryManager& library = LibraryManager::shared();
    refresh(library.tracks());
    connect(&library, &LibraryManager::tracksChanged, this, [this] { m_debounce.start(); });
    // The theme changes only the page's colours and fonts: rebuilt at once, once per notification.
    for (const QString& name : {Notifications::themeDidChange, Notifications::titleCaseStyleChanged})
        NotificationCenter::shared().observe(name, this, [this](const QVariant&) { Q_EMIT pageChanged(); });
}

void StatsController::refresh(const QList<Track>& tracks)
{
    if (m_watcher.isRunning()) {
        m_pending = tracks;  // only the latest tracks matter
        return;
    }
    launch(tracks);
}

void StatsController::launch(QList<Track> tracks)
{
    const Date now = Clock::now();
    // The list is shared, not copied: the library detaches its own copy when it changes it next.
    m_watcher.setFuture(QtConcurrent::run([tracks = std::move(tracks), now, histories = m_histories] {
        return StatsSnapshot::compute(tracks, now, *histories);
    }));
}

void StatsController::finished()
{
    m_snapshot = m_watcher.result();
    if (m_pending) {
        QList<Track> next = std::move(*m_pending);
        m_pending.reset();
        launch(std::move(next));
    }
    Q_EMIT pageChanged();
    Q_EMIT computed();
}

QList<statspage::Section> StatsController::sections() const
{
    return statspage::sections(m_snapshot, false, 0);
}

void StatsController::appeared() {}

void StatsController::confirmDeleteTrack(const Track& track, QWidget* parent)
{
    if (!Dialogs::shared().confirm(tr("Eliminar canción"), tr("Esta acción no se puede deshacer."), tr("Eliminar"),
                                   tr("Cancelar"), AlertStyle::warning, parent))
        return;
    LibraryManager& library = LibraryManager::shared();
    library.deleteTracks({track.id});
    refresh(library.tracks());
}

void StatsController::confirmDeleteLeastPlayed(QWidget* parent)
{
    const QList<Track> listed = m_snapshot.leastPlayed;
    if (listed.isEmpty())
        return;
    if (!Dialogs::shared().confirm(statspage::deleteAllMessage(listed.size()),
                                   statspage::deleteAllInformative(listed.size()), tr("Eliminar todas"),
                                   tr("Cancelar"), AlertStyle::warning, parent))
        return;
    QList<QUuid> ids;
    for (const Track& track : listed)
        ids << track.id;
    // One save for the whole list.
    LibraryManager& library = LibraryManager::shared();
    library.deleteTracks(ids);
    refresh(library.tracks());
}

}  // namespace sondrel
