/*
 * Runs the .m3u import and export flows from the file panel to the store, with scripted dialogs in
 * place of real ones. A test queues the answers first, calls the flow, then inspects the panels
 * and alerts that were recorded. Import reads the file, matches its entries with the library,
 * reports the result and creates a playlist only after confirmation. Export looks up the stored
 * playlist, asks for a target and writes it, and one test feeds that file back into the importer.
 */
#include "playlists/PlaylistIO.h"
#include "playlists/PlaylistIOFlows.h"

#include "library/LibraryFixture.h"
#include "platform/Bookmark.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace sondrel;
using test::ScriptedDialogs;

namespace {

class M3UFlows : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // From here until the reset in TearDown, dialogs are answered by the script, so no test
        // waits for a user.
        m_scope.emplace(dialogs);
    }
    void TearDown() override
    {
        m_scope.reset();
        LibraryTest::TearDown();
    }

    // Gives the track a file under music/ in the temporary folder. The file name matters: import
    // entries are matched with it, and export writes its path.
    Track trackWithFile(const QString& fileName, const QString& title, const QString& artist = QStringLiteral("Banda"))
    {
        return test::withNewFile(makeTrack(title, artist), tempPath(QStringLiteral("music/") + fileName));
    }
    QString writeFile(const QString& name, const QByteArray& bytes) { return test::writeTestFile(tempPath(name), bytes); }
    static QByteArray readFile(const QString& path) { return test::readTestFile(path); }

    ScriptedDialogs dialogs;
    // Declared after dialogs, so it is destroyed before the object it refers to.
    std::optional<ScopedDialogs> m_scope;
};

}  // namespace

TEST_F(M3UFlows, ImportShowsTheResultAndCreatesThePlaylistOnConfirmation)
{
    const Track uno = trackWithFile(QStringLiteral("01 uno.flac"), QStringLiteral("Uno"));
    const Track dos = trackWithFile(QStringLiteral("02 dos.flac"), QStringLiteral("Dos"));
    store().setTracks({uno, dos});
    store().save();
    // The entries differ from the library files in folder, letter case and extension, and still
    // match. "02 dos.ogg" is a second hit on the same track and is counted once, so two songs are
    // found. Nothing matches x.mp3, which is reported with the artist and title of its #EXTINF
    // line.
    const QString path = writeFile(QStringLiteral("Mi viaje.m3u8"),
                                   "#EXTM3U\r\nC:\\M\\02 Dos.mp3\r\n#EXTINF:1,Otro - Falta\r\nx.mp3\r\n01 uno.mp3\r\n02 dos.ogg");
    dialogs.openAnswers.enqueue({path});
    // Answers are indexes into the alert's buttons, in the order shown.
    dialogs.alertAnswers.enqueue(1);  // "Cancelar"
    PlaylistIO::importM3U();

    ASSERT_EQ(dialogs.openPanels.size(), 1);
    EXPECT_EQ(dialogs.openPanels[0].title, QStringLiteral("Importar .m3u"));
    EXPECT_EQ(dialogs.openPanels[0].confirmTitle, QStringLiteral("Importar"));
    EXPECT_FALSE(dialogs.openPanels[0].allowsMultiple);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    // The file has no #PLAYLIST line, so the name comes from the file name without its extension.
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("Mi viaje"));
    EXPECT_EQ(dialogs.alerts[0].informative, QStringLiteral("2 canciones encontradas\n\n"
                                                            "1 canción no encontrada en tu biblioteca\n\n"
                                                            "• Otro – Falta\n\n"
                                                            "Podés importarlas después desde la biblioteca."));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{"Importar", "Cancelar"}));
    EXPECT_EQ(dialogs.alerts[0].style, AlertStyle::question);
    EXPECT_TRUE(store().playlists().isEmpty());

    dialogs.alertAnswers.enqueue(0);  // "Importar"
    PlaylistIO::importM3UFile(path);
    ASSERT_EQ(store().playlists().size(), 1);
    const Playlist created = store().playlists().first();
    EXPECT_EQ(created.name, QStringLiteral("Mi viaje"));
    // Tracks follow the order of the file, not of the library, and the repeated entry adds
    // nothing.
    EXPECT_EQ(created.trackIDs, (QList<QUuid>{dos.id, uno.id}));
    EXPECT_EQ(created.symbolName, QStringLiteral("music.note.list"));
    EXPECT_EQ(created.colorHex, QStringLiteral("#5E81F4"));
    // The test does not save after the import, so a reloaded store can hold the playlist only if
    // the flow saved it.
    EXPECT_EQ(reloaded().playlists(), QList<Playlist>{created});  // saved
}

TEST_F(M3UFlows, ImportFailuresAndEmptyResults)
{
    store().setTracks({makeTrack(QStringLiteral("Sin archivo"))});
    // Unreadable paths and files without entries get different messages. In the last row the file
    // is valid but matches nothing: the name comes from #PLAYLIST instead of the file name, the
    // entry is listed as "a", and OK is the one button because there is nothing to import.
    const struct {
        QString path;
        QString message;
        QString informative;
        QStringList buttons;
    } rows[] = {
        {tempPath(QStringLiteral("missing.m3u")), "Error al importar", "No se pudo leer el archivo.", {"OK"}},
        {tempPath(QString()), "Error al importar", "No se pudo leer el archivo.", {"OK"}},  // a folder
        {writeFile(QStringLiteral("empty.m3u"), ""), "Error al importar", "El archivo no es un .m3u válido.", {"OK"}},
        {writeFile(QStringLiteral("comments.m3u"), "#uno\n#dos"), "Error al importar", "El archivo no es un .m3u válido.", {"OK"}},
        {writeFile(QStringLiteral("nada.m3u"), "#EXTM3U\n#PLAYLIST:Ninguna\na.mp3"), "Ninguna",
         "0 canciones encontradas\n\n1 canción no encontrada en tu biblioteca\n\n• a\n\nPodés importarlas después desde la biblioteca.",
         {"OK"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // Alerts pile up across calls, so the list is emptied for each row to let the count of one
        // hold.
        dialogs.alerts.clear();
        dialogs.alertAnswers.enqueue(0);
        PlaylistIO::importM3UFile(row.path);
        ASSERT_EQ(dialogs.alerts.size(), 1);
        EXPECT_EQ(dialogs.alerts[0].message, row.message);
        EXPECT_EQ(dialogs.alerts[0].informative, row.informative);
        EXPECT_EQ(dialogs.alerts[0].buttons, row.buttons);
        EXPECT_EQ(dialogs.alerts[0].style, AlertStyle::warning);
        EXPECT_TRUE(store().playlists().isEmpty());
    }
    dialogs.alerts.clear();
    // No answer is queued for the open panel, which counts as cancelling.
    PlaylistIO::importM3U();  // cancelled panel
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(M3UFlows, ExportWritesTheStoredStateAndReadsBackIntoTheSameTracks)
{
    const Track b = trackWithFile(QStringLiteral("b.mp3"), QStringLiteral("Track 10"));
    const Track a = trackWithFile(QStringLiteral("a.mp3"), QStringLiteral("Track 2"));
    // This track has no file, so the export must fall back on artist and title.
    Track gone = makeTrack(QStringLiteral("Track 1"), QStringLiteral("Nadie"));
    gone.duration = 215.9;
    store().setTracks({a, b, gone});
    // Same playlist id, but an outdated name. Exporting the stale copy must write what the store
    // holds under that id.
    Playlist stale = makePlaylist(QStringLiteral("Vieja"), {b.id, a.id, gone.id});
    Playlist stored = stale;
    stored.name = QStringLiteral("Rock/Pop: Vol*1?");
    store().setPlaylists({stored});

    const QString target = tempPath(QStringLiteral("out.m3u"));
    dialogs.saveAnswers.enqueue(target);
    PlaylistIO::exportM3U(stale);
    ASSERT_EQ(dialogs.savePanels.size(), 1);
    EXPECT_EQ(dialogs.savePanels[0].title, QStringLiteral("Exportar .m3u"));
    EXPECT_EQ(dialogs.savePanels[0].confirmTitle, QStringLiteral("Exportar"));
    // The characters / : * ? become underscores in the proposed file name, while the #PLAYLIST
    // line keeps the name untouched.
    EXPECT_EQ(dialogs.savePanels[0].proposedName, QStringLiteral("Rock_Pop_ Vol_1_.m3u"));
    const QStringList written = QString::fromUtf8(readFile(target)).split(QLatin1Char('\n'));
    // Two header lines plus an #EXTINF line and a location for each of three tracks make 8, with
    // no line break at the end.
    ASSERT_EQ(written.size(), 8);
    EXPECT_EQ(written[1], QStringLiteral("#PLAYLIST:Rock/Pop: Vol*1?"));
    EXPECT_EQ(written[3], tempPath(QStringLiteral("music/b.mp3")));
    EXPECT_EQ(written[5], tempPath(QStringLiteral("music/a.mp3")));
    // The duration is cut to whole seconds, not rounded: 215.9 gives 215.
    EXPECT_EQ(written[6], QStringLiteral("#EXTINF:215,Nadie - Track 1"));
    EXPECT_EQ(written[7], QStringLiteral("Nadie - Track 1"));
    EXPECT_TRUE(dialogs.alerts.isEmpty());

    // Read back by the importer: the same tracks, in the same order.
    dialogs.alertAnswers.enqueue(0);
    PlaylistIO::importM3UFile(target);
    ASSERT_EQ(store().playlists().size(), 2);
    // The third track can match only by artist and title, since its entry has no path.
    EXPECT_EQ(store().playlists().last().trackIDs, stored.trackIDs);
    EXPECT_EQ(store().playlists().last().name, stored.name);

    // Sorted by title when the playlist says so (numbers by value).
    stored.sortByTitle = true;
    // The stored copy has to be replaced too, because export reads the sort flag from the store.
    // It also removes the playlist just imported.
    store().setPlaylists({stored});
    dialogs.saveAnswers.enqueue(target);
    PlaylistIO::exportM3U(stored);
    const QStringList sorted = QString::fromUtf8(readFile(target)).split(QLatin1Char('\n'));
    EXPECT_EQ(sorted[2], QStringLiteral("#EXTINF:215,Nadie - Track 1"));
    EXPECT_EQ(sorted[4], QStringLiteral("#EXTINF:180,Banda - Track 2"));
    // Comparing the titles as plain text would put Track 10 before Track 2.
    EXPECT_EQ(sorted[6], QStringLiteral("#EXTINF:180,Banda - Track 10"));
}

TEST_F(M3UFlows, ExportFailureShowsTheSystemErrorAndCancelWritesNothing)
{
    const Playlist p = makePlaylist(QStringLiteral("Lista"));
    store().setPlaylists({p});
    PlaylistIO::exportM3U(p);  // cancelled
    EXPECT_TRUE(dialogs.alerts.isEmpty());

    const QString folder = tempPath(QStringLiteral("existing-folder"));
    QDir().mkpath(folder);
    dialogs.saveAnswers.enqueue(folder);  // a folder cannot be replaced by a file
    PlaylistIO::exportM3U(p);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("Error al exportar"));
    // The text comes from the system and can vary, so the test asks only that there is one.
    EXPECT_FALSE(dialogs.alerts[0].informative.isEmpty());
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList{"OK"});
    // A failed export must leave what was at the target in place.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
