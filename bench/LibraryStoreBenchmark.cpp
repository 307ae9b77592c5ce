// Saving and loading a large library, against raw file I/O of the same size measured in the same run.
//
//   SONDREL_BENCH_TRACKS (default 10000) tracks, each with 100 KB of artwork and 200 play-history dates.
//   Prints: (a) save after one recorded play / write of the same bytes, (b) constructing the store (load) /
//   reading the file's bytes, (c) peak memory growth while loading / file size (measured in a fresh process).

#include "library/LibraryManager.h"
#include "sync/CloudSyncManager.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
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

int trackCount() { return qEnvironmentVariableIntValue("SONDREL_BENCH_TRACKS") > 0 ? qEnvironmentVariableIntValue("SONDREL_BENCH_TRACKS") : 10000; }

QString tracksPath() { return appSupportPath(QStringLiteral("tracks.json")); }

qint64 procStatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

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
        t.duration = 120 + random->bounded(300.0);
        t.bookmarkData = QByteArray(120, char('a' + i % 26));
        QByteArray art(100 * 1024, Qt::Uninitialized);
        random->fillRange(reinterpret_cast<quint32*>(art.data()), art.size() / 4);
        t.artworkData = art;
        t.genre = QStringLiteral("Rock");
        t.year = 1970 + i % 50;
        t.trackNumber = i % 14 + 1;
        t.replayGain = -7.25f;
        t.dateAdded = Date{700000000.0 + i};
        for (int h = 0; h < 200; ++h)
            t.playHistory.append(Date{710000000.0 + h * 3600.123 + i});
        t.playCount = 200;
        t.lastPlayed = t.playHistory.last();
        tracks.append(std::move(t));
    }
    return tracks;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

struct Results {
    double save = 1e9, rawWrite = 1e9, load = 1e9, rawRead = 1e9;
    qint64 fileSize = 0;
} results;

void BM_SaveAfterOnePlay(benchmark::State& state)
{
    LibraryManager& library = LibraryManager::shared();
    qsizetype index = 0;
    for (auto _ : state) {
        const QUuid id = library.tracks().at(index++ % library.tracks().size()).id;
        QElapsedTimer timer;
        timer.start();
        library.recordPlay(id);  // one play, then the full save
        const double elapsed = seconds(timer);
        state.SetIterationTime(elapsed);
        results.save = std::min(results.save, elapsed);
    }
}

void BM_RawWriteSameBytes(benchmark::State& state)
{
    QByteArray bytes(results.fileSize, 'x');
    const QString path = appSupportPath(QStringLiteral("raw.bin"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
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
        LibraryManager::resetForTesting();
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(LibraryManager::shared().tracks().size());
        const double elapsed = seconds(timer);
        state.SetIterationTime(elapsed);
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
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.size());
        const double elapsed = seconds(timer);
        state.SetIterationTime(elapsed);
        results.rawRead = std::min(results.rawRead, elapsed);
    }
}

// Child mode: load the store once and print the growth of the peak resident size in KB.
int loadPeakChild()
{
    const qint64 before = procStatusKb("VmRSS");
    const qsizetype loaded = LibraryManager::shared().tracks().size();
    const qint64 peak = procStatusKb("VmHWM");
    std::printf("%lld %lld\n", static_cast<long long>(peak - before), static_cast<long long>(loaded));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Log::setSilentForTesting(true);
    if (qEnvironmentVariableIsSet("SONDREL_BENCH_LOAD_PEAK_CHILD"))
        return loadPeakChild();

    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());

    {
        LibraryManager& library = LibraryManager::shared();
        library.setTracks(makeLibrary(trackCount()));
        library.save();
        results.fileSize = QFile(tracksPath()).size();
        LibraryManager::resetForTesting();
        LibraryManager::shared();  // loaded from the file, as after a launch
    }
    std::printf("library: %d tracks, tracks.json %.1f MB\n", trackCount(), double(results.fileSize) / 1e6);

    benchmark::RegisterBenchmark("SaveAfterOnePlay", BM_SaveAfterOnePlay)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawWriteSameBytes", BM_RawWriteSameBytes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadStore", BM_LoadStore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadFileBytes", BM_ReadFileBytes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    LibraryManager::resetForTesting();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SONDREL_BENCH_LOAD_PEAK_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(-1);
    const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
    const double peakBytes = answer.size() == 2 ? answer[0].toDouble() * 1024 : -1;

    std::printf("\n(a) save after one play / raw write of %.1f MB: %.3f s / %.3f s = %.2f (target <= 1.5)\n",
                double(results.fileSize) / 1e6, results.save, results.rawWrite, results.save / results.rawWrite);
    std::printf("(b) load / read of the file's bytes: %.3f s / %.3f s = %.2f (target <= 4)\n", results.load,
                results.rawRead, results.load / results.rawRead);
    std::printf("(c) peak memory growth while loading / file size: %.1f MB / %.1f MB = %.2f (target <= 2.5)\n",
                peakBytes / 1e6, double(results.fileSize) / 1e6, peakBytes / double(results.fileSize));
    return 0;
}
