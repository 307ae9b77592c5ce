// A file cut short, opened in the launched application: the import keeps the length it holds and says it is
// incomplete, and playing it ends where it is cut and goes on to the next song. A file damaged after its import:
// the window tells which song could not be played and why, and the queue goes on to the next song.

#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "platform/Dialogs.h"
#include "views/nowplaying/NowPlayingPane.h"

#include "support/AudioFixtures.h"
#include "support/CutAudio.h"
#include "support/EncodedAudio.h"
#include "support/LaunchedAppTest.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class CutFilePlaybackTest : public LaunchedAppTest {
protected:
    void TearDown() override
    {
        m_scope.reset();
        LaunchedAppTest::TearDown();
    }

    // Launches the application and opens `folder` in it as the desktop would, answering the import's questions
    // ("Importar sin calificar", then no completion from the web); true once its `count` songs are imported.
    bool launchAndImport(const QString& folder, qsizetype count)
    {
        m_scope.emplace(m_dialogs);
        AppDelegate& app = launch();
        m_dialogs.alertAnswers << 1 << 1;
        app.openFiles({folder});
        return waitUntil([&] { return LibraryManager::shared().tracks().size() == count; }, 30000) &&
               waitUntil([] { return !LibraryManager::shared().isImporting(); }, 30000);
    }

    ScriptedDialogs m_dialogs;
    std::optional<ScopedDialogs> m_scope;
};

std::optional<Track> trackTitled(const QString& title)
{
    for (const Track& track : LibraryManager::shared().tracks())
        if (track.title == title)
            return track;
    return std::nullopt;
}

TEST_F(CutFilePlaybackTest, AnAiffCutInTheMiddlePlaysToTheCutAndTheQueueGoesOn)
{
    const QString whole = tempPath(QStringLiteral("entera.aiff"));
    ASSERT_TRUE(encodeSine(whole, AudioFormat::Aiff, 9.0));
    const QString folder = tempPath(QStringLiteral("Nuevos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeCut(whole, folder + QStringLiteral("/cortada.aiff"), QFileInfo(whole).size() / 2));
    ASSERT_TRUE(encodeTone(folder + QStringLiteral("/siguiente.wav"), 1.0));

    ASSERT_TRUE(launchAndImport(folder, 2));
    const std::optional<Track> cut = trackTitled(QStringLiteral("cortada"));
    const std::optional<Track> next = trackTitled(QStringLiteral("siguiente"));
    ASSERT_TRUE(cut && next);
    EXPECT_NEAR(cut->duration, 4.5, 0.05);
    EXPECT_EQ(LibraryManager::shared().importWarnings(),
              QStringList{QStringLiteral("cortada.aiff: el archivo está incompleto; se importó lo que se puede reproducir "
                                         "(0:04 de 0:09)")});

    PlayerManager& player = PlayerManager::shared();
    player.playFromList(*cut, {*cut, *next}, 0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return player.currentTrack() && player.currentTrack()->id == cut->id; }, 10000));
    // The stored length is what plays: its end is no early one, and nothing is told.
    ASSERT_TRUE(waitUntil([&] { return player.currentIndex() == 1; }, 30000)) << "playback stayed at the cut";
    EXPECT_FALSE(player.unavailableTrackError()) << player.unavailableTrackError()->toStdString();
    EXPECT_NEAR(trackTitled(QStringLiteral("cortada"))->duration, 4.5, 0.05);
}

TEST_F(CutFilePlaybackTest, AFileDamagedAfterItsImportIsToldInTheWindowWithWhyAndTheQueueGoesOn)
{
    const QString folder = tempPath(QStringLiteral("Nuevos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(encodeSine(folder + QStringLiteral("/dañada.mp3"), AudioFormat::Mp3, 2.0));
    ASSERT_TRUE(encodeTone(folder + QStringLiteral("/siguiente.wav"), 3.0));

    ASSERT_TRUE(launchAndImport(folder, 2));
    const std::optional<Track> damaged = trackTitled(QStringLiteral("dañada"));
    const std::optional<Track> next = trackTitled(QStringLiteral("siguiente"));
    ASSERT_TRUE(damaged && next);
    ASSERT_TRUE(damaged->fileURL());

    // Overwritten after the import, as a failing disk or another program may leave it: bytes of no format.
    QFile file(damaged->fileURL()->toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    ASSERT_TRUE(file.write(QByteArray(size, '\x33')) == size);
    file.close();

    auto* pane = qobject_cast<NowPlayingPane*>(mainWindow().nowPlaying());
    ASSERT_TRUE(pane);
    PlayerManager& player = PlayerManager::shared();
    player.playFromList(*damaged, {*damaged, *next}, 0, std::nullopt);
    const QString message = QStringLiteral("No se pudo reproducir «dañada»: el archivo está dañado o no es de audio.");
    ASSERT_TRUE(waitUntil([&] { return pane->noticeText() == message; }, 10000)) << pane->noticeText().toStdString();
    EXPECT_EQ(player.unavailableTrackError(), message);
    ASSERT_TRUE(waitUntil([&] { return player.currentTrack() && player.currentTrack()->id == next->id && player.isPlaying(); },
                          10000))
        << "the queue stayed at the damaged song";
    EXPECT_EQ(player.currentIndex(), 1);
    EXPECT_EQ(pane->noticeText(), message);  // still shown while the next song plays
    EXPECT_EQ(trackTitled(QStringLiteral("dañada"))->skipCount, 0);
    // It plays to its end, where the queue ends; the message is still the damaged song's.
    ASSERT_TRUE(waitUntil([&] { return !player.currentTrack(); }, 15000)) << "the next song did not play to the end";
    EXPECT_EQ(player.unavailableTrackError(), message);
    EXPECT_EQ(trackTitled(QStringLiteral("dañada"))->playCount, 0);
}

}  // namespace
