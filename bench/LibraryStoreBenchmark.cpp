// A large library: counted plays while the event loop runs, loading, and memory, against raw file I/O of the
// same size measured in the same run.
//
//   SONDREL_BENCH_TRACKS (default 10000) tracks, each with 100 KB of artwork and 200 play-history dates.
//   Goals: the longest event-loop block during a burst of counted plays (budget 50 ms); load / raw read of the
//   file into one buffer; resident memory after loading and its peak while loading / file size (both measured
//   in a fresh process).

#include "BenchTiming.h"
#include "GoalReporter.h"

#include "library/LibraryManager.h"
#include "sync/CloudSyncManager.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace sondrel;

namespace {

// An unset, non-numeric, zero or negative value falls back to 10000, because
// qEnvironmentVariableIntValue gives 0 for text it cannot parse.
int trackCount() { return qEnvironmentVariableIntValue("SONDREL_BENCH_TRACKS") > 0 ? qEnvironmentVariableIntValue("SONDREL_BENCH_TRACKS") : 10000; }

QString tracksPath() { return appSupportPath(QStringLiteral("tracks.json")); }

// Fills every track with the bulky fields that decide the file's size; for the default 10000
// tracks the artwork alone is 10000 * 102400 bytes, about 1 GB in memory.
QList<Track> makeLibrary(int count)
{
    QList<Track> tracks;
    tracks.reserve(count);
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < count; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Canción %1").arg(i);
        t.artist = QStringLiteral("Artista %1").arg(i % 500);
        t.album = QStringLiteral("Álbum %1").arg(i % 1200);
        // The double argument picks the overload that gives fractions, so durations run from 120
        // up to, but not including, 420 seconds.
        t.duration = 120 + random->bounded(300.0);
        t.bookmarkData = QByteArray(120, char('a' + i % 26));
        QByteArray art(100 * 1024, Qt::Uninitialized);
        // fillRange counts 32-bit words, not bytes: 102400 / 4 = 25600 words cover the
        // uninitialized buffer exactly. A size that is not a multiple of 4 would leave its last
        // bytes unset.
        random->fillRange(reinterpret_cast<quint32*>(art.data()), art.size() / 4);
        t.artworkData = art;
        t.genre = QStringLiteral("Rock");
        t.year = 1970 + i % 50;
        t.trackNumber = i % 14 + 1;
        t.replayGain = -7.25f;
        t.dateAdded = Date{700000000.0 + i};
        for (int h = 0; h < 200; ++h)
            t.playHistory.append(Date{710000000.0 + h * 3600.123 + i});
        // Kept in step with the history above: 200 dates, appended in ascending order, so last()
        // is also the latest play.
        t.playCount = 200;
        t.lastPlayed = t.playHistory.last();
        tracks.append(std::move(t));
    }
    return tracks;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// Times are in seconds and the size in bytes. playBlock keeps a maximum and so starts at 0; the
// other times keep a minimum and start at 1e9, so that the first measured round replaces them.
struct Results {
    double playBlock = 0, rawWrite = 1e9, load = 1e9, rawRead = 1e9;
    qint64 fileSize = 0;
} results;

// Twenty counted plays 100 ms apart while a 2 ms timer records the longest gap between its turns; the gap
// timer runs until the last write has ended.
void BM_CountedPlays(benchmark::State& state)
{
    LibraryManager& library = LibraryManager::shared();
    for (auto _ : state) {
        QElapsedTimer gap;
        qint64 longestNs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(2);
        // The handler refers to gap and longestNs, which are declared before the ticker and
        // therefore outlive it. A blocked event loop delays the timeout, so the block shows up as
        // one long gap.
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestNs = std::max(longestNs, gap.nsecsElapsed()); gap.restart(); });
        QElapsedTimer timer;
        timer.start();
        gap.start();
        ticker.start();
        for (int play = 0; play < 20; ++play) {
            // Steps of 37 spread the plays over the library, and the remainder keeps the index
            // valid in a small one: play 19 gives 703, which is row 703 of 10000 but row 3 of 100.
            // The id is taken now and captured by value, since the call runs after this loop pass
            // has ended.
            const QUuid id = library.tracks().at(play * 37 % library.tracks().size()).id;
            QTimer::singleShot(play * 100, &library, [&library, id] { library.recordPlay(id); });
        }
        QEventLoop loop;
        // The last play is due at 1900 ms, so the loop ends 100 ms after it.
        QTimer::singleShot(20 * 100, &loop, &QEventLoop::quit);
        loop.exec();
        // Writes can still be running when the loop quits. Events are served until they end, with
        // the ticker still active, so that a block caused by saving counts too.
        while (library.isSaving())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // the ticker wakes it
        ticker.stop();
        state.SetIterationTime(seconds(timer));
        results.playBlock = std::max(results.playBlock, double(longestNs) / 1e9);
    }
}

void BM_RawWriteSameBytes(benchmark::State& state)
{
    // Needs results.fileSize, which main sets before the benchmarks run. The buffer is built
    // outside the timed part.
    QByteArray bytes(results.fileSize, 'x');
    const QString path = appSupportPath(QStringLiteral("raw.bin"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // QSaveFile writes to a temporary file and commit() renames it over the target, so the
        // timing has to include it.
        file.commit();
        const double elapsed = seconds(timer);
        state.SetIterationTime(elapsed);
        results.rawWrite = std::min(results.rawWrite, elapsed);
    }
    QFile::remove(path);
}

void BM_LoadStore(benchmark::State& state)
{
    for (auto _ : state) {
        // Dropped before the clock starts, so that the shared() call below loads the store again
        // instead of returning the one in memory.
        LibraryManager::resetForTesting();
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(LibraryManager::shared().tracks().size());
        const double elapsed = seconds(timer);
        state.SetIterationTime(elapsed);
        // The fastest round is kept here and in the raw read, so the goal compares best with best:
        // a load of 0.30 s over a read of 0.20 s gives 1.5.
        results.load = std::min(results.load, elapsed);
    }
}

void BM_ReadFileBytes(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QFile file(tracksPath());
        file.open(QIODevice::ReadOnly);
        QByteArray bytes(file.size(), Qt::Uninitialized);  // one buffer of the file's size, one read
        benchmark::DoNotOptimize(file.read(bytes.data(), bytes.size()));
        const double elapsed = seconds(timer);
        state.SetIterationTime(elapsed);
        results.rawRead = std::min(results.rawRead, elapsed);
    }
}

// Child mode: load the store once and print the growth of the resident size after loading and of its peak,
// in KB.
int loadPeakChild()
{
    // Read before the first shared() call, so that what the process already holds is subtracted
    // from both figures. VmHWM is the kernel's high-water mark of the resident size.
    const qint64 before = bench::statusKb("VmRSS");
    const qsizetype loaded = LibraryManager::shared().tracks().size();
    const qint64 after = bench::statusKb("VmRSS");
    const qint64 peak = bench::statusKb("VmHWM");
    // The parent splits this line at spaces and accepts exactly three fields, taking the first two
    // by position.
    std::printf("%lld %lld %lld\n", static_cast<long long>(after - before), static_cast<long long>(peak - before),
                static_cast<long long>(loaded));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Log::setSilentForTesting(true);
    // Must come before the folders are set up: the child inherits the parent's XDG variables and
    // has to read the library stored there, not an empty folder of its own.
    if (qEnvironmentVariableIsSet("SONDREL_BENCH_LOAD_PEAK_CHILD"))
        return loadPeakChild();

    QTemporaryDir root;
    // Set before LibraryManager is first used, so that the generated tracks go to the temporary
    // folder. That folder is removed when root goes out of scope, after the child has finished.
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());

    {
        LibraryManager& library = LibraryManager::shared();
        library.setTracks(makeLibrary(trackCount()));
        library.save();
        // The size is read after the writes have ended, otherwise it could be that of a missing or
        // earlier file.
        library.waitForSaves();
        results.fileSize = QFile(tracksPath()).size();
        LibraryManager::resetForTesting();
        LibraryManager::shared();  // loaded from the file, as after a launch
    }
    std::printf("library: %d tracks, tracks.json %.1f MB\n", trackCount(), double(results.fileSize) / 1e6);

    // One iteration already holds twenty plays. The names registered here must match those passed
    // to whyNot below.
    benchmark::RegisterBenchmark("CountedPlays", BM_CountedPlays)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawWriteSameBytes", BM_RawWriteSameBytes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadStore", BM_LoadStore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadFileBytes", BM_ReadFileBytes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Frees the parent's copy of the library before the child loads its own.
    LibraryManager::resetForTesting();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONDREL_BENCH_LOAD_PEAK_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // No time limit, as loading a large library may take longer than the default 30 s.
    child.waitForFinished(-1);
    const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
    const bool childMeasured = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && answer.size() == 3;
    // The child answers in KB of 1024 bytes, while the file size is in bytes.
    const double residentBytes = childMeasured ? answer[0].toDouble() * 1024 : 0;
    const double peakBytes = childMeasured ? answer[1].toDouble() * 1024 : 0;
    const double size = double(results.fileSize);

    std::printf("\nlongest event-loop block during 20 counted plays: %.1f ms (budget 50 ms); raw write of the file: %.3f s\n",
                results.playBlock * 1e3, results.rawWrite);
    std::printf("load %.3f s, raw read %.3f s; resident growth after load %.1f MB, peak growth %.1f MB, file %.1f MB\n",
                results.load, results.rawRead, residentBytes / 1e6, peakBytes / 1e6, size / 1e6);
    const std::string playsWhy = reporter.whyNot({"CountedPlays"});
    // The ratio is against the budget in seconds: a longest block of 40 ms gives 0.040 / 0.050 =
    // 0.8, within the goal of 1.
    bench::printGoal({"counted_play_longest_block_vs_50ms", 1}, bench::measuredIf(playsWhy.empty(), results.playBlock / 0.050),
                     playsWhy);
    const std::string loadWhy = reporter.whyNot({"LoadStore", "ReadFileBytes"});
    bench::printGoal({"load_vs_raw_read", 1.5}, bench::measuredIf(loadWhy.empty(), results.load / results.rawRead), loadWhy);
    const std::string childWhy = "the child process that loads the library gave no figures";
    // A size of 0 means the library file is missing or empty, and the ratio would have no meaning.
    bench::printGoal({"resident_after_load_vs_file", 1.1}, bench::measuredIf(childMeasured && size > 0, residentBytes / size),
                     childWhy);
    bench::printGoal({"peak_while_loading_vs_file", 1.5}, bench::measuredIf(childMeasured && size > 0, peakBytes / size),
                     childWhy);
    return bench::exitStatus();
}
