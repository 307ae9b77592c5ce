#include "stats/StatsController.h"

#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"
#include "stats/AchHistoryTally.h"
#include "sync/CloudSyncManager.h"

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
        NotificationCenter::shared().observe(name, this, [this](const QVariant&) { changePage(); });
    // The device section follows the sync switch and the device totals.
    CloudSyncManager& sync = CloudSyncManager::shared();
    connect(&sync, &CloudSyncManager::deviceStatsChanged, this, &StatsController::changePage, Qt::QueuedConnection);
    connect(&sync, &CloudSyncManager::isEnabledChanged, this, &StatsController::changePage, Qt::QueuedConnection);
}

void StatsController::refresh(const QList<Track>& tracks)
{
    if (m_computing) {
        m_pending = tracks;  // only the latest tracks matter
        return;
    }
    launch(tracks);
}

void StatsController::launch(QList<Track> tracks)
{
    const Date now = Clock::now();
    // The list is shared, not copied: the library detaches its own copy when it changes it next.
    m_computing = true;
    m_watcher.setFuture(QtConcurrent::run([tracks = std::move(tracks), now, histories = m_histories] {
        return StatsSnapshot::compute(tracks, now, *histories);
    }));
}

void StatsController::finished()
{
    m_computing = false;
    m_snapshot = m_watcher.result();
    if (m_pending) {
        QList<Track> next = std::move(*m_pending);
        m_pending.reset();
        launch(std::move(next));
    }
    changePage();
    Q_EMIT computed();
}

void StatsController::changePage()
{
    if (m_presenting) {
        m_changedMeanwhile = true;
        return;
    }
    Q_EMIT pageChanged();
}

void StatsController::present(const std::function<void()>& show)
{
    // The page may be asked to change while the dialog runs its own event loop; it is rebuilt after the
    // button that opened the dialog has finished handling its press.
    m_presenting = true;
    show();
    m_presenting = false;
    if (m_changedMeanwhile) {
        m_changedMeanwhile = false;
        QMetaObject::invokeMethod(this, &StatsController::changePage, Qt::QueuedConnection);
    }
}

int StatsController::alert(const AlertRequest& request, QWidget* parent)
{
    int answer = -1;
    present([&] { answer = Dialogs::shared().alert(request, parent); });
    return answer;
}

QList<statspage::Section> StatsController::sections() const
{
    return statspage::sections(m_snapshot, syncEnabled(), deviceStats().size());
}

bool StatsController::syncEnabled() const { return CloudSyncManager::shared().isEnabled(); }

QList<DeviceStat> StatsController::deviceStats() const { return CloudSyncManager::shared().deviceStats(); }

void StatsController::appeared() { CloudSyncManager::shared().refreshStats(); }

void StatsController::promptRenameDevice(const DeviceStat& stat, QWidget* parent)
{
    TextPromptRequest request;
    request.message = tr("Cambiar nombre");
    request.informative = tr("Así se mostrará este dispositivo en todos tus dispositivos.");
    request.confirmTitle = tr("Guardar");
    request.cancelTitle = tr("Cancelar");
    request.initialText = stat.name;
    std::optional<QString> typed;
    present([&] { typed = Dialogs::shared().prompt(request, parent); });
    if (!typed)
        return;
    // The text as typed: trimming and an empty name are the sync client's to handle.
    spawn([id = stat.id, name = *typed]() -> QCoro::Task<> {
        auto renaming = CloudSyncManager::shared().renameDevice(id, name);
        co_await renaming;
    });
}

void StatsController::confirmRemoveDevice(const DeviceStat& stat, QWidget* parent)
{
    AlertRequest request;
    request.message = statspage::removeDeviceMessage(stat.name);
    request.buttons = {tr("Quitar"), tr("Cancelar")};
    request.style = AlertStyle::warning;
    if (alert(request, parent) != 0)
        return;
    spawn([id = stat.id]() -> QCoro::Task<> {
        auto removing = CloudSyncManager::shared().removeDevice(id);
        co_await removing;
    });
}

void StatsController::confirmDeleteTrack(const Track& track, QWidget* parent)
{
    if (alert({tr("Eliminar canción"), tr("Esta acción no se puede deshacer."), {tr("Eliminar"), tr("Cancelar")},
               AlertStyle::warning},
              parent)
        != 0)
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
    AlertRequest request{statspage::deleteAllMessage(listed.size()), statspage::deleteAllInformative(listed.size()),
                         {tr("Eliminar todas"), tr("Cancelar")}, AlertStyle::warning};
    request.destructive = true;
    if (alert(request, parent) != 0)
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
