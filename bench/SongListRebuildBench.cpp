// One full rebuild of the song list over 20,000 tracks (source, filter, sort by title, model reset,
// selection restore) against a bare stable sort of the same rows by title with the same collator,
// measured in the same run.

#include "library/LibraryManager.h"
#include "platform/UserDefaults.h"
#include "views/library/TrackListViewController.h"
#include "views/library/TrackTextKeys.h"

#include "GoalReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace sondrel;

namespace {

// Times a list controller's reload against a plain sort, both starting from the same generated
// tracks. main points the data and config folders at a temporary directory, puts the tracks in the
// shared library and only then runs the benchmarks. The ratio of the two times is printed with the
// figure 3.
constexpr int kTracks = 20000;

const QList<Track>& tracks()
{
    static const QList<Track> list = [] {
        QRandomGenerator random(7);
        const QStringList words{"amor", "Noche", "canción", "Río", "sol", "Luna", "viento", "Mar", "fuego", "Ciudad"};
        QList<Track> out;
        out.reserve(kTracks);
        for (int i = 0; i < kTracks; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            // Only 50,000 titles are possible (10 x 10 x 500), so some of the 20,000 rows share
            // one. Mixed case and accents give the collator more to do than compare character
            // codes.
            t.title = words[random.bounded(10)] + QLatin1Char(' ') + words[random.bounded(10)] + QLatin1Char(' ')
                + QString::number(random.bounded(500));
            t.artist = QStringLiteral("Artista %1").arg(random.bounded(1500));
            t.album = QStringLiteral("Álbum %1").arg(random.bounded(2000));
            t.duration = 120 + random.bounded(300);
            t.playCount = random.bounded(50);
            out << t;
        }
        return out;
    }();
    return list;
}

void BareStableSort(benchmark::State& state)
{
    const QCollator& collator = TrackTextKeys::shared().collator();
    for (auto _ : state) {
        // The copy is part of the timed work. It also gives each iteration the unsorted order
        // again; sorting the same rows twice would measure already sorted input.
        QList<Track> rows = tracks();
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const Track& a, const Track& b) { return collator.compare(a.title, b.title) < 0; });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BareStableSort)->Unit(benchmark::kMillisecond);

void FullRebuild(benchmark::State& state)
{
    // The controller, its sort settings and the selection are set up once, outside the timing.
    // Every 200th row is selected, 100 in all, so each reload has a selection to restore.
    TrackListViewController list;
    list.viewDidLoad();
    list.setSortAscending(true);
    list.setSortKey(TrackSortKey::title);
    QList<int> selected;
    for (int row = 0; row < kTracks; row += 200)
        selected << row;
    list.selectRows(selected);
    for (auto _ : state) {
        list.reload();
        benchmark::DoNotOptimize(list.summary());
    }
}
BENCHMARK(FullRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Both variables must be set before the defaults are reloaded and the library is first used,
    // so that lookups of these folders land in the temporary directory.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    UserDefaults::reloadForTesting();
    LibraryManager::shared().setTracks(tracks());
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printGoal({"song_list_rebuild_20k_tracks", 3}, reporter.ratio("FullRebuild", "BareStableSort"),
                     reporter.whyNot({"FullRebuild", "BareStableSort"}));
    return bench::exitStatus();
}
