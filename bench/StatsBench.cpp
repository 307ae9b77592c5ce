// The statistics page's snapshot over a large library against one plain pass over every play date.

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

// What every refresh of the page computes: the whole snapshot, nothing kept from the one before.
void Snapshot(benchmark::State& state)
{
    const QList<Track>& tracks = bench::playHistoryLibrary();
    const Date now = Date::fromUnix(1.77e9);
    for (auto _ : state)
        benchmark::DoNotOptimize(StatsSnapshot::compute(tracks, now, bench::benchZone()));
}
BENCHMARK(Snapshot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::playHistoryLibrary();  // built before timing
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto plain = reporter.times.find("PlainPassOverPlayDates");
    const auto snapshot = reporter.times.find("Snapshot");
    if (plain != reporter.times.end() && plain->second > 0 && snapshot != reporter.times.end())
        std::printf("goal stats_snapshot_20k_tracks: %.2fx (target <= 2x)\n", snapshot->second / plain->second);
    return 0;
}
