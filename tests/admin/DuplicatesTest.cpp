/*
 * Checks how duplicate songs are found, scored and merged. The free functions are tested first:
 * grouping by title and artist, the score that suggests which copy to keep, and the merge of the
 * removed copies' data into the kept one. The later tests drive the review, which is built from a
 * list of tracks, lets a radio choose the copy per group and, after a confirmation, applies the
 * merge to the store. Its merge() gives an empty result when nothing was confirmed or there was
 * nothing to ask, and otherwise the number of copies removed.
 */
#include "admin/AdminFixture.h"
#include "admin/DuplicateGroups.h"
#include "admin/DuplicatesReview.h"

using namespace sondrel;
using sondrel::test::waitUntil;

namespace {


// Comparing ids checks identity and order while ignoring the fields that a merge changes.
QList<QUuid> idsOf(const QList<Track>& tracks)
{
    QList<QUuid> ids;
    for (const Track& t : tracks)
        ids << t.id;
    return ids;
}

class DuplicatesTest : public test::AdminTest {
protected:
    // The shared default artist lets tests form groups by title alone.
    static Track copy(const QString& title, const QString& artist = QStringLiteral("Artista"))
    {
        return makeTrack(title, artist);
    }
};

}  // namespace

TEST_F(DuplicatesTest, GroupsShareTrimmedLowerCasedTitleAndArtistAndSortByCodePoints)
{
    const Track a1 = copy(QStringLiteral("luna "), QStringLiteral("ZETA"));
    const Track a2 = copy(QStringLiteral("Luna"), QStringLiteral(" zeta\n"));
    const Track b1 = copy(QStringLiteral("Zorro"));
    const Track b2 = copy(QStringLiteral("zorro"));
    const Track lone = copy(QStringLiteral("Luna"), QStringLiteral("Otro"));  // same title, other artist
    // The copies are passed interleaved. Within a group they keep the order of the list, and the
    // groups are ordered by title as written: by lower-cased keys "luna" would come before
    // "zorro".
    const QList<DuplicateGroup> groups = duplicateGroups({a1, b1, lone, a2, b2});
    ASSERT_EQ(groups.size(), 2);
    // Upper-case letters sort before lower-case ones: "Zorro" < "luna ".
    EXPECT_EQ(idsOf(groups[0]), (QList<QUuid>{b1.id, b2.id}));
    EXPECT_EQ(idsOf(groups[1]), (QList<QUuid>{a1.id, a2.id}));
}

TEST_F(DuplicatesTest, SuggestedCopyIsTheFirstWithTheHighestScore)
{
    // Five plays score 5. Artwork adds 2, which gives 7. The third copy also reaches 7: 2 for the
    // rating, 3 for genre, year and album together, and 2 for its plays.
    Track five = copy(QStringLiteral("T"));
    five.playCount = 5;
    Track seven = copy(QStringLiteral("T"));
    seven.artworkData = QByteArray("x");
    seven.playCount = 5;
    Track alsoSeven = copy(QStringLiteral("T"));
    alsoSeven.rating = 0;  // any stored rating scores 2
    alsoSeven.genre = QStringLiteral("Rock");
    alsoSeven.year = 2000;
    alsoSeven.album = QStringLiteral("A");
    alsoSeven.playCount = 2;
    EXPECT_EQ(duplicateKeepScore(five), 5);
    EXPECT_EQ(duplicateKeepScore(seven), 7);
    EXPECT_EQ(duplicateKeepScore(alsoSeven), 7);
    // Two copies tie at 7, and the earlier one in the list wins.
    EXPECT_EQ(defaultKeptTrackID({five, seven, alsoSeven}), seven.id);
    EXPECT_EQ(duplicateRowText(alsoSeven), QStringLiteral("A  ·  3:00  ·  2 reprod.  ·  ★ 0"));

    Track full = copy(QStringLiteral("T"));
    full.album = QStringLiteral("Noche");
    // 205 seconds are 3 minutes and 25 seconds, shown as 3:25.
    full.duration = 205;
    full.playCount = 12;
    full.rating = 4;
    full.artworkData = QByteArray("x");
    EXPECT_EQ(duplicateRowText(full), QStringLiteral("Noche  ·  3:25  ·  12 reprod.  ·  ★ 4  ·  con portada"));
    // Without an album the row says so, while a missing rating or cover simply leaves out its
    // part.
    EXPECT_EQ(duplicateRowText(five), QStringLiteral("Sin álbum  ·  3:00  ·  5 reprod."));
}

TEST_F(DuplicatesTest, KeptCopyTakesCountsHistoryBestRatingAndFirstArtwork)
{
    Track kept = copy(QStringLiteral("T"));
    kept.playCount = 3;
    kept.skipCount = 1;
    // The two histories overlap in time, so joining them end to end would give 100, 400, 200, 500.
    // The merged list must be sorted.
    kept.playHistory = {Date{100}, Date{400}};
    kept.lastPlayed = Date{400};
    Track rated = copy(QStringLiteral("T"));
    rated.playCount = 2;
    rated.rating = 5;
    rated.skipCount = 2;
    rated.playHistory = {Date{200}, Date{500}};
    rated.lastPlayed = Date{500};
    rated.artworkData = QByteArray("primera");
    Track later = copy(QStringLiteral("T"));
    later.playCount = 4;
    later.artworkData = QByteArray("segunda");

    const Track merged = mergedKeptTrack(kept, {rated, later});
    // Plays add up over the three copies, 3 + 2 + 4, and skips likewise, 1 + 2 + 0.
    EXPECT_EQ(merged.playCount, 9);
    EXPECT_EQ(merged.skipCount, 3);
    EXPECT_EQ(merged.rating, 5);
    // Both removed copies have artwork and the kept one has none, so the first in the list
    // supplies it.
    EXPECT_EQ(merged.artworkData, QByteArray("primera"));
    EXPECT_EQ(merged.playHistory, (QList<Date>{Date{100}, Date{200}, Date{400}, Date{500}}));
    EXPECT_EQ(merged.lastPlayed, Date{500});

    Track four = copy(QStringLiteral("T"));
    four.rating = 4;
    Track three = copy(QStringLiteral("T"));
    three.rating = 3;
    EXPECT_EQ(mergedKeptTrack(four, {three}).rating, 4);
    // A rating of 0 on a removed copy is not carried over: the kept copy stays without a rating
    // instead of getting 0.
    Track zero = copy(QStringLiteral("T"));
    zero.rating = 0;
    EXPECT_FALSE(mergedKeptTrack(kept, {zero}).rating);
}

TEST_F(DuplicatesTest, MergedHistoryKeepsTheNewestPlays)
{
    Track kept = copy(QStringLiteral("T"));
    Track other = copy(QStringLiteral("T"));
    // One copy takes the even times and the other the odd ones, which gives 600 plays from 0 to
    // 599. With 100 as the first one left, the 100 oldest are dropped and 500 stay.
    for (int i = 0; i < 300; ++i) {
        kept.playHistory << Date{double(2 * i)};
        other.playHistory << Date{double(2 * i + 1)};
    }
    const Track merged = mergedKeptTrack(kept, {other});
    ASSERT_EQ(merged.playHistory.size(), LibraryManager::kPlayHistoryLimit);
    EXPECT_EQ(merged.playHistory.first(), Date{100});
    EXPECT_EQ(merged.playHistory.last(), Date{599});
}

TEST_F(DuplicatesTest, ReviewMergesTheChosenCopiesIntoTheLibraryAndPlaylists)
{
    Track k = copy(QStringLiteral("Tema"));
    k.playCount = 3;
    Track x = copy(QStringLiteral("tema"));
    x.playCount = 2;
    x.rating = 5;
    Track y = copy(QStringLiteral("Tema "));
    // Scores here are 3 for k, 4 for x (2 plays and 2 for its rating) and 5 for y.
    y.playCount = 5;  // suggested: highest score
    Track p1 = copy(QStringLiteral("Par"));
    Track p2 = copy(QStringLiteral("par"));
    Track a = copy(QStringLiteral("A"));
    Track b = copy(QStringLiteral("B"));
    store().setTracks({a, k, p1, x, b, y, p2});
    const Playlist around = makePlaylist(QStringLiteral("Alrededor"), {a.id, x.id, b.id});
    const Playlist both = makePlaylist(QStringLiteral("Ambas"), {k.id, y.id});
    store().setPlaylists({around, both});
    settle();
    EXPECT_EQ(admin().stats().duplicateGroups, 2);
    EXPECT_EQ(admin().stats().duplicateTracks, 5);

    DuplicatesReview review(store().tracks());
    ASSERT_EQ(review.groups().size(), 2);
    ASSERT_EQ(review.radios().size(), 5);
    // "Par" sorts before "Tema": radios 0-1 are the pair, 2-4 the three copies.
    EXPECT_TRUE(review.isOn(4));  // y suggested
    review.radioClicked(2);       // keep k instead
    EXPECT_TRUE(review.isOn(2));
    EXPECT_FALSE(review.isOn(4));
    EXPECT_TRUE(review.isOn(0));  // the other group is untouched
    review.radioClicked(99);      // outside: ignored
    // One copy goes from the pair and two go from the group of three.
    EXPECT_EQ(review.copiesToRemove(), 3);

    dialogs.alertAnswers.enqueue(1);  // "Cancelar"
    // A cancelled merge returns no number at all, and the choice made by radio survives for the
    // second attempt.
    EXPECT_FALSE(review.merge(store()));
    EXPECT_EQ(store().tracks().size(), 7);

    dialogs.alertAnswers.enqueue(0);
    const auto removed = review.merge(store());
    ASSERT_EQ(removed, 3);
    ASSERT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.alerts[1].message, QStringLiteral("¿Combinar duplicados?"));
    EXPECT_EQ(dialogs.alerts[1].informative,
              QStringLiteral("Se van a eliminar 3 copias, conservando la marcada en cada grupo. Las listas que tenían "
                             "alguna copia eliminada van a quedar con la que se conserva."));
    EXPECT_EQ(dialogs.alerts[1].buttons.first(), QStringLiteral("Combinar"));

    // Kept copies stay at their own place in the library, p1 being the suggested one of its pair.
    EXPECT_EQ(idsOf(store().tracks()), (QList<QUuid>{a.id, k.id, p1.id, b.id}));
    const Track& kept = store().tracks()[1];
    // The plays of the three copies are summed: 3 + 2 + 5.
    EXPECT_EQ(kept.playCount, 10);
    EXPECT_EQ(kept.rating, 5);
    // The kept copy joins at the end of the playlist and does not take the place of x. A playlist
    // that already has it just loses the other copy.
    EXPECT_EQ(store().playlists()[0].trackIDs, (QList<QUuid>{a.id, b.id, k.id}));
    EXPECT_EQ(store().playlists()[1].trackIDs, (QList<QUuid>{k.id}));

    admin().duplicatesMerged(*removed);
    EXPECT_EQ(admin().statusText(), QStringLiteral("Duplicados combinados: se eliminaron 3 copias."));
    EXPECT_EQ(reloaded().tracks().size(), 4);  // saved
}

TEST_F(DuplicatesTest, AKeptCopyThatLeftTheLibraryKeepsItsGroup)
{
    const Track k = copy(QStringLiteral("T"));
    const Track x = copy(QStringLiteral("T"));
    store().setTracks({k, x});
    DuplicatesReview review(store().tracks());
    review.radioClicked(0);
    // The review still holds both copies from when it was built. Removing x now would leave no
    // copy of the song, so its group is skipped and the confirmed merge reports 0.
    store().setTracks({x});  // deleted meanwhile
    dialogs.alertAnswers.enqueue(0);
    EXPECT_EQ(review.merge(store()), 0);
    EXPECT_EQ(idsOf(store().tracks()), QList<QUuid>{x.id});
}

TEST_F(DuplicatesTest, NoGroupsMeansNothingToMerge)
{
    store().setTracks({copy(QStringLiteral("A")), copy(QStringLiteral("B"))});
    DuplicatesReview review(store().tracks());
    EXPECT_TRUE(review.groups().isEmpty());
    // No answer is queued, as merge() has to return before asking.
    EXPECT_FALSE(review.merge(store()));
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}
