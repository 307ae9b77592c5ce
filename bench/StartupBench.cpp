// Application start-up with a 20,000-track library (100 KB of artwork on a tenth of the tracks), made by
// the benchmark: the time from the application delegate's creation to the first painted song list,
// against the sum of an empty-library start and the library load alone, measured in the same run.
// Then the longest gap between two passes of the event loop during the first 5 s after the window is shown.

#include "DemoLibrary.h"

#include "app/AppDelegate.h"
#include "app/ContentColumnViewController.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/PanelRegistry.h"
#include "library/LibraryManager.h"
#include "playback/HeadphoneWatcher.h"
#include "playback/NowPlayingCache.h"
#include "playback/PlayerManager.h"
#include "playback/SleepTimer.h"
#include "platform/UserDefaults.h"
#include "sync/CloudSyncManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace sondrel;

namespace {

constexpr int kTracks = 20000;
constexpr double kGoalRatio = 1.5;
constexpr double kGapBudgetMs = 100;

QTemporaryDir& root()
{
    static QTemporaryDir dir;
    return dir;
}

// Points the application's folders at `name` under the benchmark's own folder.
void useFolders(const QString& name)
{
    const QString base = root().path() + QLatin1Char('/') + name;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = base + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, path.toUtf8());
    }
    UserDefaults::reloadForTesting();
}

void resetServices()
{
    PanelRegistry::resetForTesting();
    PlayerManager::resetForTesting();
    SleepTimer::resetForTesting();
    LibraryManager::resetForTesting();
    CloudSyncManager::resetForTesting();
    HeadphoneWatcher::resetForTesting();
    NowPlayingCache::resetForTesting();
}

// Reports the first paint of a widget.
class PaintWatcher : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Starts the application and returns the milliseconds to the first painted song list. With `gapMs`,
// then serves the event loop for 5 s and stores the longest gap between two of its passes.
double startApplication(double* gapMs = nullptr)
{
    resetServices();
    QElapsedTimer clock;
    clock.start();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    MainWindowController& main = *delegate->mainWindowController();
    PaintWatcher watcher;
    QWidget* songList = main.content().songList().widget();
    songList->installEventFilter(&watcher);
    songList->update();
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    songList->removeEventFilter(&watcher);

    if (gapMs) {
        QElapsedTimer span;
        QElapsedTimer sincePass;
        span.start();
        sincePass.start();
        double longest = 0;
        QTimer pass;
        pass.setInterval(0);
        QObject::connect(&pass, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sincePass.nsecsElapsed()) / 1e6);
            sincePass.restart();
        });
        pass.start();
        while (span.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        *gapMs = longest;
    }
    delegate.reset();
    resetServices();
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::vector<double> g_empty, g_load, g_full;
double g_gap = 0;

void EmptyLibraryStart(benchmark::State& state)
{
    useFolders(QStringLiteral("empty"));
    for (auto _ : state) {
        const double ms = startApplication();
        g_empty.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(EmptyLibraryStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void writeBigLibrary()
{
    static bool written = false;
    if (written)
        return;
    useFolders(QStringLiteral("big"));
    demo::DemoLibraryOptions options;
    options.trackCount = kTracks;
    options.artworkEvery = 10;
    options.artworkBytes = 100 * 1024;
    options.playlistCount = 20;
    written = demo::writeDemoLibrary(options);
}

void LibraryLoadAlone(benchmark::State& state)
{
    writeBigLibrary();
    useFolders(QStringLiteral("big"));
    for (auto _ : state) {
        resetServices();
        QElapsedTimer clock;
        clock.start();
        const qsizetype count = LibraryManager::shared().tracks().size();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (count != kTracks)
            state.SkipWithError("the library did not load");
        g_load.push_back(ms);
        state.SetIterationTime(ms / 1000);
        resetServices();
    }
}
BENCHMARK(LibraryLoadAlone)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void StartWith20000Tracks(benchmark::State& state)
{
    writeBigLibrary();
    useFolders(QStringLiteral("big"));
    bool first = true;
    for (auto _ : state) {
        const double ms = startApplication(first ? &g_gap : nullptr);
        first = false;
        g_full.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(StartWith20000Tracks)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sondrel-bench-bus");
    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double baseline = median(g_empty) + median(g_load);
    const double full = median(g_full);
    std::printf("start-up with %d tracks: %.0f ms; empty start %.0f ms + library load %.0f ms\n", kTracks, full,
                median(g_empty), median(g_load));
    std::printf("goal start-up-20000: %.2fx (target <= %.1fx)\n", baseline > 0 ? full / baseline : 0, kGoalRatio);
    std::printf("goal longest-event-loop-gap: %.2fx (target <= 1x of %.0f ms; measured %.0f ms)\n",
                g_gap / kGapBudgetMs, kGapBudgetMs, g_gap);
    return 0;
}
