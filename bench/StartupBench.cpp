// Application start-up with a 20,000-track library (100 KB of artwork on a tenth of the tracks), made by
// the benchmark: the time from the application delegate's creation to the first painted song list,
// against the sum of an empty-library start and the library load alone, measured in the same run.
// Then the longest gap between two passes of the event loop during the first 5 s after the window is shown.
// The same start against the fastest plain read and parse of the library files (each mapped and parsed with
// RapidJSON in place, nothing built from them), and the resident memory of a fresh process 5 s after its window was
// filled, apart from the artwork bytes its library holds in memory.
// Then a library of 20,000 tracks in 2,000 albums, each album's ten tracks carrying the same cover of about 100 KB:
// the start to the first painted song list, and the resident memory of a fresh process 5 s after its window was
// filled (with the time that process took to paint its song list). The covers go to the spill file in the user's cache folder ($XDG_CACHE_HOME, left as it is: a folder in
// memory there would keep them in memory, as the application would).

#include "BenchFolders.h"
#include "BenchTiming.h"
#include "GoalReporter.h"
#include "support/DemoLibrary.h"

#include "app/AppDelegate.h"
#include "app/ContentColumnViewController.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/PanelRegistry.h"
#include "library/ArtworkPool.h"
#include "library/LibraryManager.h"
#include "playback/HeadphoneWatcher.h"
#include "playback/NowPlayingCache.h"
#include "playback/PlayerManager.h"
#include "playback/SleepTimer.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "sync/CloudSyncManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <rapidjson/document.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace sondrel;
using namespace sondrel::bench;

namespace {

constexpr int kTracks = 20000;
constexpr double kGoalRatio = 1.5;
constexpr double kGapBudgetMs = 100;
constexpr double kPlainGoalRatio = 2.0;
constexpr double kMemoryBudgetMiB = 200;
constexpr int kTracksPerAlbum = 10;

QTemporaryDir& root()
{
    static QTemporaryDir dir;
    return dir;
}

// Points the application's folders at `name` under the benchmark's own folder.
void useFoldersNamed(const QString& name)
{
    // The memory-measuring child works in its parent's folders.
    static const QString given = qEnvironmentVariable("SONDREL_BENCH_MEMORY_ROOT");
    bench::useFolders((given.isEmpty() ? root().path() : given) + QLatin1Char('/') + name);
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

// Serves the event loop until the launched application's song list is painted.
void waitForSongList(AppDelegate& delegate)
{
    PaintWatcher watcher;
    QWidget* songList = delegate.mainWindowController()->content().songList().widget();
    songList->installEventFilter(&watcher);
    songList->update();
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    songList->removeEventFilter(&watcher);
}

// Starts the application and returns the milliseconds to the first painted song list. With `gapMs`,
// then serves the event loop for 5 s and stores the longest gap between two of its passes.
double startApplication(double* gapMs = nullptr)
{
    resetServices();
    QElapsedTimer clock;
    clock.start();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    waitForSongList(*delegate);
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;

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

std::vector<double> g_empty, g_load, g_full;
double g_gap = 0;

void EmptyLibraryStart(benchmark::State& state)
{
    useFoldersNamed(QStringLiteral("empty"));
    for (auto _ : state)
        timeIteration(state, g_empty, [] { startApplication(); });
}
BENCHMARK(EmptyLibraryStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void writeBigLibrary()
{
    static bool written = false;
    if (written)
        return;
    useFoldersNamed(QStringLiteral("big"));
    demo::DemoLibraryOptions options;
    options.trackCount = kTracks;
    options.artworkEvery = 10;
    options.artworkBytes = 100 * 1024;
    options.playlistCount = 20;
    written = demo::writeDemoLibrary(options);
}

// The library of albums, each cover on every track of its album.
void writeAlbumLibrary()
{
    static bool written = false;
    if (written)
        return;
    useFoldersNamed(QStringLiteral("albums"));
    demo::DemoLibraryOptions options;
    options.trackCount = kTracks;
    options.tracksPerCover = kTracksPerAlbum;
    options.artworkBytes = 100 * 1024;
    options.playlistCount = 20;
    written = demo::writeDemoLibrary(options);
}

void LibraryLoadAlone(benchmark::State& state)
{
    writeBigLibrary();
    useFoldersNamed(QStringLiteral("big"));
    for (auto _ : state) {
        resetServices();
        qsizetype count = 0;
        timeIteration(state, g_load, [&] { count = LibraryManager::shared().tracks().size(); });
        if (count != kTracks)
            state.SkipWithError("the library did not load");
        resetServices();
    }
}
BENCHMARK(LibraryLoadAlone)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

std::vector<double> g_plain;

// Each library file mapped and parsed in place: the least that loading can cost before anything is built from it.
void PlainReadAndParse(benchmark::State& state)
{
    writeBigLibrary();
    useFoldersNamed(QStringLiteral("big"));
    for (auto _ : state) {
        const char* failure = nullptr;
        timeIteration(state, g_plain, [&] {
            size_t members = 0;
            for (const QString& name : {LibraryManager::tracksFileName, LibraryManager::playlistsFileName}) {
                const int fd = ::open(QFile::encodeName(appSupportPath(name)).constData(), O_RDONLY | O_CLOEXEC);
                struct stat info {};
                if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) {
                    failure = "no library file";
                    if (fd >= 0)
                        ::close(fd);
                    return;
                }
                const size_t size = size_t(info.st_size);
                // Private and writable: the parser ends strings in place, and those pages alone are copied.
                void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                ::close(fd);
                if (mapped == MAP_FAILED) {
                    failure = "library file not mapped";
                    return;
                }
                rapidjson::Document document;
                // Stops at the array's end: nothing past the file's last byte is read.
                document.ParseInsitu<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag>(
                    static_cast<char*>(mapped));
                if (document.HasParseError() || !document.IsArray())
                    failure = "library file not parsed";
                else
                    members += document.Size();
                ::munmap(mapped, size);
                if (failure)
                    return;
            }
            benchmark::DoNotOptimize(members);
        });
        if (failure) {
            state.SkipWithError(failure);
            return;
        }
    }
}
BENCHMARK(PlainReadAndParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void StartWith20000Tracks(benchmark::State& state)
{
    writeBigLibrary();
    useFoldersNamed(QStringLiteral("big"));
    bool first = true;
    for (auto _ : state) {
        const double ms = startApplication(first ? &g_gap : nullptr);
        first = false;
        g_full.push_back(ms);
        state.SetIterationTime(ms / 1000);  // to the first paint, without the 5 s of gap watching
    }
}
BENCHMARK(StartWith20000Tracks)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

std::vector<double> g_albums;

void StartWithAlbumCovers(benchmark::State& state)
{
    writeAlbumLibrary();
    useFoldersNamed(QStringLiteral("albums"));
    for (auto _ : state)
        timeIteration(state, g_albums, [] { startApplication(); });
}
BENCHMARK(StartWithAlbumCovers)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// In a process of its own: starts with the library in `folder`, serves the event loop for 5 s after the song list was
// painted and prints the resident memory, the bytes of artwork the library's tracks hold, the bytes of their distinct
// buffers, how many of those lie in the cache folder's spill file rather than in memory, and the milliseconds from
// the start to the painted song list.
int measureSettledMemory(const QString& folder)
{
    useFoldersNamed(folder);
    resetServices();
    QElapsedTimer clock;
    clock.start();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    waitForSongList(*delegate);
    const double filledMs = double(clock.nsecsElapsed()) / 1e6;
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    qint64 artwork = 0;
    qint64 distinct = 0;
    qint64 spilled = 0;
    QSet<const char*> buffers;
    for (const Track& track : LibraryManager::shared().tracks()) {
        if (!track.artworkData)
            continue;
        artwork += track.artworkData->size();
        if (!buffers.contains(track.artworkData->constData())) {
            buffers.insert(track.artworkData->constData());
            distinct += track.artworkData->size();
            if (ArtworkPool::shared().isSpilled(*track.artworkData))
                spilled += track.artworkData->size();
        }
    }
    std::printf("memory %ld %lld %lld %lld %.0f\n", statusKb("VmRSS"), static_cast<long long>(artwork),
                static_cast<long long>(distinct), static_cast<long long>(spilled), filledMs);
    std::fflush(stdout);
    std::_Exit(0);  // the figure is out: no need to take the window down
}

struct SettledMemory {
    long residentKb = -1;
    long long artworkBytes = 0;   // summed over the tracks
    long long distinctBytes = 0;  // summed over the buffers
    long long spilledBytes = 0;   // of those, in the spill file
    double filledMs = 0;          // from the start to the painted song list
    double inMemoryMiB() const { return double(distinctBytes - spilledBytes) / (1 << 20); }
};

SettledMemory settledMemory(const QString& folder)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SONDREL_BENCH_MEMORY_ROOT"), root().path());
    environment.insert(QStringLiteral("SONDREL_BENCH_MEMORY_LIBRARY"), folder);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(variable));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(300000);
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    SettledMemory memory;
    if (words.size() == 6 && words[0] == "memory") {
        memory.residentKb = words[1].toLong();
        memory.artworkBytes = words[2].toLongLong();
        memory.distinctBytes = words[3].toLongLong();
        memory.spilledBytes = words[4].toLongLong();
        memory.filledMs = words[5].toDouble();
    }
    return memory;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("SONDREL_BENCH_MEMORY_ROOT")) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sondrel-bench-bus");
        QApplication app(argc, argv);
        AppDelegate::configureApplication();
        return measureSettledMemory(qEnvironmentVariable("SONDREL_BENCH_MEMORY_LIBRARY"));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sondrel-bench-bus");
    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Settled memory in a fresh process over the same library files.
    writeBigLibrary();
    writeAlbumLibrary();
    const SettledMemory big = settledMemory(QStringLiteral("big"));
    const SettledMemory albums = settledMemory(QStringLiteral("albums"));
    const double baseline = median(g_empty) + median(g_load);
    const double full = median(g_full);
    std::printf("start-up with %d tracks: %.0f ms; empty start %.0f ms + library load %.0f ms\n", kTracks, full,
                median(g_empty), median(g_load));
    const std::string fullWhy = reporter.whyNot({"StartWith20000Tracks"});
    const std::string baselineWhy = reporter.whyNot({"StartWith20000Tracks", "EmptyLibraryStart", "LibraryLoadAlone"});
    printGoal({"start-up-20000", kGoalRatio}, measuredIf(baselineWhy.empty() && baseline > 0, full / baseline), baselineWhy);
    const double plain = median(g_plain);
    std::printf("plain read and parse of the library files: %.0f ms\n", plain);
    const std::string plainWhy = reporter.whyNot({"StartWith20000Tracks", "PlainReadAndParse"});
    printGoal({"start-up-20000_vs_plain_read_parse", kPlainGoalRatio}, measuredIf(plainWhy.empty() && plain > 0, full / plain),
              plainWhy);
    if (big.residentKb <= 0) {
        goalNotMeasured({"settled-memory-beyond-artwork", 1}, "the settled memory of a fresh process was not read");
    } else {
        const double artworkMiB = big.inMemoryMiB();
        const double otherMiB = double(big.residentKb) / 1024 - artworkMiB;
        std::printf("settled resident memory: %.0f MiB = %.0f MiB of artwork bytes + %.0f MiB else (%.0f MiB of artwork "
                    "in the spill file)\n",
                    double(big.residentKb) / 1024, artworkMiB, otherMiB, double(big.spilledBytes) / (1 << 20));
        printGoal({"settled-memory-beyond-artwork", 1, 2, " of " + std::to_string(int(kMemoryBudgetMiB)) + " MiB"},
                  otherMiB / kMemoryBudgetMiB);
    }
    std::printf("start-up with %d tracks in %d albums, one cover each: %.0f ms\n", kTracks, kTracks / kTracksPerAlbum,
                median(g_albums));
    if (albums.residentKb <= 0) {
        goalNotMeasured({"settled_memory_20000_album_covers_vs_200MiB", 1}, "the settled memory of a fresh process was not read");
    } else {
        const double residentMiB = double(albums.residentKb) / 1024;
        std::printf("settled resident memory with %d album covers: %.0f MiB; the tracks' artwork %.0f MiB in %.0f MiB "
                    "of buffers, %.0f MiB of them in the spill file; song list painted %.0f ms after a fresh "
                    "process's start\n",
                    kTracks / kTracksPerAlbum, residentMiB, double(albums.artworkBytes) / (1 << 20),
                    double(albums.distinctBytes) / (1 << 20), double(albums.spilledBytes) / (1 << 20), albums.filledMs);
        printGoal({"settled_memory_20000_album_covers_vs_200MiB", 1}, residentMiB / kMemoryBudgetMiB);
    }
    printGoal({"longest-event-loop-gap", 1, 2,
               " of " + std::to_string(int(kGapBudgetMs)) + " ms; measured " + std::to_string(int(std::lround(g_gap))) + " ms"},
              measuredIf(fullWhy.empty(), g_gap / kGapBudgetMs), fullWhy);
    return exitStatus();
}
