// Loudness measurement of a 5-minute stereo 44.1 kHz FLAC against a plain decode of the same file to a
// fake sink (uridecodebin ! fakesink, as gst-launch would run it), in the same run. Prints the ratio and
// the peak memory the measurement adds.

#include "platform/PcmReader.h"
#include "playback/VolumeNormalizer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

QString g_files[2];  // [0] pink noise (music-like), [1] sine (cheap to decode)

bool runPipeline(const QString& description)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline || error) {
        g_clear_error(&error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

bool makeFlac(const QString& path, const char* wave)
{
    const int buffers = 300 * 44100 / 1024 + 1;
    return runPipeline(QStringLiteral("audiotestsrc wave=%1 volume=0.3 samplesperbuffer=1024 num-buffers=%2 ! "
                                      "audio/x-raw,format=S16LE,rate=44100,channels=2 ! flacenc ! filesink location=%3")
                           .arg(QLatin1String(wave))
                           .arg(buffers)
                           .arg(path));
}

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_PlainDecode(benchmark::State& state)
{
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(g_files[state.range(0)]).toEncoded());
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        if (!runPipeline(QStringLiteral("uridecodebin uri=%1 ! fakesink sync=false").arg(uri)))
            state.SkipWithError("decode failed");
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpuBefore) / state.iterations();
}

void BM_Loudness(benchmark::State& state)
{
    const QString path = g_files[state.range(0)];
    long peakAddedKb = 0, peakKb = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        const long before = statusKb("VmRSS");
        resetPeakRss();
        const auto gain = sondrel::VolumeNormalizer::analyzeLoudnessNow(path);
        const long hwm = statusKb("VmHWM");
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

// Collects real times to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.counters.at("all_threads_cpu_ms").value};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> times;  // real time, CPU time of all threads
};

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* names[] = {"pink noise", "sine"};
    for (int i = 0; i < 2; ++i) {
        const std::string suffix = "/" + std::to_string(i) + "/min_time:3.000/real_time";
        const auto plain = reporter.times.find("BM_PlainDecode" + suffix);
        const auto loud = reporter.times.find("BM_Loudness" + suffix);
        if (plain != reporter.times.end() && loud != reporter.times.end())
            std::printf("%s: loudness / plain decode = %.2f (real time), %.2f (CPU time of all threads)\n", names[i],
                        loud->second.first / plain->second.first, loud->second.second / plain->second.second);
    }
    benchmark::Shutdown();
    return 0;
}
