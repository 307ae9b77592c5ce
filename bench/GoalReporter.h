#pragma once

// The goal lines every benchmark ends with, and a console reporter that keeps each benchmark's real time per
// iteration and its counters, so that main() can print the goal lines as ratios of two benchmarks of the same run.
//
// A goal is printed only with a value measured in this run. One that could not be measured (a benchmark it needs
// stopped with an error, or did not run) prints no goal line: it is told on stderr, and exitStatus() makes the
// benchmark's process fail.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sondrel::bench {

struct Goal {
    Goal(std::string name, double target, int decimals = 2, std::string note = {})
        : name(std::move(name)), target(target), decimals(decimals), note(std::move(note))
    {
    }
    std::string name;
    double target;  // "at least" goals are printed inverted, so that every target is a most
    int decimals;
    std::string note;  // after the target, inside the brackets: " of 200 MiB"
};

namespace detail {
inline int& unmeasuredGoals()
{
    static int count = 0;
    return count;
}
}  // namespace detail

// A goal that could not be measured, and why: told on stderr, never as a goal line.
inline void goalNotMeasured(const Goal& goal, const std::string& why)
{
    ++detail::unmeasuredGoals();
    std::fflush(stdout);
    std::fprintf(stderr, "Goal %s was not measured: %s\n", goal.name.c_str(),
                 why.empty() ? "a benchmark it is measured by did not run" : why.c_str());
}

// "goal <name>: <measured>x (target <= <target>x<note>)". Nothing, or a value no ratio of two measures takes
// (negative, infinite, not a number), is no measure: the goal is told as not measured.
inline void printGoal(const Goal& goal, std::optional<double> measured, const std::string& whyNot = {})
{
    if (!measured || !std::isfinite(*measured) || *measured < 0) {
        goalNotMeasured(goal, whyNot);
        return;
    }
    std::printf("goal %s: %.*fx (target <= %gx%s)\n", goal.name.c_str(), goal.decimals, *measured, goal.target,
                goal.note.c_str());
}

// What main() returns: non-zero when a goal was not measured.
inline int exitStatus()
{
    if (detail::unmeasuredGoals() == 0)
        return 0;
    std::fprintf(stderr, "%d goal(s) not measured\n", detail::unmeasuredGoals());
    return 1;
}

// `value` if it was measured, else nothing.
inline std::optional<double> measuredIf(bool measured, double value)
{
    return measured ? std::optional<double>(value) : std::nullopt;
}

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            if (run.error_occurred) {
                errors[run.run_name.function_name] = run.error_message;
                continue;
            }
            ran.insert(run.run_name.function_name);
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            counters[run.benchmark_name()] = run.counters;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The real time per iteration of a benchmark that ran to its end, by its full name.
    std::optional<double> time(const std::string& name) const
    {
        const auto found = times.find(name);
        return found == times.end() ? std::nullopt : std::optional<double>(found->second);
    }
    // The time of `measured` against that of `baseline`; nothing unless both ran and the baseline took time.
    std::optional<double> ratio(const std::string& measured, const std::string& baseline) const
    {
        const auto a = time(measured);
        const auto b = time(baseline);
        return a && b && *b > 0 ? std::optional<double>(*a / *b) : std::nullopt;
    }
    // Why the benchmarks named (by their full names or by the names they were registered with) gave no measure:
    // the error one of them stopped with, or that one did not run. Empty when they all ran to their end.
    std::string whyNot(std::initializer_list<std::string> names) const
    {
        for (const std::string& name : names)
            for (const std::string& key : {name, name.substr(0, name.find('/'))})
                if (const auto error = errors.find(key); error != errors.end())
                    return key + " stopped: " + error->second;
        for (const std::string& name : names)
            if (!times.count(name) && !ran.count(name))
                return name + " did not run to its end";
        return {};
    }

    std::map<std::string, double> times;
    std::map<std::string, benchmark::UserCounters> counters;
    std::set<std::string> ran;                  // the names they were registered with, of those that ran to their end
    std::map<std::string, std::string> errors;  // by that name, those that stopped with an error, and the error
};

}  // namespace sondrel::bench
