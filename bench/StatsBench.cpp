// The statistics page's snapshot over a large library against one plain pass over every play date.

#include "stats/AchHistoryTally.h"
#include "stats/StatsSnapshot.h"

#include "GoalReporter.h"
#include "PlayHistoryLibrary.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>

using namespace sondrel;

namespace {

void PlainPassOverPlayDates(benchmark::State& state)
{
    const QList<Track>& tracks = bench::playHistoryLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::sumOfPlayDates(tracks));
}
BENCHMARK(PlainPassOverPlayDates)->Unit(benchmark::kMillisecond);

// What the page does after each counted play: the library records the play in one track's history
// (detaching that list alone), then the snapshot is computed again with the calendar days kept from before.
void SnapshotAfterAPlay(benchmark::State& state)
{
    QList<Track>& tracks = bench::playHistoryLibrary();
    const Date now = Date::fromUnix(1.77e9);
    AchHistoryTally histories(bench::benchZone());
    StatsSnapshot::compute(tracks, now, histories);
    qsizetype next = 0;
    for (auto _ : state) {
        bench::recordScatteredPlay(tracks, next, Date::fromUnix(1.77e9 - double(next)));
        benchmark::DoNotOptimize(StatsSnapshot::compute(tracks, now, histories));
    }
}
BENCHMARK(SnapshotAfterAPlay)->Unit(benchmark::kMillisecond);

// The first snapshot when the page is first built: every history is converted.
void FirstSnapshot(benchmark::State& state)
{
    const QList<Track>& tracks = bench::playHistoryLibrary();
    const Date now = Date::fromUnix(1.77e9);
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsSnapshot::compute(tracks, now, bench::benchZone()));
}
BENCHMARK(FirstSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::playHistoryLibrary();  // built before timing
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printGoal({"stats_snapshot_20k_tracks", 2}, reporter.ratio("SnapshotAfterAPlay", "PlainPassOverPlayDates"),
                     reporter.whyNot({"SnapshotAfterAPlay", "PlainPassOverPlayDates"}));
    bench::printGoal({"stats_first_snapshot_20k_tracks", 2}, reporter.ratio("FirstSnapshot", "PlainPassOverPlayDates"),
                     reporter.whyNot({"FirstSnapshot", "PlainPassOverPlayDates"}));
    return bench::exitStatus();
}
