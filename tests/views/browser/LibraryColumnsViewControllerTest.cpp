/*
 * Tests the artist and album columns that decide which songs a TrackListPage shows. A chosen row
 * becomes a filter source on the page; choosing an artist also rebuilds the albums and clears the
 * album choice. Searches, reloads and library changes rebuild the rows, and a choice is kept as
 * long as its key still has a row. Hidden columns put the rebuild off until they are shown.
 */
#include "../library/SongListFixture.h"

#include "views/browser/LibraryColumnsViewController.h"
#include "views/library/TrackListPage.h"
#include "views/library/TrackListViewController.h"

#include <gtest/gtest.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

using Entry = LibraryColumnsViewController::Entry;

class Columns : public SongListTest {
protected:
    void TearDown() override
    {
        // The columns hold a pointer to the page, so they go first. The page's widget is deleted
        // separately, while the page can still hand it out.
        columns.reset();
        if (page)
            delete page->widget();
        page.reset();
        SongListTest::TearDown();
    }
    // The page must exist before the columns that point to it. Loading builds the first rows, so
    // most tests fill the library beforehand.
    LibraryColumnsViewController& make()
    {
        page = std::make_unique<TrackListPage>();
        page->widget()->show();  // the song list builds its rows while on screen
        columns = std::make_unique<LibraryColumnsViewController>(page.get());
        columns->viewDidLoad();
        return *columns;
    }
    TrackListViewController& list() { return *page->controller(); }
    // Joins title and count, as in "Ana=1", so that one comparison covers order, names and
    // numbers.
    static QStringList titles(const QList<Entry>& entries)
    {
        QStringList out;
        for (const Entry& e : entries)
            out << e.title + QLatin1Char('=') + QString::number(e.count);
        return out;
    }
    QStringList shownSongs()
    {
        QStringList out;
        for (const Track& t : list().displayed())
            out << t.title;
        return out;
    }
    // Finds a row by title, because sorting decides the index; gives -1 when there is none. Row 0
    // is the one for all artists or all albums.
    static int row(const QList<Entry>& entries, const QString& title)
    {
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].title == title)
                return i;
        return -1;
    }
    std::unique_ptr<TrackListPage> page;
    std::unique_ptr<LibraryColumnsViewController> columns;
};

}  // namespace

TEST_F(Columns, EmptyLibraryShowsTheAllRowsSelected)
{
    LibraryColumnsViewController& c = make();
    // The row for everything has no key (nullopt) and is there even without songs. That is
    // different from an empty key, which stands for songs without an artist or album.
    EXPECT_EQ(c.artists(), QList<Entry>({{std::nullopt, "Todos los artistas", 0}}));
    EXPECT_EQ(c.albums(), QList<Entry>({{std::nullopt, "Todos los álbumes", 0}}));
    EXPECT_EQ(c.artistRow(), 0);
    EXPECT_EQ(c.albumRow(), 0);
    EXPECT_TRUE(shownSongs().isEmpty());
    EXPECT_EQ(page->source(), LibrarySource::filter(std::nullopt, std::nullopt));
}

TEST_F(Columns, EmptyKeysCaseAndSpacesMakeTheirOwnRows)
{
    // Six songs with six different artist keys, so seven rows with the one for all. Keys are taken
    // exactly as written: case, a trailing space and an empty text each make a difference.
    library().setTracks({songTrack("a", "Ana", "Vivo"), songTrack("b", "", "Vivo"), songTrack("c", "ana", ""),
                         songTrack("d", "Ana ", "Zeta"), songTrack("e", "Tomás", "Alba"), songTrack("f", "Beto", "Vivo")});
    LibraryColumnsViewController& c = make();
    const QStringList artists = titles(c.artists());
    ASSERT_EQ(artists.size(), 7);
    EXPECT_EQ(artists[0], "Todos los artistas=6");
    // "Ana", "ana" and "Ana " are three rows; "Sin artista" sorts by its title among the names.
    EXPECT_EQ(artists.mid(4), QStringList({"Beto=1", "Sin artista=1", "Tomás=1"}));
    // Compared as a set, because the order among these three is not part of the check.
    EXPECT_EQ(QSet<QString>(artists.begin() + 1, artists.begin() + 4), QSet<QString>({"Ana=1", "ana=1", "Ana =1"}));
    // "Sin álbum" right after the all row; the same album of several artists is one row.
    EXPECT_EQ(titles(c.albums()), QStringList({"Todos los álbumes=6", "Sin álbum=1", "Alba=1", "Vivo=3", "Zeta=1"}));

    // With no artist chosen, the album brings in the songs of all its artists: "Ana", "Beto" and
    // the one without a name.
    c.albumRowSelected(row(c.albums(), "Vivo"));
    EXPECT_EQ(page->source(), LibrarySource::filter(std::nullopt, QStringLiteral("Vivo")));
    const QStringList shown = shownSongs();
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), QSet<QString>({"a", "b", "f"}));
}

TEST_F(Columns, ChoosingAnArtistListsItsAlbumsAndResetsTheAlbum)
{
    library().setTracks({songTrack("a", "Ana", "Uno"), songTrack("b", "Ana", "Dos"), songTrack("c", "Beto", "Tres")});
    LibraryColumnsViewController& c = make();
    // Gives the artist choice below something to clear: "Tres" is not an album of "Ana".
    c.albumRowSelected(row(c.albums(), "Tres"));
    c.artistRowSelected(row(c.artists(), "Ana"));
    EXPECT_EQ(c.selectedArtist(), QStringLiteral("Ana"));
    EXPECT_EQ(c.selectedAlbum(), std::nullopt);
    // The albums now count only this artist's songs, so the first row says 2 instead of 3.
    EXPECT_EQ(titles(c.albums()), QStringList({"Todos los álbumes=2", "Dos=1", "Uno=1"}));
    EXPECT_EQ(c.albumRow(), 0);
    EXPECT_EQ(page->source(), LibrarySource::filter(QStringLiteral("Ana"), std::nullopt));
    EXPECT_EQ(shownSongs().size(), 2);

    c.albumRowSelected(row(c.albums(), "Uno"));
    EXPECT_EQ(shownSongs(), QStringList({"a"}));
    EXPECT_EQ(c.artists().size(), 3);  // the artists are not rebuilt

    c.artistRowSelected(0);  // "Todos los artistas"
    EXPECT_EQ(c.selectedArtist(), std::nullopt);
    // Back to every album: the row for all plus three.
    EXPECT_EQ(c.albums().size(), 4);
}

TEST_F(Columns, ASearchThatLosesTheChosenArtistClearsBothChoices)
{
    library().setTracks({songTrack("Alfa", "Ana", "Uno"), songTrack("Beta", "Beto", "Dos")});
    LibraryColumnsViewController& c = make();
    c.artistRowSelected(row(c.artists(), "Ana"));
    c.albumRowSelected(row(c.albums(), "Uno"));
    // Matches the artist of the first song regardless of case. Both chosen keys still have a row,
    // so both choices stay.
    c.setFilterText("ana");
    EXPECT_EQ(c.selectedArtist(), QStringLiteral("Ana"));
    EXPECT_EQ(c.selectedAlbum(), QStringLiteral("Uno"));
    // Only the second song matches, so the chosen artist has no row any more and the album choice
    // goes with it.
    c.setFilterText("beta");
    EXPECT_EQ(c.selectedArtist(), std::nullopt);
    EXPECT_EQ(c.selectedAlbum(), std::nullopt);
    EXPECT_EQ(titles(c.artists()), QStringList({"Todos los artistas=1", "Beto=1"}));
    EXPECT_EQ(shownSongs(), QStringList({"Beta"}));
    EXPECT_EQ(page->filterText(), "beta");
    const int rebuilds = c.rebuildCount();
    // The same text again must not cost another rebuild.
    c.setFilterText("beta");
    EXPECT_EQ(c.rebuildCount(), rebuilds);
}

TEST_F(Columns, TheChoiceSurvivesWhileItsKeyExistsAndTheAlbumGoesWithTheArtist)
{
    const Track a = songTrack("a", "Ana", "Uno");
    const Track b = songTrack("b", "Beto", "Dos");
    library().setTracks({a, b});
    LibraryColumnsViewController& c = make();
    c.artistRowSelected(row(c.artists(), "Beto"));
    c.albumRowSelected(row(c.albums(), "Dos"));
    // The same two tracks plus a new one, so the chosen keys are still there after the rebuild.
    library().setTracks({a, b, songTrack("c", "Carla", "Tres")});
    c.reload();
    EXPECT_EQ(c.selectedArtist(), QStringLiteral("Beto"));
    EXPECT_EQ(c.selectedAlbum(), QStringLiteral("Dos"));
    EXPECT_EQ(c.artistRow(), row(c.artists(), "Beto"));
    EXPECT_EQ(c.albumRow(), row(c.albums(), "Dos"));

    library().setTracks({a});  // the artist vanishes: the album goes too
    c.reload();
    EXPECT_EQ(c.selectedArtist(), std::nullopt);
    EXPECT_EQ(c.selectedAlbum(), std::nullopt);
    EXPECT_EQ(c.artistRow(), 0);
    EXPECT_EQ(page->source(), LibrarySource::filter(std::nullopt, std::nullopt));
    EXPECT_EQ(shownSongs(), QStringList({"a"}));
}

TEST_F(Columns, ACountedPlayKeepsTheSongListSelection)
{
    const Track a = songTrack("a", "Ana", "Uno");
    const Track b = songTrack("b", "Ana", "Uno");
    library().setTracks({a, b, songTrack("c", "Beto", "Dos")});
    LibraryColumnsViewController& c = make();
    c.artistRowSelected(row(c.artists(), "Ana"));
    // Lets the earlier rebuilds finish first; a late one would otherwise be taken for the one that
    // recordPlay causes.
    ASSERT_TRUE(waitUntil([&] { return c.rebuildCount() >= 3; }));  // the publisher's current value
    list().selectRows({1});
    ASSERT_EQ(list().selectedTracks().size(), 1);
    // Kept by id, since counting a play changes a track's values and rows may be rebuilt.
    const QUuid selected = list().selectedTracks().first().id;

    const int before = c.rebuildCount();
    library().recordPlay(a.id);
    // One counted play gives one rebuild, and with the same source the page has to keep its
    // selection.
    ASSERT_TRUE(waitUntil([&] { return c.rebuildCount() == before + 1; }));
    EXPECT_EQ(c.selectedArtist(), QStringLiteral("Ana"));
    ASSERT_EQ(list().selectedTracks().size(), 1);
    EXPECT_EQ(list().selectedTracks().first().id, selected);

    // A change of the chosen artist or album resets the list.
    c.albumRowSelected(row(c.albums(), "Uno"));
    // Both songs are in "Uno", so the list shows the same tracks as before; the new source alone
    // clears the selection.
    EXPECT_TRUE(list().selectedTracks().isEmpty());
}

TEST_F(Columns, HiddenColumnsRebuildWhenShown)
{
    library().setTracks({songTrack("a", "Ana", "Uno")});
    LibraryColumnsViewController& c = make();
    // One rebuild from loading and one from the library's first notice; both must be over before
    // hiding, or the count below would be off.
    ASSERT_TRUE(waitUntil([&] { return c.rebuildCount() == 2; }));
    c.setShown(false);
    library().setTracks({songTrack("a", "Ana", "Uno"), songTrack("b", "Beto", "Dos")});
    ASSERT_TRUE(waitUntil([&] { return c.isStale(); }));
    // Still the old rows, the one for all and "Ana", although the library already has a second
    // artist.
    EXPECT_EQ(c.artists().size(), 2);
    // The postponed rebuild happens inside this call and only once, so count and rows can be read
    // right after it.
    c.setShown(true);
    EXPECT_EQ(c.rebuildCount(), 3);
    EXPECT_EQ(c.artists().size(), 3);
}
