// Recomputing the achievements over a large library against one plain pass over every play date.

#include "stats/AchHistoryTally.h"
#include "stats/AchStats.h"
#include "stats/AchievementSections.h"

#include "GoalReporter.h"
#include "PlayHistoryLibrary.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace sondrel;

namespace {

void PlainPassOverPlayDates(benchmark::State& state)
{
    const QList<Track>& tracks = bench::playHistoryLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::sumOfPlayDates(tracks));
}
BENCHMARK(PlainPassOverPlayDates)->Unit(benchmark::kMillisecond);

QStringList evaluate(const QList<Track>& tracks, AchHistoryTally& histories)
{
    const AchEvaluation evaluation = achievements::evaluate(AchStats::compute(tracks, histories));
    return achievements::signature(achievements::buildSections(evaluation, {}));
}

// What the window does after each counted play: the library records the play in one track's history
// (detaching that list alone), then the statistics are recomputed with the tally kept from before.
void RecomputeAfterAPlay(benchmark::State& state)
{
    QList<Track>& tracks = bench::playHistoryLibrary();
    AchHistoryTally histories(bench::benchZone());
    evaluate(tracks, histories);
    qsizetype next = 0;
    for (auto _ : state) {
        bench::recordScatteredPlay(tracks, next, Date::fromUnix(1.77e9 + double(next)));
        benchmark::DoNotOptimize(evaluate(tracks, histories));
    }
}
BENCHMARK(RecomputeAfterAPlay)->Unit(benchmark::kMillisecond);

// The first computation when the window is first shown: every history is converted (on several threads).
void FirstComputation(benchmark::State& state)
{
    const QList<Track>& tracks = bench::playHistoryLibrary();
    for (auto _ : state) {
        AchHistoryTally histories(bench::benchZone());
        benchmark::DoNotOptimize(evaluate(tracks, histories));
    }
}
BENCHMARK(FirstComputation)->Unit(benchmark::kMillisecond);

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
    const auto recompute = reporter.times.find("RecomputeAfterAPlay");
    const auto first = reporter.times.find("FirstComputation");
    if (plain == reporter.times.end() || plain->second <= 0)
        return 0;
    if (recompute != reporter.times.end())
        std::printf("goal achievements_recompute_20k_tracks: %.2fx (target <= 2x)\n",
                    recompute->second / plain->second);
    if (first != reporter.times.end())
        std::printf("goal achievements_cold_compute_20k_tracks: %.2fx (target <= 2x)\n",
                    first->second / plain->second);
    return 0;
}
