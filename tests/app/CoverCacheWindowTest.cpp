// The launched application over a library whose covers' cache file fails: a thumbnail of a cover that no longer
// reads back shows nothing, the refused save and the covers read again are told in the window, and quitting writes
// the change with the right covers.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "artwork/ArtworkCache.h"
#include "library/LibraryManager.h"
#include "library/LibrarySaver.h"

#include "support/CoverCacheFaults.h"
#include "support/LaunchedAppTest.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class CoverCacheWindowTest : public LaunchedAppTest {};

TEST_F(CoverCacheWindowTest, AFailingCoverCacheIsToldInTheWindowAndQuittingWritesTheChangeWithTheRightCovers)
{
    Track a, b;
    a.id = QUuid::createUuid();
    a.title = QStringLiteral("Uno");
    a.artist = QStringLiteral("Artista");
    a.duration = 180;
    a.dateAdded = Date{700000000};
    b = a;
    b.id = QUuid::createUuid();
    b.title = QStringLiteral("Dos");
    a.artworkData = coverBytes('u');
    b.artworkData = coverBytes('d');
    const QString folder = dataHome() + QStringLiteral("/Sondrel");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + LibraryManager::tracksFileName;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*encodeTrackList({a, b}));
    }

    launch();
    LibraryManager& library = LibraryManager::shared();
    ASSERT_EQ(library.tracks().size(), 2);
    const QByteArray shown = *library.tracks().first().artworkData;
    ASSERT_TRUE(ArtworkPool::shared().isSpilled(shown));
    QStringList titles;
    QObject::connect(mainWindow().window(), &QWidget::windowTitleChanged, mainWindow().window(),
                     [&](const QString& title) { titles << title; });
    ASSERT_TRUE(breakCoverCache(kCoverCacheFaults[0]));

    library.setRating(library.tracks().first(), 80);
    const QString refused = QStringLiteral("No se pudo guardar tracks.json: ") + LibrarySaver::unreadableCoversText()
        + QStringLiteral(" — Sondrel");
    const QString reread = QStringLiteral("Se volvieron a leer 2 portadas de la biblioteca guardada. — Sondrel");
    const auto told = [&](const QString& title) {
        return titles.contains(title);
    };
    EXPECT_TRUE(waitUntil([&] { return told(refused) && told(reread); }))
        << mainWindow().window()->windowTitle().toStdString();

    // The screen, given the cover as it was loaded: no picture rather than what the file gives now.
    std::optional<std::optional<QImage>> thumbnail;
    QObject receiver;
    ArtworkCache::shared().loadThumbnail(64, shown, QStringLiteral("prueba-portada-rota"), &receiver,
                                         [&](const std::optional<QImage>& image) { thumbnail = image; });
    ASSERT_TRUE(waitUntil([&] { return thumbnail.has_value(); }));
    EXPECT_FALSE(*thumbnail);


    library.setRating(library.tracks().last(), 20);
    m_delegate->applicationWillTerminate();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QList<Track>> written = decodeTrackList(file.readAll());
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 2);
    EXPECT_EQ(written->at(0).rating, 80);
    EXPECT_EQ(written->at(0).artworkData, coverBytes('u'));
    EXPECT_EQ(written->at(1).rating, 20);
    EXPECT_EQ(written->at(1).artworkData, coverBytes('d'));
}

}  // namespace
