// Reading a 500-entry M3U file against a 20,000-track library whose files exist on disk (kept by reference),
// timed against one pass that locates every track's file (the disk work the matching cannot avoid).

#include "platform/Bookmark.h"
#include "playlists/PlaylistIO.h"

#include "GoalReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace sondrel;

namespace {

// Builds one library on disk and one playlist text in memory, then times two benchmarks over that
// same data: one asks each track for its file, the other parses the text against the whole track
// list. main builds the fixture before any benchmark runs, so neither time includes creating
// 20,000 files. The two times end up as one ratio, printed with the figure 1.5.
constexpr int kTrackCount = 20000;
constexpr int kEntryCount = 500;

struct Fixture {
    QTemporaryDir folder;
    QList<Track> tracks;
    QByteArray m3u;
};

const Fixture& fixture()
{
    static const Fixture* f = [] {
        auto* fx = new Fixture;
        for (int i = 0; i < kTrackCount; ++i) {
            // Twenty tracks share a folder, so the folder is made just for the first of them,
            // before any file in it is opened. Track 45 becomes "Artista 2/05 Canción 45.flac".
            const QString dir = fx->folder.path() + QStringLiteral("/Artista %1").arg(i / 20);
            if (i % 20 == 0)
                QDir().mkpath(dir);
            const QString path = dir + QStringLiteral("/%1 Canción %2.flac").arg(i % 20, 2, 10, QLatin1Char('0')).arg(i);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.close();
            Track t;
            t.id = QUuid::createUuid();
            t.title = QStringLiteral("Canción %1").arg(i);
            t.artist = QStringLiteral("Artista %1").arg(i / 20);
            t.duration = 200;
            t.bookmarkData = Bookmark::make(path);
            fx->tracks.append(std::move(t));
        }
        QStringList lines{QStringLiteral("#EXTM3U"), QStringLiteral("#PLAYLIST:Bench")};
        for (int e = 0; e < kEntryCount; ++e) {
            // 7919 shares no factor with 20000, so the 500 indices are all different; entry 3
            // gives 23757 % 20000 = 3757.
            const int i = (e * 7919) % kTrackCount;  // spread over the library, late tracks included
            switch (e % 4) {
            case 0:
            case 1:  // by file name, from another machine
                // The extension differs from the .flac on disk and "x - y" names no track, so the
                // file name without its extension is the only link.
                lines << QStringLiteral("#EXTINF:200,x - y")
                      << QStringLiteral("C:\\Music\\%1 Canción %2.mp3").arg(i % 20, 2, 10, QLatin1Char('0')).arg(i);
                break;
            case 2:  // by artist and title
                lines << QStringLiteral("#EXTINF:200,Artista %1 - Canción %2").arg(i / 20).arg(i)
                      << QStringLiteral("/otro/lugar/%1.mp3").arg(e);
                break;
            default:  // missing
                lines << QStringLiteral("#EXTINF:200,Nadie - Nada %1").arg(e) << QStringLiteral("nada-%1.ogg").arg(e);
            }
        }
        fx->m3u = lines.join(QLatin1Char('\n')).toUtf8();
        return fx;
    }();
    return *f;
}

void LocateEveryFile(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        qsizetype found = 0;
        for (const Track& t : f.tracks)
            found += t.fileURL().has_value();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(LocateEveryFile)->Unit(benchmark::kMillisecond);

void ParseM3U(benchmark::State& state)
{
    const Fixture& f = fixture();
    qsizetype matched = 0;
    for (auto _ : state) {
        const auto result = PlaylistIO::parseM3U(f.m3u, f.tracks, QStringLiteral("Bench"));
        // A failed parse counts as 0 matches, and the counter shows the last iteration's value.
        matched = result ? result->tracks.size() : 0;
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = double(matched);
}
BENCHMARK(ParseM3U)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printGoal({"m3u_import_" + std::to_string(kEntryCount) + "_entries_" + std::to_string(kTrackCount) + "_tracks", 1.5},
                     reporter.ratio("ParseM3U", "LocateEveryFile"), reporter.whyNot({"ParseM3U", "LocateEveryFile"}));
    return bench::exitStatus();
}
