// Loudness measurement of a 5-minute stereo 44.1 kHz FLAC against a plain decode of the same file to a
// fake sink (uridecodebin ! fakesink, as gst-launch would run it), in the same run. Prints the ratio and
// the peak memory the measurement adds.

#include "BenchAudio.h"
#include "BenchTiming.h"
#include "GoalReporter.h"

#include "library/VolumeNormalizer.h"
#include "platform/PcmReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

QString g_files[2];  // [0] pink noise (music-like), [1] sine (cheap to decode)

bool makeFlac(const QString& path, const char* wave)
{
    return sondrel::bench::encodeTestWave(path, QStringLiteral("flacenc"), wave, 300);
}

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs() { return sondrel::bench::processCpuSeconds() * 1e3; }

void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_PlainDecode(benchmark::State& state)
{
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(g_files[state.range(0)]).toEncoded());
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        if (!sondrel::test::runLaunchLine(QStringLiteral("uridecodebin uri=%1 ! fakesink sync=false").arg(uri), 0))
            state.SkipWithError("decode failed");
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpuBefore) / state.iterations();
}

void BM_Loudness(benchmark::State& state)
{
    const QString path = g_files[state.range(0)];
    long peakAddedKb = 0, peakKb = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        const long before = sondrel::bench::statusKb("VmRSS");
        resetPeakRss();
        const auto gain = sondrel::VolumeNormalizer::analyzeLoudnessNow(path);
        const long hwm = sondrel::bench::statusKb("VmHWM");
        peakAddedKb = std::max(peakAddedKb, hwm - before);
        peakKb = std::max(peakKb, hwm);
        if (!gain)
            state.SkipWithError("measurement failed");
        benchmark::DoNotOptimize(gain);
    }
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpuBefore) / state.iterations();
    state.counters["peak_added_MB"] = peakAddedKb / 1024.0;  // growth of the resident set during a measurement
    state.counters["process_peak_MB"] = peakKb / 1024.0;     // the whole process (Qt, GStreamer plugins …)
}

BENCHMARK(BM_PlainDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Loudness)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_files[0] = dir.filePath("pink.flac");
    g_files[1] = dir.filePath("sine.flac");
    if (!makeFlac(g_files[0], "pink-noise") || !makeFlac(g_files[1], "sine")) {
        std::fprintf(stderr, "could not make the 5-minute FLAC files\n");
        return 1;
    }
    sondrel::bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* names[] = {"pink noise", "sine"};
    for (int i = 0; i < 2; ++i) {
        const std::string suffix = "/" + std::to_string(i) + "/min_time:3.000/real_time";
        const std::string plain = "BM_PlainDecode" + suffix;
        const std::string loud = "BM_Loudness" + suffix;
        if (reporter.times.count(plain) && reporter.times.count(loud))
            std::printf("%s: loudness / plain decode = %.2f (real time), %.2f (CPU time of all threads)\n", names[i],
                        reporter.times[loud] / reporter.times[plain],
                        reporter.counters[loud].at("all_threads_cpu_ms").value /
                            reporter.counters[plain].at("all_threads_cpu_ms").value);
    }
    benchmark::Shutdown();
    return 0;
}
