#pragma once

// Timing and memory helpers shared by the benchmarks (the goal lines are in GoalReporter.h).

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace sondrel::bench {

// CPU seconds used so far by the process (every thread), or by the calling thread with RUSAGE_THREAD.
inline double processCpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
inline long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Times `body` as one iteration of a manually timed benchmark: its wall time in milliseconds is given to `state`,
// appended to `times` and returned.
template <typename Body>
double timeIteration(benchmark::State& state, std::vector<double>& times, Body&& body)
{
    QElapsedTimer clock;
    clock.start();
    body();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
    return ms;
}

}  // namespace sondrel::bench
