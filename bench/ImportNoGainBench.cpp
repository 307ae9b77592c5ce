// Import of a generated library of short MP3 and FLAC files that carry no replay-gain tags (so every file's
// loudness is measured), through the application's import path in reference mode, against the loudness
// measurement alone of the same files on as many threads as the import reads with: the decoding the import cannot
// avoid. Each round times the measurement and then the import, one right after the other, so that both get the
// same share of the machine; the goal is the median of the rounds' ratios, over five rounds (beside busy programs
// one round's ratio can stray by a fifth either way, with the share of the machine each phase happened to get).
// Reading the same files' tags with TagLib alone on one thread is shown beside them. Two files in three are MP3,
// one in ten carries a 100 KB cover. Each import starts from an empty library and is timed until it returns with
// every track in the library, gain included.

#include "BenchAudio.h"
#include "BenchTiming.h"

#include "library/ImportStorageMode.h"
#include "library/LibraryManager.h"
#include "library/VolumeNormalizer.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <qcoro/qcorotask.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/xiphcomment.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace sondrel;
using namespace sondrel::bench;

namespace {

int g_fileCount = 3000;
double g_seconds = 1;  // length of each file
constexpr double kTarget = 1.3;
constexpr int kRounds = 5;

const Corpus& corpus()
{
    static Corpus* c = [] {
        auto* made = new Corpus;
        made->folder = made->root.filePath(QStringLiteral("music"));
        const QString mp3 = made->root.filePath(QStringLiteral("template.mp3"));
        const QString flac = made->root.filePath(QStringLiteral("template.flac"));
        if (!encodeTestWave(mp3, QStringLiteral("lamemp3enc target=bitrate bitrate=192 cbr=true"), "pink-noise",
                            g_seconds) ||
            !encodeTestWave(flac, QStringLiteral("flacenc"), "pink-noise", g_seconds))
            std::abort();
        for (int i = 0; i < g_fileCount; ++i) {
            const int album = i / 11;
            const bool isFlac = i % 3 == 2;
            const QString folder = made->folder + QStringLiteral("/Intérprete %1/Disco %2").arg(i % 300).arg(album);
            QDir().mkpath(folder);
            const QString path =
                folder + QStringLiteral("/%1 Canción %2.%3").arg(1 + i % 11, 2, 10, QLatin1Char('0')).arg(i).arg(
                             isFlac ? QStringLiteral("flac") : QStringLiteral("mp3"));
            if (!QFile::copy(isFlac ? flac : mp3, path))
                std::abort();
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            const bool withCover = album % 10 == 0;
            const QByteArray name = QFile::encodeName(path);
            if (isFlac) {
                TagLib::FLAC::File file(name.constData());
                setLibraryTags(file.xiphComment(true), i, 300, 11);
                if (withCover) {
                    auto* picture = new TagLib::FLAC::Picture;
                    picture->setMimeType("image/jpeg");
                    picture->setType(TagLib::FLAC::Picture::FrontCover);
                    picture->setData(byteVector(incompressibleBytes(100 * 1024, album)));
                    file.addPicture(picture);
                }
                if (!file.save())
                    std::abort();
            } else {
                TagLib::MPEG::File file(name.constData());
                setLibraryTags(file.ID3v2Tag(true), i, 300, 11);
                if (withCover) {
                    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
                    picture->setMimeType("image/jpeg");
                    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                    picture->setPicture(byteVector(incompressibleBytes(100 * 1024, album)));
                    file.ID3v2Tag()->addFrame(picture);
                }
                if (!file.save(TagLib::MPEG::File::ID3v2))
                    std::abort();
            }
            made->files.append(path);
        }
        return made;
    }();
    return *c;
}

double g_taglibSeconds = 0;
double g_importSeconds = 0;
double g_decodeSeconds = 0;
double g_taglibCpuSeconds = 0;
double g_importCpuSeconds = 0;  // every thread of the process
double g_importMainCpuSeconds = 0;  // the main thread alone
QByteArray g_loadAverage;  // when the fastest import ran

// The tags and the duration of every file, one file after another, as a tag reader alone would do it.
void TagLibAlone(benchmark::State& state)
{
    const Corpus& c = corpus();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuSeconds();
        qsizetype characters = 0;
        for (const QString& path : c.files) {
            TagLib::FileRef file(QFile::encodeName(path).constData());
            if (file.isNull() || !file.tag())
                continue;
            const TagLib::Tag* tag = file.tag();
            characters += tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size() +
                          tag->year() + tag->track();
            if (file.audioProperties())
                characters += file.audioProperties()->lengthInMilliseconds() > 0;
        }
        benchmark::DoNotOptimize(characters);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (g_taglibSeconds == 0 || seconds < g_taglibSeconds) {
            g_taglibSeconds = seconds;
            g_taglibCpuSeconds = processCpuSeconds() - cpuBefore;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["files/s"] = double(g_fileCount) / g_taglibSeconds;
}
BENCHMARK(TagLibAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The loudness measurement alone of every file, on as many threads as the import reads with: the decoding the
// import cannot avoid, so the floor of its time. Seconds, or a negative number when a file was not measured.
double decodingAlone(const Corpus& c)
{
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    QElapsedTimer timer;
    timer.start();
    std::atomic<int> measured{0};
    QtConcurrent::blockingMap(&pool, c.files, [&measured](const QString& path) {
        if (VolumeNormalizer::analyzeLoudnessNow(path))
            ++measured;
    });
    const double seconds = timer.nsecsElapsed() / 1e9;
    return measured == g_fileCount ? seconds : -1;
}

std::vector<double> g_ratios;

// Each round: the measurement alone, then the import.
void ImportAgainstDecodingAlone(benchmark::State& state)
{
    const Corpus& c = corpus();
    UserDefaults::standard().set(ImportStorage::kDefaultsKey, QStringLiteral("reference"));
    for (auto _ : state) {
        const double decodeSeconds = decodingAlone(c);
        if (decodeSeconds < 0) {
            state.SkipWithError("not every file was measured");
            return;
        }
        if (g_decodeSeconds == 0 || decodeSeconds < g_decodeSeconds)
            g_decodeSeconds = decodeSeconds;
        LibraryManager& library = emptyLibrary();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuSeconds();
        const double mainCpuBefore = processCpuSeconds(RUSAGE_THREAD);
        const QList<QUuid> ids = QCoro::waitFor(library.importURLs({QUrl::fromLocalFile(c.folder)}));
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpuSeconds = processCpuSeconds() - cpuBefore;
        const double mainCpuSeconds = processCpuSeconds(RUSAGE_THREAD) - mainCpuBefore;
        const bool allGains = std::all_of(library.tracks().cbegin(), library.tracks().cend(),
                                          [](const Track& t) { return t.replayGain.has_value(); });
        library.waitForSaves();
        if (ids.size() != g_fileCount || library.tracks().size() != g_fileCount || !allGains) {
            state.SkipWithError("not every file was imported with its gain");
            return;
        }
        g_ratios.push_back(seconds / decodeSeconds);
        state.SetIterationTime(seconds);
        if (g_importSeconds == 0 || seconds < g_importSeconds) {
            g_importSeconds = seconds;
            g_importCpuSeconds = cpuSeconds;
            g_importMainCpuSeconds = mainCpuSeconds;
            QFile loadAverage(QStringLiteral("/proc/loadavg"));
            if (loadAverage.open(QIODevice::ReadOnly))
                g_loadAverage = loadAverage.readLine().split(' ').mid(0, 3).join(' ');
        }
    }
    state.counters["files/s"] = double(g_fileCount) / g_importSeconds;
    state.counters["decoding files/s"] = double(g_fileCount) / g_decodeSeconds;
}
BENCHMARK(ImportAgainstDecodingAlone)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    if (const QByteArray files = qgetenv("SONDREL_BENCH_FILES"); !files.isEmpty())
        g_fileCount = std::max(30, files.toInt());
    if (const QByteArray seconds = qgetenv("SONDREL_BENCH_SECONDS"); !seconds.isEmpty())
        g_seconds = std::clamp(seconds.toDouble(), 0.1, 60.0);
    // No lookups leave the machine: every imported file has an album.
    return runImportBenchmarks(argc, argv, [] { corpus(); }, [](const GoalReporter& reporter) {
        if (g_taglibSeconds > 0 && g_importSeconds > 0 && !g_ratios.empty()) {
            const int cores = QThread::idealThreadCount();
            std::printf("\n%d files (%.1f s each, no gain tags) on %d threads: TagLib alone %.0f files/s, import %.0f "
                        "files/s (load average then: %s)\n",
                        g_fileCount, g_seconds, cores, g_fileCount / g_taglibSeconds, g_fileCount / g_importSeconds,
                        g_loadAverage.constData());
            std::printf("CPU per file in the fastest runs, every thread: TagLib alone %.3f ms, import %.3f ms (main thread %.3f ms)\n",
                        1e3 * g_taglibCpuSeconds / g_fileCount, 1e3 * g_importCpuSeconds / g_fileCount,
                        1e3 * g_importMainCpuSeconds / g_fileCount);
            // What the import's CPU time would take with every core to itself, against TagLib alone: the floor of the
            // ratio on an idle machine, whatever share of the cores other work left the import.
            std::printf("import CPU over %d cores / TagLib alone: %.2fx; cores the import had: %.1f\n", cores,
                        g_importCpuSeconds / cores / g_taglibSeconds, g_importCpuSeconds / g_importSeconds);
            if (g_decodeSeconds > 0)
                std::printf("loudness measurement alone on %d threads: %.0f files/s, %.2fx TagLib alone\n", cores,
                            g_fileCount / g_decodeSeconds, g_decodeSeconds / g_taglibSeconds);
            std::printf("import / loudness measurement alone, round by round:");
            for (const double ratio : g_ratios)
                std::printf(" %.2fx", ratio);
            std::printf("\n");
        }
        const std::string why = reporter.whyNot({"ImportAgainstDecodingAlone"});
        printGoal({"import_no_gain_tags_vs_loudness_decoding", kTarget}, measuredIf(why.empty() && !g_ratios.empty(), median(g_ratios)),
                  why);
    });
}
