#pragma once

// A console reporter that keeps each benchmark's real time per iteration and its counters, so that main() can
// print the goal lines as ratios of two benchmarks of the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                counters[run.benchmark_name()] = run.counters;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, benchmark::UserCounters> counters;
};
