// Smart-playlist evaluation over a 50,000-track library: each default smart playlist, a list that reaches
// three smart playlists nested one inside the other, a chain of 20,000 references and 30 lists naming each other, each timed against one plain pass over the same tracks
// that reads the fields the rules use (measured in the same run).

#include "library/LibraryManager.h"
#include "library/SmartEvaluator.h"

#include "GoalReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace sondrel;

namespace {

// Times the evaluator on a generated library and on two generated graphs of lists that name each
// other. main registers most benchmarks at run time, because their names and lists come from that
// data, while PlainPass registers itself statically. Evaluate and EvaluateGraph differ in which
// smart playlists the evaluator is given to resolve references. RatioReporter stores the time of
// each successful run as it is reported, and main asks it for ratios and goal lines once all runs
// are over.
constexpr int kTrackCount = 50000;
// A fixed moment, so play and added dates, and the rules evaluated against them, do not shift with
// the day of the run.
const Date kNow{790000000.0};

struct Library {
    QList<Track> tracks;
    QList<Playlist> playlists;
    QList<SmartPlaylist> smartPlaylists;  // the defaults and the nested chain
    SmartPlaylist nestedTop;
};

const Library& library()
{
    static const Library lib = [] {
        Library l;
        // The fixed seed repeats the same field values on each run, though the ids are new. All
        // draws share this generator, so adding or moving one changes the values after it.
        std::mt19937_64 random(42);
        const auto below = [&](int n) { return int(random() % unsigned(n)); };
        const QStringList genres{"Rock", "Pop", "Jazz", "Tango", "Folklore", "Cumbia", "Electrónica"};
        l.tracks.reserve(kTrackCount);
        for (int i = 0; i < kTrackCount; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = QStringLiteral("Canción %1").arg(below(100000));
            t.artist = QStringLiteral("Artista %1").arg(below(3000));
            t.album = QStringLiteral("Álbum %1").arg(below(5000));
            t.duration = 60 + below(400);
            // Nine tracks in ten get a genre, eight in ten a year from 1950 to 2024, and two in
            // three a rating from 0 to 5; the rest leave the field unset, so rules also meet
            // missing values.
            if (below(10) > 0)
                t.genre = genres[below(int(genres.size()))];
            if (below(10) > 1)
                t.year = 1950 + below(75);
            t.trackNumber = 1 + below(15);
            if (below(3) > 0)
                t.rating = below(6);
            // Both branches can give 0, so about 27% of the tracks are unplayed (1/4 + 3/4 x
            // 1/40). Those keep lastPlayed unset.
            t.playCount = below(4) == 0 ? 0 : below(40);
            t.skipCount = below(5);
            if (t.playCount > 0)
                t.lastPlayed = kNow - below(400) * 86400.0;
            t.dateAdded = kNow - below(1000) * 86400.0;
            l.tracks.append(std::move(t));
        }
        for (int p = 0; p < 20; ++p) {
            Playlist playlist;
            playlist.id = QUuid::createUuid();
            for (int k = 0; k < 200; ++k)
                playlist.trackIDs.append(l.tracks[below(kTrackCount)].id);
            l.playlists.append(std::move(playlist));
        }
        l.smartPlaylists = LibraryManager::defaultSmartPlaylists(kNow);

        // innermost: rated 3 or more; middle: in innermost and played at least twice; outer: in middle and
        // not skipped more than 3 times; the measured list: in outer, or in a plain playlist.
        const auto makeList = [](const QString& name, QList<SmartRule> rules, bool matchAll) {
            SmartPlaylist s;
            s.id = QUuid::createUuid();
            s.name = name;
            s.rules = std::move(rules);
            s.matchAll = matchAll;
            return s;
        };
        const auto rule = [](RuleType type, QString value, QString subMode = {}, bool negated = false) {
            return SmartRule{QUuid::createUuid(), type, std::move(value), negated, std::move(subMode)};
        };
        const SmartPlaylist inner = makeList(QStringLiteral("inner"), {rule(RuleType::ratingAtLeast, QStringLiteral("3"))}, true);
        const SmartPlaylist middle = makeList(QStringLiteral("middle"),
                                              {rule(RuleType::inPlaylist, json::uuidString(inner.id)),
                                               rule(RuleType::mostPlayed, QStringLiteral("2"))},
                                              true);
        const SmartPlaylist outer = makeList(QStringLiteral("outer"),
                                             {rule(RuleType::inPlaylist, json::uuidString(middle.id)),
                                              rule(RuleType::mostSkipped, QStringLiteral("3"), {}, true)},
                                             true);
        // The rules refer to these lists by id, so they must be among the smart playlists given to
        // the evaluator. They go after the defaults because main takes its "Default/" lists from
        // the front. nestedTop stays outside, since it is passed to evaluate directly.
        l.smartPlaylists << inner << middle << outer;
        l.nestedTop = makeList(QStringLiteral("nested"),
                               {rule(RuleType::inPlaylist, json::uuidString(outer.id)),
                                rule(RuleType::inPlaylist, json::uuidString(l.playlists[0].id))},
                               false);
        return l;
    }();
    return lib;
}

void PlainPass(benchmark::State& state)
{
    const Library& l = library();
    for (auto _ : state) {
        qint64 sum = 0;
        double seconds = 0;
        for (const Track& t : l.tracks) {
            sum += t.rating.value_or(0) + t.playCount + t.skipCount + t.year.value_or(0) + t.artist.size()
                + (t.genre ? t.genre->size() : 0) + qint64(t.id.data1);
            seconds += t.duration + t.dateAdded.seconds + (t.lastPlayed ? t.lastPlayed->seconds : 0);
        }
        // Using both sums keeps the compiler from dropping the loop that is the yardstick for the
        // other times.
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(seconds);
    }
}
// The five repetitions feed median(); reporting more than the aggregates lets RatioReporter see
// each single run.
BENCHMARK(PlainPass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

void Evaluate(benchmark::State& state, const SmartPlaylist& list)
{
    const Library& l = library();
    qsizetype count = 0;
    for (auto _ : state) {
        // A new evaluator per iteration puts its construction inside the measured time and keeps
        // results held in one object from speeding up the next iteration.
        SmartEvaluator evaluator(l.tracks, l.playlists, l.smartPlaylists, kNow);
        count = evaluator.evaluate(list, l.tracks).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["tracks"] = double(count);
}

// Reference graphs: a chain of 20,000 lists (followed 64 deep) and 30 lists that each name all the others.
// Each list keeps one year or the lists it names.
QList<SmartPlaylist> referenceGraph(int count, bool everyOther)
{
    QList<QUuid> ids;
    for (int k = 0; k < count; ++k)
        ids << QUuid::createUuid();
    QList<SmartPlaylist> lists;
    for (int k = 0; k < count; ++k) {
        QStringList named;
        if (everyOther) {
            for (const QUuid& id : ids)
                named << json::uuidString(id);
        } else if (k + 1 < count) {
            named << json::uuidString(ids[k + 1]);
        }
        SmartPlaylist list;
        list.id = ids[k];
        list.matchAll = false;
        list.rules = {SmartRule{QUuid::createUuid(), RuleType::yearIs, QString::number(1950 + k % 75), false, {}},
                      SmartRule{QUuid::createUuid(), RuleType::inPlaylist, named.join(QLatin1Char(',')), false, {}}};
        lists << list;
    }
    return lists;
}

// Evaluates the first list, which is the head of the chain, so lists must not be empty. The
// evaluator gets this graph in place of the library's own smart playlists.
void EvaluateGraph(benchmark::State& state, const QList<SmartPlaylist>& lists)
{
    const Library& l = library();
    qsizetype count = 0;
    for (auto _ : state) {
        SmartEvaluator evaluator(l.tracks, l.playlists, lists, kNow);
        count = evaluator.evaluate(lists[0], l.tracks).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["tracks"] = double(count);
}

// Keeps each evaluation's time, to be printed as a multiple of the plain pass's after the usual table, with the
// goal lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows (mean, median and so on) and failed runs are left out, so m_times
            // holds plain measurements. The times are in each benchmark's own unit; the ratios
            // hold because all of them use milliseconds, so a changed Unit on one would distort
            // its ratio.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times.emplace_back(run.benchmark_name(), run.GetAdjustedRealTime());
        }
    }
    void printRatiosAndGoals() const
    {
        double plain = 0;
        double single = 0;
        for (const auto& [name, time] : m_times) {
            // rfind(..., 0) == 0 tests for a prefix, needed because repeated runs carry a suffix
            // such as "/repeats:5". Later matches overwrite earlier ones, so the table uses the
            // last PlainPass run, unlike the median used for the nested goal.
            if (name.rfind("PlainPass", 0) == 0)
                plain = time;
            if (name.rfind("Default/Mejor puntuadas", 0) == 0)
                single = time;
        }
        if (plain > 0) {
            std::printf("\nTime against one plain pass over %d tracks:\n", kTrackCount);
            for (const auto& [name, time] : m_times)
                std::printf("  %-40s %8.2fx\n", name.c_str(), time / plain);
        }
        // Referenced lists cost at most one evaluation each per entry into their group: the chain at most 65
        // evaluations (plus reading 20,000 lists), 30 lists naming each other at most 30 x 30.
        std::optional<double> chain;
        std::optional<double> mutual;
        for (const auto& [name, time] : m_times) {
            // Without a time for the single evaluation the optionals stay empty, and printGoal
            // receives the reason text along with them. As an example, 130 ms for the chain
            // against 2 ms for the single list gives 65, printed with the figure 100.
            if (single > 0 && name.rfind("ReferenceChain20000", 0) == 0)
                chain = time / single;
            if (single > 0 && name.rfind("MutualReferences30", 0) == 0)
                mutual = time / single;
        }
        const std::string singleWhy = "Default/Mejor puntuadas or the references' own benchmark did not run to its end";
        bench::printGoal({"reference-chain-20000", 100, 1}, chain, singleWhy);
        bench::printGoal({"mutual-references-30", 900, 1}, mutual, singleWhy);
        // The nested list against the plain pass, each the median of its five runs.
        const double plainMedian = median("PlainPass");
        const double nestedMedian = median("NestedThreeDeep");
        // median returns 0 when a benchmark has no stored run, which is what the condition checks.
        bench::printGoal({"nested_smart_playlist_median_of_5", 6},
                         bench::measuredIf(plainMedian > 0 && nestedMedian > 0, nestedMedian / plainMedian),
                         "PlainPass or NestedThreeDeep did not run to its end");
    }

    // Accepts the exact name or the name followed by "/repeats:", so
    // "NestedThreeDeep/sortedByArtist" is not mixed into "NestedThreeDeep". Five times give index
    // 2, the middle one; an even number gives the upper of the two middle values. Sorting works on
    // a copy and leaves m_times in run order.
    double median(const std::string& name) const
    {
        std::vector<double> times;
        for (const auto& [run, time] : m_times) {
            if (run == name || run.rfind(name + "/repeats:", 0) == 0)
                times.push_back(time);
        }
        if (times.empty())
            return 0;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::vector<std::pair<std::string, double>> m_times;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Library& l = library();
    for (const SmartPlaylist& list : l.smartPlaylists.mid(0, 5)) {
        // The lambda copies the list because mid() returns a temporary that is gone by the time
        // the benchmarks run. The "Default/" prefix plus the list's name is what
        // printRatiosAndGoals searches for, so both must change together.
        benchmark::RegisterBenchmark(("Default/" + list.name.toStdString()).c_str(),
                                     [list](benchmark::State& state) { Evaluate(state, list); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("NestedThreeDeep", [&l](benchmark::State& state) { Evaluate(state, l.nestedTop); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    // The same, with its result also sorted by artist and title (locale-aware text comparison).
    SmartPlaylist byArtist = l.nestedTop;
    byArtist.sortOrder = SmartSortOrder::artist;
    benchmark::RegisterBenchmark("NestedThreeDeep/sortedByArtist", [byArtist](benchmark::State& state) { Evaluate(state, byArtist); })
        ->Unit(benchmark::kMillisecond);
    // This graph and the mutual one are captured by reference, so they must stay alive in main
    // until RunSpecifiedBenchmarks returns.
    const QList<SmartPlaylist> chain = referenceGraph(20000, false);
    benchmark::RegisterBenchmark("ReferenceChain20000", [&chain](benchmark::State& state) { EvaluateGraph(state, chain); })
        ->Unit(benchmark::kMillisecond);
    const QList<SmartPlaylist> mutual = referenceGraph(30, true);
    benchmark::RegisterBenchmark("MutualReferences30", [&mutual](benchmark::State& state) { EvaluateGraph(state, mutual); })
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Must follow the run, which fills the stored times, and come before exitStatus, so the goals
    // are already printed when the exit code is chosen.
    reporter.printRatiosAndGoals();
    return bench::exitStatus();
}
