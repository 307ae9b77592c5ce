// Recomputing the achievements over a large library against one plain pass over every play date.

#include "stats/AchHistoryTally.h"
#include "stats/AchStats.h"
#include "stats/AchievementSections.h"

#include "GoalReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace sondrel;

namespace {

const QTimeZone& zone()
{
    static const QTimeZone z("Europe/Madrid");
    return z;
}

// 20,000 tracks with full histories (500 plays each, 2019 to 2026, oldest first), 2,000 albums, 800 artists.
QList<Track>& library()
{
    static QList<Track> tracks = [] {
        QRandomGenerator random(7);
        QList<Track> out;
        out.reserve(20000);
        const double start = 1.55e9, span = 7 * 365.25 * 86400;
        for (int i = 0; i < 20000; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = QStringLiteral("Tema %1").arg(i);
            t.artist = QStringLiteral("Artista %1").arg(i % 800);
            t.album = QStringLiteral("Disco %1").arg(i % 2000);
            t.genre = QStringLiteral("Género %1").arg(i % 40);
            t.duration = 120 + random.bounded(300);
            t.rating = random.bounded(6);
            t.skipCount = random.bounded(30);
            t.backCount = random.bounded(10);
            t.playCount = 500;
            std::vector<double> dates(500);
            for (double& d : dates)
                d = start + random.bounded(span);
            std::sort(dates.begin(), dates.end());
            t.playHistory.reserve(500);
            for (double d : dates)
                t.playHistory.append(Date::fromUnix(d));
            out.append(std::move(t));
        }
        return out;
    }();
    return tracks;
}

void PlainPassOverPlayDates(benchmark::State& state)
{
    const QList<Track>& tracks = library();
    for (auto _ : state) {
        double sum = 0;
        for (const Track& t : tracks)
            for (const Date& d : t.playHistory)
                sum += d.seconds;
        benchmark::DoNotOptimize(sum);
    }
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
    QList<Track>& tracks = library();
    AchHistoryTally histories(zone());
    evaluate(tracks, histories);
    qsizetype next = 0;
    for (auto _ : state) {
        Track& played = tracks[next];
        next = (next + 7919) % tracks.size();
        played.playCount += 1;
        played.playHistory.removeFirst();
        played.playHistory.append(Date::fromUnix(1.77e9 + double(next)));
        benchmark::DoNotOptimize(evaluate(tracks, histories));
    }
}
BENCHMARK(RecomputeAfterAPlay)->Unit(benchmark::kMillisecond);

// The first computation when the window is first shown: every history is converted (on several threads).
void FirstComputation(benchmark::State& state)
{
    const QList<Track>& tracks = library();
    for (auto _ : state) {
        AchHistoryTally histories(zone());
        benchmark::DoNotOptimize(evaluate(tracks, histories));
    }
}
BENCHMARK(FirstComputation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    library();  // built before timing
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
