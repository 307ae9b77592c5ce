// A file cut short, opened in the launched application: the import keeps the length it holds and says it is
// incomplete, and playing it ends where it is cut and goes on to the next song.

#include "app/AppDelegate.h"
#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "platform/Dialogs.h"

#include "support/AudioFixtures.h"
#include "support/CutAudio.h"
#include "support/EncodedAudio.h"
#include "support/LaunchedAppTest.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class CutFilePlaybackTest : public LaunchedAppTest {};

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

    ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    AppDelegate& app = launch();
    dialogs.alertAnswers << 1 << 1;  // "Importar sin calificar", then no completion from the web
    app.openFiles({folder});
    ASSERT_TRUE(waitUntil([] { return LibraryManager::shared().tracks().size() == 2; }, 30000));
    ASSERT_TRUE(waitUntil([] { return !LibraryManager::shared().isImporting(); }, 30000));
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

}  // namespace
