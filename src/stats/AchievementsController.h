#pragma once

#include "library/Track.h"
#include "stats/AchievementSections.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <optional>

namespace sondrel {

class AchHistoryTally;

// What the achievements window shows, kept in step with the library. Once started (when the window is
// first shown) it recomputes on every library change, 250 ms after the last of a burst, also while the
// window is closed. The statistics are computed on a worker thread; unlock dates, sections and the
// change signature are handled back on the main thread. Main thread only.
class AchievementsController : public QObject {
    Q_OBJECT
public:
    explicit AchievementsController(QObject* parent = nullptr);
    ~AchievementsController() override;

    // Time zone of the calendar days and hours (the user's by default).
    void setTimeZone(const QTimeZone& zone);
    // Milliseconds of quiet after a library change before recomputing.
    void setDebounceInterval(int milliseconds) { m_debounce.setInterval(milliseconds); }

    // Reloads now with the library's tracks (forced) and follows the library from then on. Once only.
    void start();
    bool isStarted() const { return m_started; }

    // Recomputes for `tracks`. Nothing before start(). A forced reload always publishes its sections;
    // otherwise they are published only when the signature changed.
    void reload(const QList<Track>& tracks, bool force);

    const QList<AchSection>& sections() const { return m_sections; }
    const QStringList& signature() const { return m_signature; }
    // From a computation's start until its result has been taken on the main thread.
    bool isComputing() const { return m_computing; }

Q_SIGNALS:
    // New sections to show (the view reloads its cards and closes the detail popover).
    void sectionsChanged();
    // Every finished reload, whether or not it changed the sections.
    void reloaded(bool changed);

private:
    struct Request {
        QList<Track> tracks;
        bool force = false;
    };
    void launch(Request request);
    void finished();

    bool m_started = false;
    bool m_computing = false;
    // The histories' part of the statistics, kept between recomputes; used by one computation at a time.
    std::shared_ptr<AchHistoryTally> m_histories;
    QTimer m_debounce;
    QFutureWatcher<AchEvaluation> m_watcher;
    bool m_runningForced = false;
    std::optional<Request> m_pending;  // asked for while a computation was running
    QList<AchSection> m_sections;
    QStringList m_signature;
};

}  // namespace sondrel
