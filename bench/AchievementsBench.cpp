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
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::printGoal({"achievements_recompute_20k_tracks", 2},
                     reporter.ratio("RecomputeAfterAPlay", "PlainPassOverPlayDates"),
                     reporter.whyNot({"RecomputeAfterAPlay", "PlainPassOverPlayDates"}));
    bench::printGoal({"achievements_cold_compute_20k_tracks", 2}, reporter.ratio("FirstComputation", "PlainPassOverPlayDates"),
                     reporter.whyNot({"FirstComputation", "PlainPassOverPlayDates"}));
    return bench::exitStatus();
}
