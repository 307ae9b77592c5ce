#pragma once

// Generated music for the benchmarks: encoded test waves, tags and covers, and a quiet application home for
// benchmarks that import them.

#include "support/EncodedAudio.h"

#include "BenchFolders.h"
#include "GoalReporter.h"

#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/WebServices.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sondrel::bench {

// `seconds` of a GStreamer test wave ("pink-noise" sounds like music, "sine" is cheap to decode) at 30 % volume,
// 44.1 kHz stereo 16-bit, through `encoder` (a launch-line fragment: "flacenc", "lamemp3enc …") into `path`.
inline bool encodeTestWave(const QString& path, const QString& encoder, const char* wave, double seconds)
{
    const int perBuffer = 1024;
    return test::runLaunchLine(QStringLiteral("audiotestsrc wave=%1 volume=0.3 samplesperbuffer=%2 num-buffers=%3 ! "
                                              "audio/x-raw,format=S16LE,rate=44100,channels=2 ! %4 ! filesink "
                                              "location=\"%5\"")
                                   .arg(QLatin1String(wave))
                                   .arg(perBuffer)
                                   .arg(int(seconds * 44100 / perBuffer) + 1)
                                   .arg(encoder, path),
                               0);
}

inline TagLib::String tagText(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }

// `size` bytes that do not compress (a cover or artwork that stays as big in a file or in Base64), different for
// each seed.
inline QByteArray incompressibleBytes(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

inline TagLib::ByteVector byteVector(const QByteArray& bytes)
{
    return TagLib::ByteVector(bytes.constData(), unsigned(bytes.size()));
}

// The tags of the i-th file of a generated library of `artists` performers and albums of `albumSize` files.
inline void setLibraryTags(TagLib::Tag* tag, int i, int artists, int albumSize)
{
    tag->setTitle(tagText(QStringLiteral("Canción %1").arg(i)));
    tag->setArtist(tagText(QStringLiteral("Intérprete %1").arg(i % artists)));
    tag->setAlbum(tagText(QStringLiteral("Disco %1").arg(i / albumSize)));
    tag->setYear(unsigned(1960 + i % 60));
    tag->setTrack(unsigned(1 + i % albumSize));
    tag->setGenre(tagText(QStringLiteral("Rock")));
}

// Files generated under a temporary folder, removed with it.
struct Corpus {
    QTemporaryDir root;
    QString folder;  // what is imported
    QStringList files;
};

// The application's folders (XDG data, config and runtime) in a temporary home for the life of the object, the
// settings reloaded from there, the console silent and the web services pointing nowhere: nothing leaves the
// machine or the home.
class QuietHome {
public:
    QuietHome()
    {
        useFolders(m_home.path());
    }
    // Once the application object exists.
    void quietServices()
    {
        UserDefaults::reloadForTesting();
        Log::setSilentForTesting(true);
        WebServices::current().iTunesSearchBase = QStringLiteral("http://127.0.0.1:9");
    }

private:
    QTemporaryDir m_home;
};

// The application's library made anew from no library files, loaded: an import into it starts from empty.
inline LibraryManager& emptyLibrary()
{
    LibraryManager::resetForTesting();
    QFile::remove(appSupportPath(LibraryManager::tracksFileName));
    QFile::remove(appSupportPath(LibraryManager::playlistsFileName));
    return LibraryManager::shared();
}

// The import benchmarks' main: a quiet home, GStreamer and the application (no look-ups leave the machine: the
// services point nowhere), then `prepare` (the files to import), the benchmarks and `report` (the goal lines,
// given the benchmarks' reporter). Fails when a goal was not measured.
template <typename Prepare, typename Report>
int runImportBenchmarks(int argc, char** argv, Prepare prepare, Report report)
{
    QuietHome home;
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    home.quietServices();
    benchmark::Initialize(&argc, argv);
    prepare();
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    report(reporter);
    LibraryManager::resetForTesting();
    return exitStatus();
}

}  // namespace sondrel::bench
