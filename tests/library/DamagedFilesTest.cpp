// Library files under damage: nesting that would exhaust a recursive reader, and records that cannot be read
// among good ones.

#include "LibraryFixture.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include "support/PermissionsEnforced.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <sys/stat.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// nested(3) gives "[[[]]]": well-formed JSON, so depth is the one thing that can trouble a reader.
// At a million levels it is two million bytes.
QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// Carries the parent test's data folder to the child process. A non-empty value also decides
// whether the child test is registered.
const char* const kRepairChildVariable = "SONDREL_REPAIR_CHILD_DATA";

class DamagedFiles : public LibraryTest {
protected:
    // Gives bare names, not paths, ready for readLibraryFile() and libraryFile(). QDir::Files
    // leaves out folders, so a folder that was moved aside does not show up here.
    QStringList aside(const QString& name) const
    {
        return QDir(dataHome() + QStringLiteral("/Sondrel")).entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files);
    }
    // Loads the store, returning what it said on the console.
    std::string loadCapturingConsole()
    {
        // To catch the load's messages this has to be the test's first use of store(): a library
        // loaded earlier has already spoken. The sink holds a reference to the local list, so it
        // is taken out before returning.
        QStringList lines;
        Log::setSinkForTesting([&](const QString& line) { lines << line; });
        store();
        Log::setSinkForTesting({});
        return lines.join(QLatin1Char('\n')).toStdString();
    }
    // A tracks file of `count` tracks, one of them (the 38th) unreadable; `kept` receives the others.
    QByteArray tracksWithOneBad(int count, QList<Track>& kept)
    {
        // The array is joined by hand from single records, so one can be spoiled without touching
        // its neighbours. Index 37 is the 38th record: a count of 100 leaves 99 in `kept`, in file
        // order, while a count below 38 would spoil none.
        QByteArray content = "[";
        for (int i = 0; i < count; ++i) {
            Track track = makeTrack(QStringLiteral("Canción %1").arg(i));
            QByteArray record = *encodeTrack(track);
            // The number keeps the JSON well-formed, so the damage stays inside this record.
            // Should the encoder ever write the title differently, the replacement would match
            // nothing, the record would load, and the comparison with `kept` would fail.
            if (i == 37)
                record.replace(QByteArray("\"title\":\"Canción 37\""), QByteArray("\"title\":37"));  // a wrong-typed field
            else
                kept.append(track);
            content += (i ? "," : "") + record;
        }
        return content + "]";
    }
    static SmartPlaylist smartList(const QString& name)
    {
        SmartPlaylist list;
        list.id = QUuid::createUuid();
        list.name = name;
        list.rules = {SmartRule{QUuid::createUuid(), RuleType::artist, QStringLiteral("Soda"), false, {}}};
        list.symbolName = QStringLiteral("music.note");
        list.colorHex = QStringLiteral("#123456");
        return list;
    }
};

}  // namespace

// Nesting this deep costs the whole file, unlike a bad field: in the second round the good record
// "Buena" sits before the deep one and the lists are still expected empty. Getting past the load
// at all shows that the reader did not run out of stack.
TEST_F(DamagedFiles, FilesNestedAMillionDeepAreMovedAsideAndTheLoadGoesOn)
{
    // Marks the default smart lists as already seeded; otherwise they could fill the list that is
    // expected empty below.
    UserDefaults::standard().set(LibraryManager::defaultSmartPlaylistsSeededKey, true);
    const QByteArray deep = nested(1'000'000);
    // The same depth inside one record of an otherwise good file.
    const QByteArray deepRecord = "[" + *encodeTrack(makeTrack(QStringLiteral("Buena"))) + "," + deep + "]";
    const QString names[] = {LibraryManager::tracksFileName, LibraryManager::playlistsFileName,
                             LibraryManager::smartPlaylistsFileName};
    for (const QByteArray& content : {deep, deepRecord}) {
        // Drops the library loaded in the previous round, so that store() below reads the files
        // written now.
        LibraryManager::resetForTesting();
        for (const QString& name : names)
            ASSERT_TRUE(writeLibraryFile(name, content));

        LibraryManager& library = store();
        EXPECT_TRUE(library.tracks().isEmpty());
        EXPECT_TRUE(library.playlists().isEmpty());
        EXPECT_TRUE(library.smartPlaylists().isEmpty());
        for (const QString& name : names) {
            const QStringList kept = aside(name);
            ASSERT_EQ(kept.size(), 1) << name.toStdString();
            EXPECT_EQ(readLibraryFile(kept[0]), content);
            // Cleared so that the next round again finds exactly one file aside for this name.
            QFile::remove(libraryFile(kept[0]));
        }
    }
}

// Follows one damaged record through the whole repair: what loads, what is kept aside, what is
// written back, what is told, and that a second load has nothing left to repair.
TEST_F(DamagedFiles, OneBadTrackAmongAHundredLeavesNinetyNineAndTheOriginalAside)
{
    QList<Track> tracks;
    const QByteArray content = tracksWithOneBad(100, tracks);
    ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, content));

    // The load happens here, under the sink; store() on the next line gives the library that is
    // already loaded.
    const std::string console = loadCapturingConsole();
    LibraryManager& library = store();
    EXPECT_EQ(library.tracks(), tracks);

    // The original, unchanged, under another name; the file now holds the 99.
    const QStringList kept = aside(LibraryManager::tracksFileName);
    ASSERT_EQ(kept.size(), 1);
    // The suffix is eight digits, a hyphen and six digits, with nothing after it. The anchors
    // would catch an added counter or extension.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tracks\\.json\\.unreadable-\\d{8}-\\d{6}$")).match(kept[0]).hasMatch());
    EXPECT_EQ(readLibraryFile(kept[0]), content);
    // The test never calls save(), so the 99 tracks on disk were written by the load itself.
    EXPECT_EQ(decodeTrackList(readLibraryFile(LibraryManager::tracksFileName)), tracks);

    // Told once: one console line and one entry for the window's alert.
    ASSERT_EQ(library.damagedFiles().size(), 1);
    const LibraryManager::DamagedFile& damaged = library.damagedFiles()[0];
    EXPECT_EQ(damaged.fileName, LibraryManager::tracksFileName);
    EXPECT_EQ(damaged.droppedCount, 1);
    EXPECT_EQ(damaged.movedAsidePath, libraryFile(kept[0]));
    EXPECT_EQ(damaged.message(), QStringLiteral("No se pudo leer 1 canción de la biblioteca. El archivo original se guardó como ")
                                     + kept[0] + QStringLiteral("."));
    // Compares the entire console text, so a second line of any kind during this load would fail
    // the test.
    EXPECT_EQ(console, "⚠️ " + damaged.message().toStdString());

    // The next launch finds nothing wrong.
    EXPECT_EQ(reloaded().tracks(), tracks);
    EXPECT_TRUE(LibraryManager::shared().damagedFiles().isEmpty());
    EXPECT_EQ(aside(LibraryManager::tracksFileName).size(), 1);
}

// Damages two files in one load, to check that each gets its own file aside, its own entry and its
// own wording, plural for two playlists and singular for one smart list.
TEST_F(DamagedFiles, BadPlaylistsAndSmartPlaylistsAreLeftOutTheRestLoad)
{
    UserDefaults::standard().set(LibraryManager::defaultSmartPlaylistsSeededKey, true);
    const Playlist good = makePlaylist(QStringLiteral("Buena"));
    QByteArray playlists = *encodePlaylistList({good, makePlaylist(QStringLiteral("Mala")), makePlaylist(QStringLiteral("Peor"))});
    playlists.replace("\"name\":\"Mala\"", "\"name\":7");
    // The closing "}]" ties the match to the end of the list, so only the last playlist, "Peor",
    // gets the null. "Buena" and "Mala" also hold sortByTitle false, but a comma follows their
    // brace.
    playlists.replace("\"sortByTitle\":false}]", "\"sortByTitle\":null}]");
    ASSERT_TRUE(writeLibraryFile(LibraryManager::playlistsFileName, playlists));
    const SmartPlaylist smart = smartList(QStringLiteral("Soda"));
    QByteArray smartFile = *encodeSmartPlaylists({smartList(QStringLiteral("Rota")), smart});
    // Turns the name from a string into an array holding that string: still valid JSON, but the
    // wrong type for the field.
    smartFile.replace("\"Rota\"", "[\"Rota\"]");
    ASSERT_TRUE(writeLibraryFile(LibraryManager::smartPlaylistsFileName, smartFile));

    LibraryManager& library = store();
    EXPECT_EQ(library.playlists(), QList<Playlist>{good});
    ASSERT_EQ(library.smartPlaylists().size(), 1);
    EXPECT_EQ(library.smartPlaylists()[0].name, QStringLiteral("Soda"));
    EXPECT_EQ(decodePlaylistList(readLibraryFile(LibraryManager::playlistsFileName)), QList<Playlist>{good});
    EXPECT_EQ(decodeSmartPlaylists(readLibraryFile(LibraryManager::smartPlaylistsFileName))->size(), 1);

    // Entries come in load order, playlists before smart lists, and the checks below index them
    // that way. The tracks file, which this test does not write, adds no entry.
    ASSERT_EQ(library.damagedFiles().size(), 2);
    const QString playlistsAside = aside(LibraryManager::playlistsFileName).value(0);
    const QString smartAside = aside(LibraryManager::smartPlaylistsFileName).value(0);
    EXPECT_EQ(readLibraryFile(playlistsAside), playlists);
    EXPECT_EQ(readLibraryFile(smartAside), smartFile);
    EXPECT_EQ(library.damagedFiles()[0].message(),
              QStringLiteral("No se pudieron leer 2 listas de reproducción. El archivo original se guardó como %1.").arg(playlistsAside));
    EXPECT_EQ(library.damagedFiles()[1].message(),
              QStringLiteral("No se pudo leer 1 lista inteligente. El archivo original se guardó como %1.").arg(smartAside));
}

// When no record survives, the file counts as having no library in it, and the tracks under the
// old settings key are used instead. That key is then removed, while the damaged file is still
// kept aside and told.
TEST_F(DamagedFiles, AFileWithoutOneReadableRecordFallsBackToTheLegacyData)
{
    const Track legacy = makeTrack(QStringLiteral("Vieja"));
    UserDefaults::standard().set(LibraryManager::tracksKey, *encodeTrackList({legacy}));
    // Three well-formed JSON values, none of them a track: an object with a numeric id, an empty
    // array and a string. Hence the dropped count of 3.
    const QByteArray content = "[{\"id\":1},[],\"texto\"]";
    ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, content));

    LibraryManager& library = store();
    EXPECT_EQ(library.tracks(), QList<Track>{legacy});
    EXPECT_FALSE(UserDefaults::standard().contains(LibraryManager::tracksKey));
    EXPECT_EQ(readLibraryFile(aside(LibraryManager::tracksFileName).value(0)), content);
    ASSERT_EQ(library.damagedFiles().size(), 1);
    EXPECT_EQ(library.damagedFiles()[0].droppedCount, 3);
}

// The child process of the test below: loads a damaged library and is killed the moment its original has
// been set aside, before the readable records are written back. It exists only in a process started with
// the child's data folder, so a normal run neither lists nor skips it.
class ChildKilledWhenTheOriginalIsSetAside : public DamagedFiles {
public:
    // Written by hand because the class is registered at run time rather than through TEST_F,
    // which would define the body itself.
    void TestBody() override
    {
        // The body runs after SetUp, so the parent's folder replaces any data folder set there.
        // reloaded() then loads the damaged library from it.
        qputenv("XDG_DATA_HOME", qgetenv(kRepairChildVariable));
        // SIGKILL cannot be caught, so no destructor, exit handler or pending write gets a chance
        // to finish the repair.
        LibraryManager::afterSetAsideForTesting = [] { std::raise(SIGKILL); };
        reloaded();
        LibraryManager::afterSetAsideForTesting = {};
        // Reached only if the hook did not fire. The child then exits normally, and the parent's
        // check for a crash exit fails and prints this output.
        FAIL() << "the original was never set aside";
    }
};

// Runs during static initialisation, before the tests start; without the variable the && stops
// short of RegisterTest. The factory returns DamagedFiles* and not the derived type, because
// googletest takes the fixture class from it and wants one class throughout a suite.
[[maybe_unused]] const bool repairChildRegistered = !qEnvironmentVariableIsEmpty(kRepairChildVariable) &&
    ::testing::RegisterTest("DamagedFiles", "ChildKilledWhenTheOriginalIsSetAside", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> DamagedFiles* { return new ChildKilledWhenTheOriginalIsSetAside; });

// This process must not touch store() before the child has died, or it would repair the file
// itself and leave the child nothing to do.
TEST_F(DamagedFiles, AKillDuringTheRepairLeavesALoadableLibrary)
{
    QList<Track> tracks;
    const QByteArray content = tracksWithOneBad(3000, tracks);
    ASSERT_TRUE(writeLibraryFile(LibraryManager::tracksFileName, content));

    QProcess child;
    QProcessEnvironment environment = childTestEnvironment();
    environment.insert(QString::fromLatin1(kRepairChildVariable), dataHome());
    child.setProcessEnvironment(environment);
    // Runs this same test program again, filtered to the one test that the variable makes it
    // register.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DamagedFiles.ChildKilledWhenTheOriginalIsSetAside")});
    ASSERT_TRUE(child.waitForFinished(60000));
    // QProcess reports death by a signal as CrashExit, so this tells the kill apart from a test
    // that merely failed.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
    ASSERT_EQ(aside(LibraryManager::tracksFileName).size(), 1);

    // The next launch still has the library: it repairs it again, and this time the repair is written.
    EXPECT_EQ(store().tracks(), tracks);
    // Damage reported a second time shows that the original was still under its own name after the
    // kill: setting it aside had not taken it away.
    ASSERT_EQ(store().damagedFiles().size(), 1);
    EXPECT_EQ(decodeTrackList(readLibraryFile(LibraryManager::tracksFileName)), tracks);
    // The number of files aside is left open, since the interrupted repair and this one may each
    // have left theirs. What matters is that none holds a partial copy.
    for (const QString& kept : aside(LibraryManager::tracksFileName))
        EXPECT_EQ(readLibraryFile(kept), content);
}

// What is at a library file's name cannot be read at all: the alert names the file and says why.
TEST_F(DamagedFiles, AnUnreadableFileIsToldWithItsReason)
{
    struct Case {
        const char* name;
        // Receives the full path of the tracks file and leaves something unreadable there.
        std::function<void(const QString&)> spoil;
        QString reason;
    };
    const Case cases[] = {
        {"a folder in its place", [](const QString& path) { QDir().mkpath(path + QStringLiteral("/dentro")); },
         QStringLiteral("en su lugar hay una carpeta")},
        {"no permission to read it",
         [this](const QString& path) {
             // The content is good, so only the missing permission can explain an empty library. A
             // failed ASSERT leaves just this lambda, not the test.
             ASSERT_TRUE(writeLibraryFile(QFileInfo(path).fileName(), *encodeTrackList({makeTrack(QStringLiteral("Una"))})));
             ::chmod(QFile::encodeName(path).constData(), 0);
         },
         QStringLiteral("no hay permiso para leerlo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryManager::resetForTesting();
        // Starts from an empty folder, so that what the previous case left aside is not counted in
        // this one.
        QDir(dataHome() + QStringLiteral("/Sondrel")).removeRecursively();
        QDir().mkpath(dataHome() + QStringLiteral("/Sondrel"));
        c.spoil(libraryFile(LibraryManager::tracksFileName));

        std::string console;
        {
            // Mode 0 stops only a process bound by file modes, which root is not. The guard's
            // scope covers the load and ends before the checks.
            PermissionsEnforced heldToModes;
            console = loadCapturingConsole();
        }
        LibraryManager& library = store();
        EXPECT_TRUE(library.tracks().isEmpty());
        ASSERT_EQ(library.damagedFiles().size(), 1);
        const LibraryManager::DamagedFile& damaged = library.damagedFiles()[0];
        EXPECT_EQ(damaged.fileName, LibraryManager::tracksFileName);
        EXPECT_EQ(damaged.reason, c.reason);
        // aside() would miss the first case, where what was moved is a folder; AllEntries finds
        // both kinds.
        const QStringList kept = QDir(dataHome() + QStringLiteral("/Sondrel"))
                                     .entryList({QStringLiteral("tracks.json.unreadable-*")}, QDir::AllEntries);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(damaged.message(), QStringLiteral("No se pudo leer tracks.json: %1. El archivo original se guardó como %2.")
                                         .arg(c.reason, kept[0]));
        // Looks for the message anywhere in the output, so other console lines are allowed here.
        EXPECT_NE(console.find(damaged.message().toStdString()), std::string::npos) << console;
    }
}
