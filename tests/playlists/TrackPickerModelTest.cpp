/*
 * Checks the model behind picking tracks for a playlist, against a store filled afresh for each
 * test. The tests pass the store's tracks to filter and its playlists to refreshMembers. toggleRow
 * then takes a position in the filtered rows and writes to the store, while the count text and
 * isMember tell what the model knows. When a test changes the store from outside, it calls
 * refreshMembers before reading the model again.
 */
#include "playlists/TrackPickerModel.h"

#include "library/LibraryFixture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

class TrackPicker : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_tracks = {makeTrack(QStringLiteral("Canción animal"), QStringLiteral("SODA")),
                    makeTrack(QStringLiteral("Corazón"), QStringLiteral("Fito")),
                    makeTrack(QStringLiteral("Zona"), QStringLiteral("Charly"))};
        // Puts the searched word into an album, so a search for "soda" that also matched albums
        // would return two tracks instead of one.
        m_tracks[2].album = QStringLiteral("Soda disco");
        store().setTracks(m_tracks);
        m_playlist.id = QUuid::createUuid();
        m_playlist.name = QStringLiteral("Viaje");
        store().setPlaylists({m_playlist});
    }
    QList<Track> m_tracks;
    Playlist m_playlist;
};

}  // namespace

TEST_F(TrackPicker, FilterByTitleOrArtistIgnoringCaseButNotAccents)
{
    TrackPickerModel picker(m_playlist.id);
    const auto titles = [&](const QString& query) {
        picker.filter(query, store().tracks());
        QStringList out;
        for (const Track& t : picker.tracks())
            out << t.title;
        return out;
    };
    // A query of blanks counts as no query, so all three tracks pass.
    EXPECT_EQ(titles(QStringLiteral("   ")).size(), 3);
    EXPECT_EQ(titles(QStringLiteral("soda")), QStringList{QStringLiteral("Canción animal")});  // artist, not album
    EXPECT_EQ(titles(QStringLiteral("nimal")), QStringList{QStringLiteral("Canción animal")});
    EXPECT_EQ(titles(QStringLiteral("corazon")), QStringList{});  // accents count
    // Outer blanks are dropped and case is ignored for accented letters too, so Ó matches ó
    // although a plain o does not.
    EXPECT_EQ(titles(QStringLiteral(" CORAZÓN ")), QStringList{QStringLiteral("Corazón")});
}

TEST_F(TrackPicker, ClicksStoreAndTheCounterFollowsTheStoredPlaylist)
{
    TrackPickerModel picker(m_playlist.id);
    // An empty query leaves all three tracks in store order, so row 0 is m_tracks[0] and row 2 is
    // m_tracks[2].
    picker.filter(QString(), store().tracks());
    picker.refreshMembers(store().playlists());
    EXPECT_EQ(picker.countText(), QStringLiteral("0 canciones en la lista"));
    EXPECT_TRUE(picker.toggleRow(0));
    EXPECT_EQ(picker.countText(), QStringLiteral("1 canción en la lista"));
    EXPECT_TRUE(picker.toggleRow(2));
    EXPECT_EQ(picker.countText(), QStringLiteral("2 canciones en la lista"));
    EXPECT_EQ(store().playlists()[0].trackIDs, (QList<QUuid>{m_tracks[0].id, m_tracks[2].id}));
    EXPECT_TRUE(picker.toggleRow(0));
    EXPECT_EQ(picker.countText(), QStringLiteral("1 canción en la lista"));
    // With three rows, 3 is the first index past the end. It and -1 are refused with false.
    EXPECT_FALSE(picker.toggleRow(3));
    EXPECT_FALSE(picker.toggleRow(-1));

    // A song listed twice counts once; a click removes only its first entry and it stays a member.
    store().modifyPlaylists([&](QList<Playlist>& lists) { lists[0].trackIDs = {m_tracks[1].id, m_tracks[1].id}; });
    picker.refreshMembers(store().playlists());
    EXPECT_EQ(picker.countText(), QStringLiteral("1 canción en la lista"));
    picker.toggleRow(1);
    EXPECT_TRUE(picker.isMember(m_tracks[1].id));
    EXPECT_EQ(store().playlists()[0].trackIDs, QList<QUuid>{m_tracks[1].id});

    // The playlist deleted meanwhile: no members; clicks reach a store that does nothing.
    store().setPlaylists({});
    picker.refreshMembers(store().playlists());
    EXPECT_EQ(picker.countText(), QStringLiteral("0 canciones en la lista"));
    picker.toggleRow(0);
    EXPECT_FALSE(picker.isMember(m_tracks[0].id));
}
