/*
 * Runs imports on real files while the process-wide pieces they depend on (the library, the
 * artwork fetcher, the web service addresses and the log sink) are reset around each test. A test
 * makes its input with audio(), tagged() or folder(), passes the paths to import(), which blocks
 * until the import is done, and then looks at the library through track() and titles(). The
 * storage mode is a stored setting, so setCopyMode() belongs before the import. Derived fixtures
 * that override SetUp or TearDown need to call these ones.
 */
#pragma once

// Shared set-up of the import tests: a fresh library in isolated folders, the web lookups pointed at a
// local server, console lines captured, and small audio files made from templates built once per run.

#include "app/LibraryServices.h"
#include "artwork/ArtworkFetcher.h"
#include "library/ImportStorageMode.h"
#include "library/LibraryManager.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/WebServices.h"
#include "support/AudioFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace sondrel::test {

class ImportFixture : public IsolatedTest {
protected:
    // googletest calls this once for each suite built on the fixture, including derived ones. The
    // folder is made first because templatePath() dereferences it.
    static void SetUpTestSuite()
    {
        templates = new QTemporaryDir();
        ASSERT_TRUE(writeSineWav(templatePath("wav"), 8000, 0, 8000, 440.0));
        ASSERT_TRUE(encodeTone(templatePath("mp3"), 1.0));
        ASSERT_TRUE(encodeTone(templatePath("flac"), 1.0));
    }
    static void TearDownTestSuite()
    {
        delete templates;
        // Suites run one after another, so the single static pointer is free for the next one to
        // fill.
        templates = nullptr;
    }
    static QString templatePath(const char* kind) { return templates->filePath(QStringLiteral("tone.") + QLatin1String(kind)); }

    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The server has to be listening before its base address is handed to the services below.
        ASSERT_TRUE(server.start());
        WebServices::resetForTesting();
        WebServices::current().iTunesSearchBase = server.baseAddress();
        WebServices::current().musicBrainzBase = server.baseAddress();
        WebServices::current().coverArtArchiveBase = server.baseAddress();
        WebServices::current().requestTimeoutSeconds = 5;
        // The default answer, whichever service is asked, is a search without results, so a lookup
        // finds nothing unless the test sets a handler of its own.
        server.setHandler([](const LocalHttpServer::Request&) {
            return LocalHttpServer::Response::json(R"({"resultCount":0,"results":[]})");
        });
        ArtworkFetcher::resetForTesting();
        LibraryManager::resetForTesting();
        // The library completes albums through the web lookup as the application wires it.
        installLibraryServices();
        Log::setSinkForTesting([this](const QString& line) { console.append(line); });
    }
    void TearDown() override
    {
        // The sink captures this fixture, so it goes first: a line logged later would reach a
        // destroyed object.
        Log::setSinkForTesting({});
        LibraryManager::resetForTesting();
        ArtworkFetcher::resetForTesting();
        WebServices::resetForTesting();
        IsolatedTest::TearDown();
    }

    LibraryManager& library() { return LibraryManager::shared(); }
    void setCopyMode(bool copy)
    {
        UserDefaults::standard().set(ImportStorage::kDefaultsKey, copy ? QStringLiteral("copy") : QStringLiteral("reference"));
    }

    // A file made from a template ("wav", "mp3" or "flac"), parent folders included.
    QString audio(const QString& relativePath, const char* kind = "wav")
    {
        const QString path = tempPath(QStringLiteral("in/") + relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy does not overwrite, so a file left from an earlier call with the same path
        // has to go first. A failure is only an EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(templatePath(kind), path)) << relativePath.toStdString();
        return path;
    }
    // An MP3 with ID3 title, artist and (when given) album and year.
    QString tagged(const QString& relativePath, const QString& title, const QString& artist, const QString& album = {},
                   const QString& year = {}, const QString& trackGain = {})
    {
        const QString path = audio(relativePath, "mp3");
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        // Passing true creates the tag when the template has none, so the pointer can be used
        // unchecked.
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        // Names the encoding because TagLib would otherwise read the bytes as Latin-1 and garble
        // accented titles.
        const auto text = [](const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); };
        tag->setTitle(text(title));
        tag->setArtist(text(artist));
        if (!album.isEmpty())
            tag->setAlbum(text(album));
        // Text that is not a number turns into 0 here.
        if (!year.isEmpty())
            tag->setYear(year.toUInt());
        // The tag takes ownership of the frame, so it is not deleted here.
        if (!trackGain.isEmpty())
            tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(text(QStringLiteral("REPLAYGAIN_TRACK_GAIN")),
                                                                         TagLib::StringList(text(trackGain))));
        EXPECT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
        return path;
    }
    QString folder(const QString& relativePath)
    {
        const QString path = tempPath(QStringLiteral("in/") + relativePath);
        QDir().mkpath(path);
        return path;
    }

    static QList<QUrl> urls(const QStringList& paths)
    {
        QList<QUrl> out;
        for (const QString& path : paths)
            out.append(QUrl::fromLocalFile(path));
        return out;
    }
    QList<QUuid> import(const QStringList& paths, std::optional<QUuid> playlist = std::nullopt,
                        std::optional<qint64> rating = std::nullopt)
    {
        // waitFor() runs an event loop until the coroutine ends, so signals and replies from the
        // local server are handled meanwhile, and slots connected by the test may run before this
        // returns.
        return QCoro::waitFor(library().importURLs(urls(paths), playlist, rating));
    }
    const Track* track(const QUuid& id)
    {
        // Gives null for an unknown id. Otherwise the pointer leads into the library's own list,
        // so it should not be kept across a change to the tracks.
        const qsizetype index = library().indexOfTrack(id);
        return index < 0 ? nullptr : &library().tracks()[index];
    }
    QStringList titles()
    {
        QStringList out;
        for (const Track& t : library().tracks())
            out.append(t.title);
        return out;
    }
    // Matches a whole line, not a part of one.
    bool consoleHas(const QString& line) const { return console.contains(line); }
    // Where files copied by an import are kept; a track's localPath is relative to this folder.
    QString storageFolder() const { return dataHome() + QStringLiteral("/Sondrel/Music"); }

    inline static QTemporaryDir* templates = nullptr;
    LocalHttpServer server;
    QStringList console;
};

}  // namespace sondrel::test
