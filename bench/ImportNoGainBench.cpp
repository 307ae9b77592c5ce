// Import of a generated library of short MP3 and FLAC files that carry no replay-gain tags (so every file's
// loudness is measured), through the application's import path in reference mode, against reading the same
// files' tags with TagLib alone on one thread, measured in the same run. Two files in three are MP3, one in ten
// carries a 100 KB cover. Each import starts from an empty library and is timed until it returns with every
// track in the library, gain included.

#include "library/ImportStorageMode.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/WebServices.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <qcoro/qcorotask.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/xiphcomment.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace sondrel;

namespace {

int g_fileCount = 3000;
double g_seconds = 1;  // length of each file
constexpr double kTarget = 2;

TagLib::String text(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }

bool encode(const QString& path, const char* encoder, const char* wave)
{
    const int perBuffer = 1024;
    const QString description = QStringLiteral("audiotestsrc wave=%1 volume=0.3 samplesperbuffer=%2 num-buffers=%3 ! "
                                               "audio/x-raw,format=S16LE,rate=44100,channels=2 ! %4 ! filesink "
                                               "location=\"%5\"")
                                    .arg(QLatin1String(wave))
                                    .arg(perBuffer)
                                    .arg(int(g_seconds * 44100 / perBuffer) + 1)
                                    .arg(QLatin1String(encoder), path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline || error) {
        g_clear_error(&error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// 100 KB that do not compress, different for each seed.
TagLib::ByteVector cover(int seed)
{
    TagLib::ByteVector bytes(100 * 1024, 0);
    quint32 x = 2463534242u + quint32(seed);
    for (unsigned i = 0; i < bytes.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

void setCommon(TagLib::Tag* tag, int i)
{
    tag->setTitle(text(QStringLiteral("Canción %1").arg(i)));
    tag->setArtist(text(QStringLiteral("Intérprete %1").arg(i % 300)));
    tag->setAlbum(text(QStringLiteral("Disco %1").arg(i / 11)));
    tag->setYear(unsigned(1960 + i % 60));
    tag->setTrack(unsigned(1 + i % 11));
    tag->setGenre(text(QStringLiteral("Rock")));
}

struct Corpus {
    QTemporaryDir root;
    QString folder;
    QStringList files;
};

const Corpus& corpus()
{
    static Corpus* c = [] {
        auto* made = new Corpus;
        made->folder = made->root.filePath(QStringLiteral("music"));
        const QString mp3 = made->root.filePath(QStringLiteral("template.mp3"));
        const QString flac = made->root.filePath(QStringLiteral("template.flac"));
        if (!encode(mp3, "lamemp3enc target=bitrate bitrate=192 cbr=true", "pink-noise") ||
            !encode(flac, "flacenc", "pink-noise"))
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
                setCommon(file.xiphComment(true), i);
                if (withCover) {
                    auto* picture = new TagLib::FLAC::Picture;
                    picture->setMimeType("image/jpeg");
                    picture->setType(TagLib::FLAC::Picture::FrontCover);
                    picture->setData(cover(album));
                    file.addPicture(picture);
                }
                if (!file.save())
                    std::abort();
            } else {
                TagLib::MPEG::File file(name.constData());
                setCommon(file.ID3v2Tag(true), i);
                if (withCover) {
                    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
                    picture->setMimeType("image/jpeg");
                    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
                    picture->setPicture(cover(album));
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
double g_taglibCpuSeconds = 0;
double g_importCpuSeconds = 0;  // every thread of the process

double g_importMainCpuSeconds = 0;  // the main thread alone

double processCpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
        g_taglibSeconds = g_taglibSeconds == 0 ? seconds : std::min(g_taglibSeconds, seconds);
        g_taglibCpuSeconds = processCpuSeconds() - cpuBefore;
        state.SetIterationTime(seconds);
    }
    state.counters["files/s"] = double(g_fileCount) / g_taglibSeconds;
}
BENCHMARK(TagLibAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void ImportWithoutGainTags(benchmark::State& state)
{
    const Corpus& c = corpus();
    UserDefaults::standard().set(ImportStorage::kDefaultsKey, QStringLiteral("reference"));
    for (auto _ : state) {
        state.PauseTiming();
        LibraryManager::resetForTesting();
        QFile::remove(appSupportPath(LibraryManager::tracksFileName));
        QFile::remove(appSupportPath(LibraryManager::playlistsFileName));
        LibraryManager& library = LibraryManager::shared();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuSeconds();
        const double mainCpuBefore = processCpuSeconds(RUSAGE_THREAD);
        const QList<QUuid> ids = QCoro::waitFor(library.importURLs({QUrl::fromLocalFile(c.folder)}));
        const double seconds = timer.nsecsElapsed() / 1e9;
        g_importCpuSeconds = processCpuSeconds() - cpuBefore;
        g_importMainCpuSeconds = processCpuSeconds(RUSAGE_THREAD) - mainCpuBefore;
        const bool allGains = std::all_of(library.tracks().cbegin(), library.tracks().cend(),
                                          [](const Track& t) { return t.replayGain.has_value(); });
        library.waitForSaves();
        if (ids.size() != g_fileCount || library.tracks().size() != g_fileCount || !allGains) {
            state.SkipWithError("not every file was imported with its gain");
            return;
        }
        state.SetIterationTime(seconds);
        g_importSeconds = g_importSeconds == 0 ? seconds : std::min(g_importSeconds, seconds);
    }
    state.counters["files/s"] = double(g_fileCount) / g_importSeconds;
}
BENCHMARK(ImportWithoutGainTags)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    }
    if (const QByteArray files = qgetenv("SONDREL_BENCH_FILES"); !files.isEmpty())
        g_fileCount = std::max(30, files.toInt());
    if (const QByteArray seconds = qgetenv("SONDREL_BENCH_SECONDS"); !seconds.isEmpty())
        g_seconds = std::clamp(seconds.toDouble(), 0.1, 60.0);
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    UserDefaults::reloadForTesting();
    Log::setSilentForTesting(true);
    // No lookups leave the machine: every imported file has an album, and the services point nowhere.
    WebServices::current().iTunesSearchBase = QStringLiteral("http://127.0.0.1:9");
    benchmark::Initialize(&argc, argv);
    corpus();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_taglibSeconds > 0 && g_importSeconds > 0) {
        std::printf("\n%d files (%.1f s each, no gain tags) on %d threads: TagLib alone %.0f files/s, import %.0f "
                    "files/s\n",
                    g_fileCount, g_seconds, QThread::idealThreadCount(), g_fileCount / g_taglibSeconds,
                    g_fileCount / g_importSeconds);
        std::printf("CPU per file, every thread: TagLib alone %.3f ms, import %.3f ms (main thread %.3f ms)\n",
                    1e3 * g_taglibCpuSeconds / g_fileCount, 1e3 * g_importCpuSeconds / g_fileCount,
                    1e3 * g_importMainCpuSeconds / g_fileCount);
        std::printf("goal import_no_gain_tags_vs_taglib_read: %.2fx (target <= %.0fx)\n",
                    g_importSeconds / g_taglibSeconds, kTarget);
    }
    LibraryManager::resetForTesting();
    return 0;
}
