// Import of 2,000 tagged files in reference mode, against reading the same files' tags with TagLib alone
// (measured in the same run). While importing, a 5 ms timer records the longest gap between its turns,
// which is how long the event loop went without a pass.

#include "library/ImportStorageMode.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/WebServices.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <qcoro/qcorotask.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace sondrel;

namespace {

constexpr int kFileCount = 2000;

TagLib::String text(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }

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
            tag->setTitle(text(QStringLiteral("Canción %1").arg(i)));
            tag->setArtist(text(QStringLiteral("Artista %1").arg(i % 50)));
            tag->setAlbum(text(QStringLiteral("Álbum %1").arg(i % 200)));
            tag->setYear(1960 + i % 60);
            tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
                text(QStringLiteral("REPLAYGAIN_TRACK_GAIN")), TagLib::StringList(text(QStringLiteral("-4.20 dB")))));
            if (!tagged.save())
                std::abort();
            made->files.append(path);
        }
        return made;
    }();
    return *c;
}

double g_importSeconds = 0;
double g_taglibSeconds = 0;
qint64 g_longestGapMs = 0;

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

void ImportReferenceMode(benchmark::State& state)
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

        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.restart());
        });
        QElapsedTimer timer;
        timer.start();
        gap.start();
        ticker.start();
        const QList<QUuid> ids = QCoro::waitFor(library.importURLs({QUrl::fromLocalFile(c.folder)}));
        ticker.stop();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (ids.size() != kFileCount) {
            state.SkipWithError("not every file was imported");
            return;
        }
        g_importSeconds = g_importSeconds == 0 ? seconds : std::min(g_importSeconds, seconds);
        g_longestGapMs = std::max(g_longestGapMs, longest);
    }
    state.counters["files/s"] = benchmark::Counter(double(kFileCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["longest gap ms"] = double(g_longestGapMs);
}
BENCHMARK(ImportReferenceMode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    }
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    UserDefaults::reloadForTesting();
    Log::setSilentForTesting(true);
    // No lookups leave the machine: every imported file has an album, and the services point nowhere.
    WebServices::current().iTunesSearchBase = QStringLiteral("http://127.0.0.1:9");
    benchmark::Initialize(&argc, argv);
    corpus();
    benchmark::RunSpecifiedBenchmarks();
    if (g_importSeconds > 0 && g_taglibSeconds > 0) {
        const double importRate = kFileCount / g_importSeconds;
        const double taglibRate = kFileCount / g_taglibSeconds;
        std::printf("\nImport: %.0f files/s; TagLib alone: %.0f files/s; ratio %.2f (target >= 0.70)\n", importRate,
                    taglibRate, importRate / taglibRate);
        std::printf("Longest gap between event-loop passes while importing: %lld ms (target <= 100)\n",
                    static_cast<long long>(g_longestGapMs));
    }
    LibraryManager::resetForTesting();
    return 0;
}
