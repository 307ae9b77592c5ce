// Import of 2,000 tagged files with embedded artwork in reference mode: into an empty library and into one of
// 10,000 tracks with 100 KB of artwork each (both measured in the same run), plus reading the same files' tags
// with TagLib alone. While importing, a 5 ms timer records the longest gap between its turns (how long the
// event loop went without a pass); it runs until the import's last effect, the write of the library files.
// The import's rate is taken until it returns with its tracks in the library; the write of the library files
// runs after that on a worker (its end is reported too).

#include "BenchAudio.h"
#include "BenchTiming.h"

#include "library/ImportStorageMode.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "support/EventLoopGap.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <qcoro/qcorotask.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/tag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace sondrel;
using namespace sondrel::bench;

namespace {

constexpr int kFileCount = 2000;

// Half a second of a quiet 8 kHz mono tone as 16-bit WAV.
QByteArray toneWav()
{
    const int rate = 8000;
    const int samples = rate / 2;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16((i % 40 < 20 ? 1 : -1) * 3000);
        pcm[2 * i] = char(v & 0xFF);
        pcm[2 * i + 1] = char((v >> 8) & 0xFF);
    }
    const auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xFF));
        return out;
    };
    return "RIFF" + le(36 + pcm.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) +
           le(2, 2) + le(16, 2) + "data" + le(pcm.size(), 4) + pcm;
}

const Corpus& corpus()
{
    static Corpus* c = [] {
        auto* made = new Corpus;
        made->folder = made->root.filePath(QStringLiteral("music"));
        const QByteArray wav = toneWav();
        for (int i = 0; i < kFileCount; ++i) {
            const QString folder = made->folder + QStringLiteral("/artist%1/album%2").arg(i % 50).arg(i % 200);
            QDir().mkpath(folder);
            const QString path = folder + QStringLiteral("/%1 song.wav").arg(i, 4, 10, QLatin1Char('0'));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
                std::abort();
            file.close();
            TagLib::RIFF::WAV::File tagged(QFile::encodeName(path).constData());
            TagLib::ID3v2::Tag* tag = tagged.ID3v2Tag();
            setLibraryTags(tag, i, 50, 10);
            tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
                tagText(QStringLiteral("REPLAYGAIN_TRACK_GAIN")),
                TagLib::StringList(tagText(QStringLiteral("-4.20 dB")))));
            auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
            picture->setMimeType("image/jpeg");
            picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            picture->setPicture(byteVector(incompressibleBytes(100 * 1024, i)));
            tag->addFrame(picture);
            if (!tagged.save())
                std::abort();
            made->files.append(path);
        }
        return made;
    }();
    return *c;
}

double g_emptySeconds = 0;  // until the import returned, fastest run
double g_emptySavedSeconds = 0;  // until its save ended, fastest run
double g_lastReturnSeconds = 0;  // the last import's time until it returned, before its save ended
qint64 g_emptyLongestGapMs = 0;
double g_populatedSeconds = 0;
double g_populatedSavedSeconds = 0;
double g_taglibSeconds = 0;
qint64 g_longestGapMs = 0;

// 10,000 library tracks, each referencing a small file of its own and carrying 100 KB of artwork: written once
// as the library files that the populated runs load.
void writePopulatedLibrary(const QString& folder)
{
    QDir().mkpath(folder);
    QList<Track> tracks;
    tracks.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        const QString path = folder + QStringLiteral("/%1.mp3").arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.close();
        Track t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Pista %1").arg(i);
        t.artist = QStringLiteral("Intérprete %1").arg(i % 700);
        t.album = QStringLiteral("Disco %1").arg(i % 900);
        t.duration = 180 + i % 120;
        t.bookmarkData = Bookmark::make(path);
        t.artworkData = incompressibleBytes(100 * 1024, 100000 + i);
        t.dateAdded = Date{700000000.0 + i};
        tracks.append(std::move(t));
    }
    LibraryManager::resetForTesting();
    LibraryManager& library = LibraryManager::shared();
    library.setTracks(std::move(tracks));
    library.save();
    library.waitForSaves();
    LibraryManager::resetForTesting();
}

void TagLibAlone(benchmark::State& state)
{
    const Corpus& c = corpus();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qsizetype characters = 0;
        for (const QString& path : c.files) {
            TagLib::FileRef file(QFile::encodeName(path).constData());
            if (file.isNull() || !file.tag())
                continue;
            characters += file.tag()->title().size() + file.tag()->artist().size() + file.tag()->album().size();
            if (file.audioProperties())
                characters += file.audioProperties()->lengthInMilliseconds() > 0;
        }
        benchmark::DoNotOptimize(characters);
        const double seconds = timer.nsecsElapsed() / 1e9;
        g_taglibSeconds = g_taglibSeconds == 0 ? seconds : std::min(g_taglibSeconds, seconds);
    }
    state.counters["files/s"] = benchmark::Counter(double(kFileCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(TagLibAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One import of the whole corpus into the library the files hold now (none: empty), timed with its gap timer
// until its save has ended. False when not every file was imported.
bool importOnce(double& seconds, qint64& longestMs)
{
    const Corpus& c = corpus();
    LibraryManager& library = LibraryManager::shared();  // loaded before timing
    QList<QUuid> ids;
    longestMs = test::longestGapWhile([&] {
        QElapsedTimer timer;
        timer.start();
        ids = QCoro::waitFor(library.importURLs({QUrl::fromLocalFile(c.folder)}));
        g_lastReturnSeconds = timer.nsecsElapsed() / 1e9;
        while (library.isSaving())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);  // the gap timer wakes it
        QCoreApplication::processEvents();
        seconds = timer.nsecsElapsed() / 1e9;
    });
    return ids.size() == kFileCount;
}

// One timed import as a benchmark iteration: keeps the fastest time until the import returned in `best`, the
// fastest until its save ended in `bestSaved` and the longest gap in `longestMs`.
bool timedImport(benchmark::State& state, double& best, double& bestSaved, qint64* longestMs)
{
    double seconds = 0;
    qint64 longest = 0;
    if (!importOnce(seconds, longest)) {
        state.SkipWithError("not every file was imported");
        return false;
    }
    state.SetIterationTime(seconds);
    best = best == 0 ? g_lastReturnSeconds : std::min(best, g_lastReturnSeconds);
    bestSaved = bestSaved == 0 ? seconds : std::min(bestSaved, seconds);
    if (longestMs)
        *longestMs = std::max(*longestMs, longest);
    return true;
}

void ImportIntoEmpty(benchmark::State& state)
{
    UserDefaults::standard().set(ImportStorage::kDefaultsKey, QStringLiteral("reference"));
    for (auto _ : state) {
        state.PauseTiming();
        emptyLibrary();
        state.ResumeTiming();
        if (!timedImport(state, g_emptySeconds, g_emptySavedSeconds, &g_emptyLongestGapMs))
            return;
    }
    state.counters["files/s"] = double(kFileCount) / g_emptySeconds;
}
BENCHMARK(ImportIntoEmpty)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void ImportIntoPopulated(benchmark::State& state)
{
    UserDefaults::standard().set(ImportStorage::kDefaultsKey, QStringLiteral("reference"));
    const QString populated = appSupportPath(QStringLiteral("populated.json"));
    const QString referenced = appSupportFolder() + QStringLiteral("/referenced");  // removed with the home folder
    for (auto _ : state) {
        state.PauseTiming();
        LibraryManager::resetForTesting();
        if (!QFile::exists(populated)) {
            writePopulatedLibrary(referenced);
            QFile::rename(appSupportPath(LibraryManager::tracksFileName), populated);
        }
        QFile::remove(appSupportPath(LibraryManager::tracksFileName));
        QFile::remove(appSupportPath(LibraryManager::playlistsFileName));
        QFile::copy(populated, appSupportPath(LibraryManager::tracksFileName));
        // The copy's 1.4 GB go to the disk now, not while the import is timed.
        ::sync();
        LibraryManager::shared();
        state.ResumeTiming();
        if (!timedImport(state, g_populatedSeconds, g_populatedSavedSeconds, &g_longestGapMs))
            return;
        state.counters["returned after s"] = g_lastReturnSeconds;
    }
    state.counters["files/s"] = double(kFileCount) / g_populatedSeconds;
    state.counters["longest gap ms"] = double(g_longestGapMs);
}
BENCHMARK(ImportIntoPopulated)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    // No lookups leave the machine: every imported file has an album.
    return runImportBenchmarks(argc, argv, [] { corpus(); }, [](const GoalReporter& reporter) {
        if (g_taglibSeconds > 0)
            std::printf("\nTagLib alone: %.0f files/s\n", kFileCount / g_taglibSeconds);
        if (g_emptySeconds > 0 && g_populatedSeconds > 0) {
            const double emptyRate = kFileCount / g_emptySeconds;
            const double populatedRate = kFileCount / g_populatedSeconds;
            std::printf("Import into an empty library: %.0f files/s (longest gap %lld ms, save ended after %.2f s); into "
                        "10,000 tracks: %.0f files/s (save of the 1.4 GB library ended after %.2f s)\n",
                        emptyRate, static_cast<long long>(g_emptyLongestGapMs), g_emptySavedSeconds, populatedRate,
                        g_populatedSavedSeconds);
            std::printf("Longest gap between event-loop passes while importing into 10,000 tracks, save included: %lld ms\n",
                        static_cast<long long>(g_longestGapMs));
        }
        const std::string why = reporter.whyNot({"ImportIntoEmpty", "ImportIntoPopulated"});
        const bool measured = why.empty() && g_emptySeconds > 0 && g_populatedSeconds > 0;
        printGoal({"import_empty_rate_vs_populated_rate", 2}, measuredIf(measured, g_populatedSeconds / g_emptySeconds), why);
        printGoal({"import_longest_block_vs_100ms", 1}, measuredIf(measured, double(g_longestGapMs) / 100.0), why);
    });
}
