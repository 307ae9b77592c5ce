/*
 * Runs the controller behind the albums, covers, artists and genres pages without its view. Its
 * callbacks and services are replaced by lambdas that write into lists of the fixture, so a test
 * fills the library, builds the controller, acts on it and reads those lists. Grouping and
 * filtering answer at once. Playing, queueing and library changes finish later through the event
 * loop and have to be waited for, and the rebuild counter tells whether an action regrouped the
 * songs or left them alone.
 */
#include "../library/SongListFixture.h"

#include "library/Track.h"
#include "platform/NotificationCenter.h"
#include "views/browser/LibraryGroupsViewController.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class Groups : public SongListTest {
protected:
    // The controller is released while the base fixture is still set up. Left to the member's
    // destructor, it would go only after the base TearDown had run.
    void TearDown() override
    {
        groups.reset();
        SongListTest::TearDown();
    }
    // Callbacks and services are in place before viewDidLoad, so whatever loading reports is
    // recorded too. A second call replaces the controller, and the reference returned by the first
    // one is then dangling.
    LibraryGroupsViewController& make(GroupKind kind = GroupKind::albums)
    {
        groups = std::make_unique<LibraryGroupsViewController>();
        groups->setKind(kind);
        groups->onSummaryChange = [this](const QString& text) { summaries << text; };
        groups->onOpen = [this](const LibrarySource& source, const QString& title) { opened << std::make_pair(source, title); };
        auto& s = groups->services();
        s.playFromList = [this](const Track& first, const QList<Track>& list, qint64 index, const QString& key) {
            plays << Play{first.title, list, index, key};
        };
        s.addToQueue = [this](const QList<Track>& tracks) { queued << tracks; };
        groups->viewDidLoad();
        return *groups;
    }
    // A track whose stored copy exists (or not) in the storage folder.
    Track stored(const QString& title, const QString& album, std::optional<qint64> number, bool exists,
                 const QString& artist = QStringLiteral("Ana"))
    {
        Track t = songTrack(title, artist, album);
        t.trackNumber = number;
        // A fresh UUID as file name keeps tracks with the same title from sharing a file, so one
        // can exist while the other is missing.
        t.localPath = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp3");
        if (exists) {
            // A single byte will do, because these tests depend on the file being there and not on
            // its sound. EXPECT is used since ASSERT cannot return from a function that yields a
            // Track.
            QFile file(musicStorageFolder() + QLatin1Char('/') + *t.localPath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        return t;
    }
    static QStringList names(const QList<Track>& tracks)
    {
        QStringList out;
        for (const Track& t : tracks)
            out << t.title;
        return out;
    }

    // The arguments of one playFromList call. Only the title of the first track is kept, while the
    // list is stored whole so that its order can be checked.
    struct Play {
        QString first;
        QList<Track> list;
        qint64 index;
        QString key;
    };
    std::unique_ptr<LibraryGroupsViewController> groups;
    QStringList summaries;
    QList<std::pair<LibrarySource, QString>> opened;
    QList<Play> plays;
    QList<QList<Track>> queued;
};

}  // namespace

TEST_F(Groups, EmptyTextsAndSummaries)
{
    struct Case {
        QList<Track> tracks;
        QString filter;
        QString empty;
        QString summary;
    };
    // The filter is trimmed and ignores case: " uno\n" finds the album "Uno" and leaves one of
    // two. Three blanks let everything pass, yet an empty library then reads as a search without
    // results.
    const Case cases[] = {
        {{}, "", "Tu biblioteca está vacía.", ""},
        {{}, "   ", "Sin resultados.", ""},  // the stored text is not empty although it lets everything through
        {{songTrack("Alfa", "Ana", "Uno")}, "zzz", "Sin resultados.", ""},
        {{songTrack("Alfa", "Ana", "Uno"), songTrack("Beta", "Beto", "Dos")}, "", "", "2 álbumes"},
        {{songTrack("Alfa", "Ana", "Uno"), songTrack("Beta", "Beto", "Dos")}, " uno\n", "", "1 álbum"},
    };
    for (const Case& c : cases) {
        library().setTracks(c.tracks);
        // The list belongs to the fixture and collects over all cases; without this, last() could
        // return the text of the case before.
        summaries.clear();
        LibraryGroupsViewController& g = make();
        g.setFilterText(c.filter);
        EXPECT_EQ(g.emptyText(), c.empty) << c.filter.toStdString();
        EXPECT_EQ(g.summary(), c.summary);
        ASSERT_FALSE(summaries.isEmpty());
        EXPECT_EQ(summaries.last(), c.summary);
    }
}

TEST_F(Groups, FilterSearchesTitleArtistAndAlbumOnly)
{
    Track byGenre = songTrack("Alfa", "Ana", "Uno");
    byGenre.genre = QStringLiteral("Cumbia");
    library().setTracks({byGenre, songTrack("Beta", "Beto", "Cumbias"), songTrack("Gama", "Ana", "Cumbias")});
    LibraryGroupsViewController& g = make(GroupKind::albums);
    g.setFilterText("cumbia");
    // "Alfa" has the word only in its genre, so its album "Uno" is gone. The other two songs have
    // different artists but the same album, and so form one group of 2.
    ASSERT_EQ(g.groups().size(), 1);
    EXPECT_EQ(g.groups()[0].title, "Cumbias");
    EXPECT_EQ(g.groups()[0].trackCount, 2);
}

TEST_F(Groups, SameKindOrTextDoesNotRebuildAndCoversMatchAlbums)
{
    library().setTracks({songTrack("Alfa", "Ana", "Uno"), songTrack("Beta", "Beto", "Dos")});
    LibraryGroupsViewController& g = make(GroupKind::albums);
    // Later counts are relative to this value, so builds made while loading do not matter.
    const int before = g.rebuildCount();
    g.setKind(GroupKind::albums);
    g.setFilterText(QString());
    EXPECT_EQ(g.rebuildCount(), before);
    const QString albumSummary = g.summary();
    const QList<LibraryGroup> albums = g.groups();
    g.setKind(GroupKind::covers);
    // Albums and covers hold the same groups, but changing the kind still costs one rebuild.
    EXPECT_EQ(g.rebuildCount(), before + 1);
    EXPECT_TRUE(g.showsGrid());
    EXPECT_EQ(g.summary(), albumSummary);
    ASSERT_EQ(g.groups().size(), albums.size());
    for (qsizetype i = 0; i < albums.size(); ++i)
        EXPECT_EQ(g.groups()[i].key, albums[i].key);
    g.setFilterText("ana");
    EXPECT_EQ(g.rebuildCount(), before + 2);
}

TEST_F(Groups, OpeningAndTheRowMenu)
{
    library().setTracks({songTrack("Alfa", "Ana", "Uno")});
    LibraryGroupsViewController& g = make(GroupKind::artists);
    EXPECT_EQ(g.placeholderSymbol(), "music.mic");
    g.open(0);
    // There is one group, so rows 1 and -1 do not exist; both calls must be ignored without
    // reaching onOpen.
    g.open(1);
    g.open(-1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, LibrarySource::artist("Ana"));
    EXPECT_EQ(opened[0].second, "Ana");

    EXPECT_TRUE(g.rowMenu(1).isEmpty());  // below the last row
    const QList<MenuSpec> menu = g.rowMenu(0);
    EXPECT_EQ(MenuSpec::outline(menu), QStringList({"Reproducir", "Agregar a la cola"}));
    EXPECT_EQ(menu[0].tag, 0);
}

TEST_F(Groups, PlayingAnAlbumTakesOnlyAvailableSongsOffTheMainThread)
{
    // Sorted by number the album is Uno, Dos, Tres. "Uno" has no file and is left out, so playback
    // starts with "Dos", and index 0 refers to the shortened list.
    const Track first = stored("Uno", "Vivo", 1, false);
    const Track second = stored("Dos", "Vivo", 2, true);
    const Track third = stored("Tres", "Vivo", 3, true);
    const Track loose = stored("Suelta", "", std::nullopt, true);
    library().setTracks({third, first, loose, second});
    LibraryGroupsViewController& g = make(GroupKind::albums);
    ASSERT_EQ(g.groups().size(), 2);  // "Sin álbum", "Vivo"

    // Group 0 is "Sin álbum" with the loose song, which makes "Vivo" group 1. The play request
    // arrives only after the files have been looked up, hence the wait.
    g.runCommand(g.rowMenu(1)[0]);
    ASSERT_TRUE(waitUntil([&] { return plays.size() == 1; }));
    EXPECT_EQ(plays[0].first, "Dos");
    EXPECT_EQ(names(plays[0].list), QStringList({"Dos", "Tres"}));
    EXPECT_EQ(plays[0].index, 0);
    EXPECT_EQ(plays[0].key, "album-Vivo");

    g.playGroup(0);
    ASSERT_TRUE(waitUntil([&] { return plays.size() == 2; }));
    EXPECT_EQ(plays[1].key, "album-");

    g.runCommand(g.rowMenu(1)[1]);
    ASSERT_TRUE(waitUntil([&] { return queued.size() == 1; }));
    EXPECT_EQ(names(queued[0]), QStringList({"Dos", "Tres"}));
}

TEST_F(Groups, AGroupWithoutFilesNeitherPlaysNorQueuesAnything)
{
    library().setTracks({stored("Uno", "Vivo", 1, false), stored("Dos", "Vivo", 2, false)});
    LibraryGroupsViewController& g = make(GroupKind::albums);
    int resolved = 0;
    // Shows that a request has finished even if it found nothing. Without it, "nothing was played"
    // could not be told from "not finished yet".
    QObject::connect(&g, &LibraryGroupsViewController::groupTracksResolved, [&] { ++resolved; });
    g.playGroup(0);
    g.queueGroup(0);
    ASSERT_TRUE(waitUntil([&] { return resolved == 2; }));
    EXPECT_TRUE(plays.isEmpty());
    // Queueing may either skip the service or call it with an empty list; both are accepted as
    // long as no track gets through.
    for (const QList<Track>& q : queued)
        EXPECT_TRUE(q.isEmpty());
}

TEST_F(Groups, ArtistGroupPlaysInLibraryOrder)
{
    library().setTracks({stored("Zeta", "B", 1, true), stored("Alfa", "A", 2, true), stored("Beta", "B", 1, true)});
    LibraryGroupsViewController& g = make(GroupKind::artists);
    g.playGroup(0);
    ASSERT_TRUE(waitUntil([&] { return plays.size() == 1; }));
    // Sorting by title would give Alfa, Beta, Zeta, and sorting by number would move "Alfa" to the
    // end. Only the order given to setTracks yields this list.
    EXPECT_EQ(names(plays[0].list), QStringList({"Zeta", "Alfa", "Beta"}));
    EXPECT_EQ(plays[0].key, "artist-Ana");
}

TEST_F(Groups, LibraryChangesRebuildAfterAPauseAndHiddenViewsWaitUntilShown)
{
    library().setTracks({songTrack("Alfa", "Ana", "Uno")});
    LibraryGroupsViewController& g = make(GroupKind::albums);
    // One build comes from loading and the second from the publisher. Waiting for both gives a
    // settled count before the burst starts.
    ASSERT_TRUE(waitUntil([&] { return g.rebuildCount() == 2; }));  // the publisher's current value
    library().setTracks({songTrack("Alfa", "Ana", "Uno"), songTrack("Beta", "Beto", "Dos")});
    library().setTracks({songTrack("Alfa", "Ana", "Uno"), songTrack("Beta", "Beto", "Dos")});
    ASSERT_TRUE(waitUntil([&] { return g.rebuildCount() == 3; }));
    // The count has already reached 3; the extra time would let a second rebuild from the same
    // burst show up.
    processEventsFor(300);
    EXPECT_EQ(g.rebuildCount(), 3);  // one rebuild per burst
    EXPECT_EQ(g.groups().size(), 2);

    g.setShown(false);
    library().setTracks({});
    // A hidden controller only notes that it is out of date. It still holds the two old groups
    // although the library is now empty, and showing it rebuilds at once, with no wait.
    ASSERT_TRUE(waitUntil([&] { return g.isStale(); }));
    EXPECT_EQ(g.rebuildCount(), 3);
    EXPECT_EQ(g.groups().size(), 2);
    g.setShown(true);
    EXPECT_EQ(g.rebuildCount(), 4);
    EXPECT_TRUE(g.groups().isEmpty());
}

TEST_F(Groups, ThemeChangesRestyleWithoutRegrouping)
{
    library().setTracks({songTrack("Alfa", "Ana", "Uno")});
    LibraryGroupsViewController& g = make();
    // The publisher's rebuild must be over first, or it could fall between the notifications and
    // be mistaken for their effect.
    ASSERT_TRUE(waitUntil([&] { return g.rebuildCount() == 2; }));
    int restyles = 0;
    QObject::connect(&g, &LibraryGroupsViewController::restyled, [&] { ++restyles; });
    NotificationCenter::shared().post(Notifications::themeDidChange);
    NotificationCenter::shared().post(Notifications::titleCaseStyleChanged);
    EXPECT_EQ(restyles, 2);
    EXPECT_EQ(g.rebuildCount(), 2);
}
