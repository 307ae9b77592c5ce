// «Reproducir» chosen in the song list's context menu, in the application launched as main launches it, with a
// library of 20,000 tracks that have audio files: once on the whole list (a queue of 20,000 tracks) and once on a
// search that leaves 6 of them. Beside it run busy processes, one per core (the load of other programs), and a
// client of the session bus that asks the application's MPRIS object for the track's metadata every 10 ms.
// A 5 ms timer on the window's thread records the longest gap between its turns from the choice until 3 s after
// the track plays (what follows a start: the queue's list, which the user opened once before, the session stored,
// the now-playing information);
// the goal is the worst of the rounds against 100 ms. Also told: the time from the choice to the track playing,
// and the longest wait of the MPRIS client for an answer.
//
// A goal that could not be measured (no song list, no menu, nothing played) prints no goal line: it is told on
// stderr and the program exits with 1.

#include "support/DemoLibrary.h"

#include "app/AppDelegate.h"
#include "app/ContentColumnViewController.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "playback/PlayerManager.h"
#include "platform/Mpris.h"
#include "platform/QueuePlayer.h"
#include "platform/UserDefaults.h"
#include "shell/ContentPages.h"
#include "views/library/TrackTableView.h"

#include "support/ApplicationServices.h"
#include "support/BusyProcesses.h"
#include "support/LaunchedAppTest.h"
#include "support/PrivateSessionBus.h"

#include "BenchFolders.h"
#include "BenchTiming.h"
#include "GoalReporter.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace sondrel;
using namespace sondrel::bench;

namespace {

constexpr int kTracks = 20000;
constexpr int kFilteredTracks = 6;
const QString kFilter = QStringLiteral("en vivo");
constexpr int kRounds = 3;
constexpr int kAfterPlayMs = 3000;
constexpr double kBudgetMs = 100;

QTemporaryDir& root()
{
    static QTemporaryDir dir;
    return dir;
}

test::PrivateSessionBus* g_bus = nullptr;

// The runtime folder in memory, as a desktop session's is (/run/user/…): the now-playing artwork is written there.
QTemporaryDir& runtimeRoot()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/sondrel-bench-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/sondrel-bench-XXXXXX"));
    return dir;
}

bool writeLibrary()
{
    static const bool written = [] {
        useFolders(root().path(), runtimeRoot().path());
        demo::DemoLibraryOptions options;
        options.trackCount = kTracks;
        options.artworkEvery = 10;
        options.playlistCount = 20;
        options.audioFiles = true;
        options.linkedAudio = true;
        options.liveTracks = kFilteredTracks;
        return demo::writeDemoLibrary(options);
    }();
    return written;
}

// Serves the event loop until `done` holds or `limitMs` passed; whether it holds.
bool serveUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Asks the application's MPRIS object for the metadata every 10 ms from a thread of its own, over a connection of
// its own, and keeps the longest wait for an answer while `measuring` is set.
class MprisClient {
public:
    explicit MprisClient(const QString& address)
    {
        m_thread = std::thread([this, address] {
            QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("bench-mpris-client"));
            while (!m_stop) {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    Mpris::serviceName, Mpris::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("Get"));
                call << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("Metadata");
                QElapsedTimer wait;
                wait.start();
                const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
                const qint64 ms = wait.elapsed();
                if (m_measuring) {
                    m_calls += 1;
                    if (reply.type() == QDBusMessage::ReplyMessage)
                        m_answered += 1;
                    qint64 longest = m_longest;
                    while (ms > longest && !m_longest.compare_exchange_weak(longest, ms)) {
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            QDBusConnection::disconnectFromBus(QStringLiteral("bench-mpris-client"));
        });
    }
    ~MprisClient()
    {
        m_stop = true;
        m_thread.join();
    }
    void start()
    {
        m_longest = 0;
        m_calls = 0;
        m_answered = 0;
        m_measuring = true;
    }
    void stop() { m_measuring = false; }
    qint64 longest() const { return m_longest; }
    int calls() const { return m_calls; }
    int answered() const { return m_answered; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_measuring{false};
    std::atomic<qint64> m_longest{0};
    std::atomic<int> m_calls{0};
    std::atomic<int> m_answered{0};
};

MprisClient* g_client = nullptr;

struct Round {
    qint64 blockMs = -1;
    double toPlayingMs = -1;
    qint64 mprisLongestMs = -1;
    int mprisCalls = 0;
    int mprisAnswered = 0;
    int queueSize = 0;
};

struct Case {
    std::vector<Round> rounds;
    QString failure;
};
Case g_whole, g_filtered;

bool isPlaying()
{
    const PlayerManager& player = PlayerManager::shared();
    return player.isPlaying() && player.player() &&
           player.player()->timeControlStatus() == QueuePlayer::TimeControlStatus::Playing;
}

// One round: a fresh launch over the library (no stored session), the list shown (filtered or not), its first row's
// menu, «Reproducir».
std::optional<Round> playFromMenu(bool filtered, QString* failure)
{
    QFile::remove(root().path() + QStringLiteral("/XDG_CONFIG_HOME/Sondrel/Sondrel.json"));
    UserDefaults::reloadForTesting();
    test::resetApplicationServices();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    ContentColumnViewController& content = delegate->mainWindowController()->content();
    auto* table = content.songList().widget()->findChild<TrackTableView*>();
    const int rows = filtered ? kFilteredTracks : kTracks;
    if (!table || !serveUntil([&] { return table->model() && table->model()->rowCount() == kTracks; }, 60000)) {
        *failure = QStringLiteral("the song list did not show the library");
        return std::nullopt;
    }
    if (filtered)
        content.searchField()->setText(kFilter);
    if (!serveUntil([&] { return table->model()->rowCount() == rows; }, 30000)) {
        *failure = QStringLiteral("the search did not leave %1 rows").arg(rows);
        return std::nullopt;
    }
    // The queue shown once and closed, as a user may have done: its list stays, following the queue.
    QAbstractButton* queueButton = nullptr;
    for (QAbstractButton* button : delegate->mainWindowController()->window()->findChildren<QAbstractButton*>())
        if (button->toolTip() == QStringLiteral("Cola"))
            queueButton = button;
    if (!queueButton) {
        *failure = QStringLiteral("no queue button");
        return std::nullopt;
    }
    queueButton->click();
    if (!serveUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000)) {
        *failure = QStringLiteral("the queue did not show");
        return std::nullopt;
    }
    QApplication::activePopupWidget()->close();
    serveUntil([] { return false; }, 1500);  // the window settles

    const QModelIndex first = table->model()->index(0, 0);
    const QPoint at = table->visualRect(first).center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &request);
    const QString title = QStringLiteral("Reproducir");
    if (!serveUntil([&] { return test::popUpAction(title) != nullptr; }, 5000)) {
        *failure = QStringLiteral("no «Reproducir» in the row's menu");
        return std::nullopt;
    }
    QAction* play = test::popUpAction(title);
    QApplication::activePopupWidget()->close();

    Round round;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QElapsedTimer gap, sinceChoice, sincePlaying;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.restart());
        if (round.toPlayingMs < 0 && isPlaying()) {
            round.toPlayingMs = double(sinceChoice.nsecsElapsed()) / 1e6;
            sincePlaying.start();
        }
        if ((round.toPlayingMs >= 0 && sincePlaying.elapsed() >= kAfterPlayMs) || sinceChoice.elapsed() > 60000)
            loop.quit();
    });
    QTimer::singleShot(0, play, [&] {
        g_client->start();
        sinceChoice.start();
        gap.start();
        ticker.start();
        play->trigger();
    });
    loop.exec();
    g_client->stop();
    longest = std::max(longest, gap.elapsed());
    round.blockMs = longest;
    round.mprisLongestMs = g_client->longest();
    round.mprisCalls = g_client->calls();
    round.mprisAnswered = g_client->answered();
    round.queueSize = int(PlayerManager::shared().queue().size());
    UserDefaults::standard().waitForWrites();
    delegate.reset();
    test::resetApplicationServices();
    if (round.toPlayingMs < 0) {
        *failure = QStringLiteral("the track did not play within 60 s");
        return std::nullopt;
    }
    return round;
}

void run(benchmark::State& state, bool filtered, Case& figures)
{
    if (!writeLibrary()) {
        figures.failure = QStringLiteral("the library was not written");
        state.SkipWithError(qPrintable(figures.failure));
        return;
    }
    for (auto _ : state) {
        const auto round = playFromMenu(filtered, &figures.failure);
        if (!round) {
            state.SkipWithError(qPrintable(figures.failure));
            return;
        }
        figures.rounds.push_back(*round);
        state.SetIterationTime(round->toPlayingMs / 1000.0);
        state.counters["longest_block_ms"] = double(round->blockMs);
    }
}

void WholeList(benchmark::State& state) { run(state, false, g_whole); }
void FilteredList(benchmark::State& state) { run(state, true, g_filtered); }

// The worst round's block against the budget; nothing when it was not measured.
std::optional<double> report(const char* name, const Case& figures, int expectedQueue)
{
    if (figures.rounds.empty())
        return std::nullopt;
    qint64 worst = 0;
    for (const Round& r : figures.rounds) {
        std::printf("%s: longest block %lld ms, playing after %.0f ms, queue of %d (expected %d), MPRIS: %d of %d "
                    "calls answered, longest wait %lld ms\n",
                    name, static_cast<long long>(r.blockMs), r.toPlayingMs, r.queueSize, expectedQueue,
                    r.mprisAnswered, r.mprisCalls, static_cast<long long>(r.mprisLongestMs));
        worst = std::max(worst, r.blockMs);
    }
    return double(worst) / kBudgetMs;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    QueuePlayer::setSinkFactory([]() { return gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr); });

    test::PrivateSessionBus bus;
    if (!bus.isRunning()) {
        std::printf("no D-Bus session daemon could be started\n");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    g_bus = &bus;
    MprisClient client(bus.address());
    g_client = &client;

    const int cores = std::max(1, QThread::idealThreadCount());
    // SONDREL_BENCH_BUSY sets how many busy processes run beside it (0 for none, to profile the work alone).
    bool given = false;
    const int count = qEnvironmentVariableIntValue("SONDREL_BENCH_BUSY", &given);
    test::BusyProcesses busy(given ? std::max(0, count) : cores);
    std::printf("beside %d busy processes (%d cores)\n", busy.running(), cores);

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("WholeList", WholeList)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kRounds);
    benchmark::RegisterBenchmark("FilteredList", FilteredList)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kRounds);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::optional<double> whole = report("whole list", g_whole, kTracks);
    const std::optional<double> filtered = report("filtered list", g_filtered, kFilteredTracks);
    printGoal(Goal("play_long_list_longest_block_vs_100ms", 1), whole, g_whole.failure.toStdString());
    printGoal(Goal("play_filtered_list_longest_block_vs_100ms", 1), filtered, g_filtered.failure.toStdString());
    g_client = nullptr;
    return exitStatus();
}
