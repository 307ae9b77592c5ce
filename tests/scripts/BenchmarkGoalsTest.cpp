// A benchmark prints its goal line only with a value measured in its run: run with the benchmark its goal is measured
// by left out, it prints no goal line, names the goal on stderr and exits non-zero. Run whole, it prints the line
// and exits 0.

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>

using namespace sondrel::test;

namespace {

struct GoalCase {
    const char* name;
    const char* filter;  // the benchmarks run
    bool measured;
    const char* why;  // on stderr when not measured
};

void PrintTo(const GoalCase& c, std::ostream* os) { *os << c.name; }

class BenchmarkGoalsTest : public IsolatedTest, public ::testing::WithParamInterface<GoalCase> {};

TEST_P(BenchmarkGoalsTest, AGoalLineOnlyWithAMeasure)
{
#ifndef SONDREL_GOAL_BENCHMARK
    GTEST_SKIP() << "built without the benchmarks";
#else
    const GoalCase c = GetParam();
    QProcess bench;
    bench.start(QStringLiteral(SONDREL_GOAL_BENCHMARK),
                {QStringLiteral("--benchmark_filter=") + QLatin1String(c.filter), QStringLiteral("--benchmark_min_time=0.01")});
    ASSERT_TRUE(bench.waitForFinished(300000)) << "the benchmark had not ended after five minutes";
    // The console reporter's colours left out.
    const QString out =
        QString::fromUtf8(bench.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\x1B\\[[0-9;]*m")));
    const QString err = QString::fromUtf8(bench.readAllStandardError());
    SCOPED_TRACE(("stdout:\n" + out + "\nstderr:\n" + err).toStdString());
    ASSERT_EQ(bench.exitStatus(), QProcess::NormalExit);
    QStringList goalLines;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("goal ")))
            goalLines.append(line);
    if (c.measured) {
        ASSERT_EQ(goalLines.size(), 1);
        EXPECT_TRUE(goalLines.first().startsWith(QStringLiteral("goal song_list_rebuild_20k_tracks: ")));
        EXPECT_TRUE(goalLines.first().endsWith(QStringLiteral("x (target <= 3x)")));
        EXPECT_EQ(bench.exitCode(), 0);
    } else {
        EXPECT_TRUE(goalLines.isEmpty());
        EXPECT_TRUE(err.contains(QStringLiteral("Goal song_list_rebuild_20k_tracks was not measured: ") +
                                 QLatin1String(c.why)));
        EXPECT_TRUE(err.contains(QStringLiteral("1 goal(s) not measured")));
        EXPECT_NE(bench.exitCode(), 0);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    SongListRebuild, BenchmarkGoalsTest,
    ::testing::Values(GoalCase{"Measured", "^(BareStableSort|FullRebuild)$", true, ""},
                      GoalCase{"ItsBenchmarkLeftOut", "^BareStableSort$", false, "FullRebuild did not run to its end"},
                      GoalCase{"ItsBaselineLeftOut", "^FullRebuild$", false, "BareStableSort did not run to its end"},
                      GoalCase{"NothingRun", "^$", false, "FullRebuild did not run to its end"}),
    [](const ::testing::TestParamInfo<GoalCase>& info) { return std::string(info.param.name); });

}  // namespace
