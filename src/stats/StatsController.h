#pragma once

#include "library/Track.h"
#include "platform/Dialogs.h"
#include "sync/DeviceStat.h"
#include "stats/StatsPageModel.h"
#include "stats/StatsSnapshot.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace sondrel {

class AchHistoryTally;

// What the statistics page shows, kept in step with the library, the sync client's device totals and
// the theme. Once started (when the page is built) it follows them as long as it exists, also while the
// window is closed. Snapshots are computed on a worker thread; the page is rebuilt on the main thread
// whenever pageChanged() is emitted. The page's confirmations and the actions behind them live here.
// Main thread only.
class StatsController : public QObject {
    Q_OBJECT
public:
    explicit StatsController(QObject* parent = nullptr);
    ~StatsController() override;

    // Time zone of the calendar days (the user's by default).
    void setTimeZone(const QTimeZone& zone);
    // Milliseconds of quiet after a library change before recomputing.
    void setDebounceInterval(int milliseconds) { m_debounce.setInterval(milliseconds); }

    // Computes for the library's tracks now and follows the library, the sync client and the theme from
    // then on. Once only.
    void start();
    bool isStarted() const { return m_started; }
    // Recomputes the snapshot for `tracks`; the page changes when it is ready.
    void refresh(const QList<Track>& tracks);
    // From a computation's start until its result has been taken on the main thread.
    bool isComputing() const { return m_computing; }

    const StatsSnapshot& snapshot() const { return m_snapshot; }
    QList<statspage::Section> sections() const;
    // The sync client's switch and device totals, as the page shows them.
    bool syncEnabled() const;
    QList<DeviceStat> deviceStats() const;

    // Each time the window comes on screen: the sync client recomputes the device totals.
    void appeared();

    // The page's actions, each behind its confirmation (Dialogs::shared()). `parent` is the window the
    // dialog belongs to.
    void confirmDeleteTrack(const Track& track, QWidget* parent = nullptr);
    void confirmDeleteLeastPlayed(QWidget* parent = nullptr);
    // Rename and remove are handed to the sync client, which republishes the device totals when done.
    void promptRenameDevice(const DeviceStat& stat, QWidget* parent = nullptr);
    void confirmRemoveDevice(const DeviceStat& stat, QWidget* parent = nullptr);

Q_SIGNALS:
    // The page is to be rebuilt: a new snapshot, or a change of theme or of the device totals.
    void pageChanged();
    // A snapshot computation finished (and pageChanged() was emitted for it).
    void computed();

private:
    // pageChanged() now, or once the dialog on screen is answered (the page is not rebuilt under it).
    void changePage();
    // Runs `show` (a dialog) with the page's rebuilds held back until it ends.
    void present(const std::function<void()>& show);
    int alert(const AlertRequest& request, QWidget* parent);
    void launch(QList<Track> tracks);
    void finished();

    bool m_started = false;
    bool m_computing = false;
    // The histories' calendar days, kept between computations; used by one computation at a time.
    std::shared_ptr<AchHistoryTally> m_histories;
    QTimer m_debounce;
    QFutureWatcher<StatsSnapshot> m_watcher;
    std::optional<QList<Track>> m_pending;  // asked for while a computation was running
    StatsSnapshot m_snapshot;
    bool m_presenting = false;
    bool m_changedMeanwhile = false;
};

}  // namespace sondrel
