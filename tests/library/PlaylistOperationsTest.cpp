/*
 * Covers resolving, renaming, filling, reordering and deleting playlists. The fixture loads four
 * tracks into the store and fixes the clock, and addPlaylist() then places a playlist in memory
 * without saving it. The operation under test is therefore what writes playlists.json, and
 * onDisk() shows whether it did. A dateModified equal to the fixed clock shows that the playlist
 * was touched.
 */
#include "LibraryFixture.h"

using namespace sondrel;
using namespace sondrel::test;

class PlaylistOperations : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        for (const char* name : {"A", "B", "C", "D"})
            tracks.append(makeTrack(QLatin1String(name)));
        store().setTracks(tracks);
        // The fixed time, 800000000, differs from the 700000000 that makePlaylist() stamps, so an
        // updated dateModified is recognisable.
        Clock::setForTesting([this] { return now; });
    }
    QUuid id(int i) const { return tracks[i].id; }
    // Deliberately does not save, so a test can tell whether its own operation wrote the file. The
    // returned copy keeps the state before that operation.
    Playlist addPlaylist(QList<QUuid> ids)
    {
        Playlist p = makePlaylist(QStringLiteral("Lista"), std::move(ids));
        store().modifyPlaylists([&](QList<Playlist>& playlists) { playlists.append(p); });
        return p;
    }
    // The index must exist. The reference points into the store's list, so it is read at once
    // rather than held across a change.
    const Playlist& stored(int index = 0) { return store().playlists().at(index); }
    // A missing or undecodable file reads as an empty list here; tests that care about the
    // difference call exists().
    QList<Playlist> onDisk() const
    {
        return decodePlaylistList(readLibraryFile(QStringLiteral("playlists.json"))).value_or(QList<Playlist>{});
    }

    QList<Track> tracks;
    Date now{800000000};
};

TEST_F(PlaylistOperations, ResolvingSkipsUnknownIdentifiersAndKeepsStoredOrder)
{
    Playlist p = makePlaylist(QStringLiteral("x"), {id(0), QUuid::createUuid(), id(1), id(0)});
    // Sorting by title would give A, A, B. The expected A, B, A shows that resolving ignores this
    // flag and keeps repeated entries.
    p.sortByTitle = true;
    const QList<Track> resolved = store().tracksForPlaylist(p);
    EXPECT_EQ(resolved, (QList<Track>{tracks[0], tracks[1], tracks[0]}));
    EXPECT_TRUE(store().tracksForPlaylist(makePlaylist(QStringLiteral("vacía"))).isEmpty());
}

TEST_F(PlaylistOperations, RenameSetsNameAndDate)
{
    const Playlist p = addPlaylist({id(0)});
    // The surrounding spaces are kept; the name is stored as given.
    store().renamePlaylist(p.id, QStringLiteral(" Nuevo nombre "));
    EXPECT_EQ(stored().name, QStringLiteral(" Nuevo nombre "));
    EXPECT_EQ(stored().dateModified, now);
    EXPECT_EQ(onDisk(), store().playlists());

    store().renamePlaylist(QUuid::createUuid(), QStringLiteral("nadie"));
    EXPECT_EQ(stored().name, QStringLiteral(" Nuevo nombre "));
}

TEST_F(PlaylistOperations, UnknownPlaylistChangesAndSavesNothingExceptDelete)
{
    const Playlist p = addPlaylist({id(0), id(1)});
    const QUuid nobody = QUuid::createUuid();
    store().renamePlaylist(nobody, QStringLiteral("x"));
    store().addTrackToPlaylist(id(2), nobody);
    store().removeTrackFromPlaylist(id(0), nobody);
    store().moveTracksInPlaylist({0}, 2, nobody);
    // A known playlist with nothing to remove counts as no change as well: neither its date nor
    // the file is touched.
    store().removeTrackFromPlaylist(id(3), p.id);  // not in the list
    EXPECT_FALSE(exists(QStringLiteral("playlists.json")));
    EXPECT_EQ(stored(), p);

    // Deleting saves even when nothing matched, and the save writes both files.
    store().deletePlaylist(nobody);
    EXPECT_TRUE(exists(QStringLiteral("tracks.json")));
    EXPECT_EQ(onDisk(), QList<Playlist>{p});
}

TEST_F(PlaylistOperations, AddNeverDuplicatesButAlwaysTouchesAndSaves)
{
    const Playlist p = addPlaylist({id(0)});
    // The identifier is already present, so the list stays as it is, yet the date is renewed and
    // the file written.
    store().addTrackToPlaylist(id(0), p.id);
    EXPECT_EQ(stored().trackIDs, QList<QUuid>{id(0)});
    EXPECT_EQ(stored().dateModified, now);
    EXPECT_EQ(onDisk(), store().playlists());

    const QUuid stranger = QUuid::createUuid();  // need not be a library track
    store().addTrackToPlaylist(stranger, p.id);
    EXPECT_EQ(stored().trackIDs, (QList<QUuid>{id(0), stranger}));
}

TEST_F(PlaylistOperations, RemoveTakesOnlyTheFirstOccurrence)
{
    // With the list 0, 1, 0 the first entry goes and 1, 0 remains.
    const Playlist p = addPlaylist({id(0), id(1), id(0)});
    store().removeTrackFromPlaylist(id(0), p.id);
    EXPECT_EQ(stored().trackIDs, (QList<QUuid>{id(1), id(0)}));
    EXPECT_EQ(stored().dateModified, now);
    EXPECT_EQ(onDisk(), store().playlists());
}

TEST_F(PlaylistOperations, MoveKeepsRelativeOrderBeforeTheDestination)
{
    struct Case {
        QSet<qsizetype> positions;
        // Counted in the list before anything is taken out. Moving positions 0 and 2 to 3 leaves
        // 1, 3 and puts the pair before 3, giving 1, 0, 2, 3.
        qsizetype destination;
        QList<int> expected;
    };
    const Case cases[] = {
        {{0}, 2, {1, 0, 2, 3}},
        {{3}, 0, {3, 0, 1, 2}},
        {{0, 1}, 4, {2, 3, 0, 1}},
        {{1, 3}, 0, {1, 3, 0, 2}},
        {{0, 2}, 3, {1, 0, 2, 3}},
        {{2}, 2, {0, 1, 2, 3}},
        {{1}, 99, {0, 2, 3, 1}},     // a destination past the end is kept at the end
        {{7, 0}, 4, {1, 2, 3, 0}},   // a position outside the list is ignored
    };
    for (const Case& c : cases) {
        // Emptied so that stored(), which reads index 0, sees this case's playlist.
        store().setPlaylists({});
        const Playlist p = addPlaylist({id(0), id(1), id(2), id(3)});
        store().moveTracksInPlaylist(c.positions, c.destination, p.id);
        QList<QUuid> expected;
        for (int i : c.expected)
            expected.append(id(i));
        EXPECT_EQ(stored().trackIDs, expected) << "destination " << c.destination;
        // Holds even for moving position 2 to 2, which leaves the order unchanged.
        EXPECT_EQ(stored().dateModified, now);
    }
    EXPECT_EQ(onDisk(), store().playlists());
}

TEST_F(PlaylistOperations, DeleteRemovesEveryPlaylistWithThatIdentifier)
{
    const Playlist keep = addPlaylist({id(0)});
    const Playlist gone = addPlaylist({id(1)});
    Playlist twin = gone;
    twin.name = QStringLiteral("gemela");
    // The twin goes to the front, so the matches lie on both sides of the playlist to keep and
    // stopping at the first one would fail.
    store().modifyPlaylists([&](QList<Playlist>& playlists) { playlists.prepend(twin); });
    store().deletePlaylist(gone.id);
    EXPECT_EQ(store().playlists(), QList<Playlist>{keep});
    EXPECT_EQ(onDisk(), QList<Playlist>{keep});
}
