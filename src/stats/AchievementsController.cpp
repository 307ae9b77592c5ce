#include "stats/AchievementsController.h"

#include "library/LibraryManager.h"
#include "stats/AchievementUnlocks.h"
#include "stats/AchHistoryTally.h"
#include "stats/AchStats.h"

#include <QtConcurrent>

namespace sondrel {

AchievementsController::AchievementsController(QObject* parent)
    : QObject(parent)
{
    setTimeZone(QTimeZone::systemTimeZone());
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(250);
    connect(&m_debounce, &QTimer::timeout, this,
            [this] { reload(LibraryManager::shared().tracks(), false); });
    connect(&m_watcher, &QFutureWatcher<AchEvaluation>::finished, this, &AchievementsController::finished);
}

AchievementsController::~AchievementsController()
{
    // The worker holds only its own copies; wait so that it does not outlive the statics it reads.
    m_watcher.waitForFinished();
}

void AchievementsController::setTimeZone(const QTimeZone& zone)
{
    m_watcher.waitForFinished();
    // A zone of its own for the worker, so that no time-zone state is shared with the main thread.
    QTimeZone own(zone.id());
    m_histories = std::make_shared<AchHistoryTally>(own.isValid() ? own : zone);
}

void AchievementsController::start()
{
    if (m_started)
        return;
    m_started = true;
    LibraryManager& library = LibraryManager::shared();
    reload(library.tracks(), true);
    connect(&library, &LibraryManager::tracksChanged, this, [this] { m_debounce.start(); });
}

void AchievementsController::reload(const QList<Track>& tracks, bool force)
{
    if (!m_started)
        return;
    Request request{tracks, force};
    if (m_computing) {
        // Only the latest tracks matter; a forced request stays forced.
        request.force = request.force || (m_pending && m_pending->force);
        m_pending = std::move(request);
        return;
    }
    launch(std::move(request));
}

void AchievementsController::launch(Request request)
{
    m_runningForced = request.force;
    // The list is shared, not copied: the library detaches its own copy when it changes it next.
    m_computing = true;
    m_watcher.setFuture(QtConcurrent::run([tracks = std::move(request.tracks), histories = m_histories] {
        return achievements::evaluate(AchStats::compute(tracks, *histories));
    }));
}

void AchievementsController::finished()
{
    m_computing = false;
    const AchEvaluation evaluation = m_watcher.result();
    const bool force = m_runningForced;

    AchievementUnlocks::record(evaluation.earnedIds());
    QList<AchSection> sections = achievements::buildSections(evaluation, AchievementUnlocks::load());
    QStringList signature = achievements::signature(sections);
    const bool changed = force || signature != m_signature;
    if (changed) {
        m_signature = std::move(signature);
        m_sections = std::move(sections);
    }

    if (m_pending) {
        Request next = std::move(*m_pending);
        m_pending.reset();
        launch(std::move(next));
    }
    if (changed)
        Q_EMIT sectionsChanged();
    Q_EMIT reloaded(changed);
}

}  // namespace sondrel
