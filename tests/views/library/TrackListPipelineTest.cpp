/*
 * Checks the steps that turn a library source into the rows of a song list: sourceTracks picks the
 * tracks, filterTracks narrows them by text and sortTracks orders them. Along with a playlist's
 * rows go their positions in the stored id list, which can differ from the row numbers because ids
 * without a track are skipped. Sorting permutes those positions with the rows, and reorderFor uses
 * them to turn a drag between rows into a move within the stored list. The summary and empty-list
 * texts are checked as well. Most tests are tables of input and expected titles.
 */
#include "SongListFixture.h"

#include "library/SmartPlaylist.h"
#include "views/library/TrackListPipeline.h"
#include "views/library/TrackTextKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sondrel;
using namespace sondrel::test;

namespace {

QStringList titles(const QList<Track>& tracks)
{
    QStringList out;
    for (const Track& t : tracks)
        out << t.title;
    return out;
}

class Pipeline : public SongListTest {
protected:
    TrackTextKeys keys;
};

TEST_F(Pipeline, SourcesOfEverySevenKinds)
{
    // The albums and track numbers are chosen so that library order, album order and title order
    // all differ; the track without a number shows where such tracks go.
    Track a = songTrack(QStringLiteral("Zeta"), QStringLiteral("Ana"), QStringLiteral("Disco 10"));
    a.trackNumber = 2;
    a.genre = QStringLiteral("Rock");
    Track b = songTrack(QStringLiteral("Alfa"), QStringLiteral("Ana"), QStringLiteral("Disco 10"));
    Track c = songTrack(QStringLiteral("Beta"), QStringLiteral("Ana"), QStringLiteral("Disco 2"));
    c.trackNumber = 1;
    Track d = songTrack(QStringLiteral("Gama"), QStringLiteral("Beto"), QStringLiteral("Disco 10"));
    d.trackNumber = 1;
    // Decomposed "é": canonically equal to the composed form used in the source below.
    Track e = songTrack(QStringLiteral("Delta"), QStringLiteral("Jose\u0301"), QStringLiteral("Otro"));
    library().setTracks({a, b, c, d, e});
    // One id has no track and one track appears twice: the unknown id is skipped and the repeat is
    // kept, giving "Gama", "Zeta", "Gama".
    const Playlist playlist = songPlaylist(QStringLiteral("L"), {d.id, QUuid::createUuid(), a.id, d.id});
    library().setPlaylists({playlist});
    SmartPlaylist smart;
    smart.id = QUuid::createUuid();
    smart.name = QStringLiteral("S");
    SmartRule rule;
    rule.type = RuleType::artist;
    rule.value = QStringLiteral("Beto");
    smart.rules = {rule};
    library().setSmartPlaylists({smart});

    struct Case {
        LibrarySource source;
        QStringList expected;
    };
    // Unknown playlist ids give an empty list. Artist names are matched with regard to case, so
    // "ana" finds nothing, while both spellings of "José" are equal. An empty genre gathers the
    // tracks without one, in library order. A filter with neither artist nor album takes
    // everything, ordered by album: "Disco 2", "Disco 10", "Otro".
    const Case cases[] = {
        {LibrarySource::allSongs(), {"Zeta", "Alfa", "Beta", "Gama", "Delta"}},
        {LibrarySource::playlist(playlist.id), {"Gama", "Zeta", "Gama"}},
        {LibrarySource::playlist(QUuid::createUuid()), {}},
        {LibrarySource::smart(smart.id), {"Gama"}},
        {LibrarySource::smart(QUuid::createUuid()), {}},
        // numbered first by number, then by title
        {LibrarySource::album(QStringLiteral("Disco 10")), {"Gama", "Zeta", "Alfa"}},
        // albums in numeric text order: "Disco 2" before "Disco 10"
        {LibrarySource::artist(QStringLiteral("Ana")), {"Beta", "Zeta", "Alfa"}},
        {LibrarySource::artist(QStringLiteral("José")), {"Delta"}},
        {LibrarySource::artist(QStringLiteral("ana")), {}},
        {LibrarySource::genre(QStringLiteral("Rock")), {"Zeta"}},
        {LibrarySource::genre(QString()), {"Alfa", "Beta", "Gama", "Delta"}},
        {LibrarySource::filter(QStringLiteral("Ana"), std::nullopt), {"Beta", "Zeta", "Alfa"}},
        {LibrarySource::filter(std::nullopt, QStringLiteral("Disco 10")), {"Gama", "Zeta", "Alfa"}},
        {LibrarySource::filter(std::nullopt, std::nullopt), {"Beta", "Gama", "Zeta", "Alfa", "Delta"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(trackList::sourceTracks(c.source, library(), keys).tracks), c.expected) << c.source.key().toStdString();

    const auto fromPlaylist = trackList::sourceTracks(LibrarySource::playlist(playlist.id), library(), keys);
    // Position 1 is the id without a track, so the three rows stand at 0, 2 and 3 of the stored
    // list.
    EXPECT_EQ(fromPlaylist.playlistPositions, (QList<qsizetype>{0, 2, 3}));
}

TEST_F(Pipeline, PlaylistSortByTitleOnlyWithNaturalKey)
{
    library().setTracks({});
    QList<Track> rows{songTrack("c"), songTrack("A"), songTrack("b")};
    // With the natural key the direction has no effect: the playlist flag alone sorts by title,
    // upwards even though descending is passed here, and without the flag the rows keep their
    // order.
    EXPECT_EQ(titles(trackList::sortTracks(rows, TrackSortKey::natural, false, true, keys)),
              (QStringList{"A", "b", "c"}));
    EXPECT_EQ(titles(trackList::sortTracks(rows, TrackSortKey::natural, true, false, keys)),
              (QStringList{"c", "A", "b"}));
}

TEST(TrackListFilter, TrimsIgnoresCaseKeepsAccentsAndSearchesThreeFields)
{
    // The word "noche" sits in a title, a genre and an album in turn. The genre is not searched,
    // so "Otra" must never be found by it.
    Track noche = songTrack(QStringLiteral("La Noche"));
    Track genreOnly = songTrack(QStringLiteral("Otra"));
    genreOnly.genre = QStringLiteral("noche");
    Track cancion = songTrack(QStringLiteral("Canción"));
    Track decomposed = songTrack(QStringLiteral("Algo"), QStringLiteral("Jose\u0301"));
    Track byAlbum = songTrack(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Noches"));
    const QList<Track> all{noche, genreOnly, cancion, decomposed, byAlbum};
    struct Case {
        QString filter;
        QStringList expected;
    };
    // The trimmed text is searched as one piece, so "noche la" fails where "la noche" succeeds.
    // Accents count, "cancion" does not find "Canción", but composed and decomposed letters are
    // equal. A blank filter lets everything through.
    const Case cases[] = {
        {QStringLiteral("  noche \n"), {"La Noche", "X"}},
        {QStringLiteral("NOCHE"), {"La Noche", "X"}},
        {QStringLiteral("cancion"), {}},
        {QStringLiteral("canción"), {"Canción"}},
        {QStringLiteral("josé"), {"Algo"}},
        {QStringLiteral("la noche"), {"La Noche"}},
        {QStringLiteral("noche la"), {}},
        {QStringLiteral("   "), {"La Noche", "Otra", "Canción", "Algo", "X"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(titles(trackList::filterTracks(all, c.filter)), c.expected) << c.filter.toStdString();
}

TEST(TrackListSort, KeysAndOrdersKeepTiesInSourceOrderBothWays)
{
    TrackTextKeys keys;
    Track a = songTrack("a", "x", "x", 180);
    Track b = songTrack("b", "x", "x", 120);
    Track c = songTrack("c", "x", "x", 180);
    // Tracks a and c tie at 180 seconds and keep their order when descending too. Simply reversing
    // the ascending result b, a, c would give c, a, b instead.
    EXPECT_EQ(titles(trackList::sortTracks({a, b, c}, TrackSortKey::duration, false, false, keys)),
              (QStringList{"a", "c", "b"}));
    EXPECT_EQ(titles(trackList::sortTracks({a, b, c}, TrackSortKey::duration, true, false, keys)),
              (QStringList{"b", "a", "c"}));

    // A missing rating sorts like a rating of 0, so three of these tie and stay in source order in
    // both directions.
    Track unrated1 = songTrack("u1"), one = songTrack("one"), unrated2 = songTrack("u2"), zero = songTrack("zero");
    one.rating = 1;
    zero.rating = 0;
    const QList<Track> rated{unrated1, one, unrated2, zero};
    EXPECT_EQ(titles(trackList::sortTracks(rated, TrackSortKey::rating, true, false, keys)),
              (QStringList{"u1", "u2", "zero", "one"}));
    EXPECT_EQ(titles(trackList::sortTracks(rated, TrackSortKey::rating, false, false, keys)),
              (QStringList{"one", "u1", "u2", "zero"}));

    // The track without a genre comes first when ascending, as an empty text would.
    Track g1 = songTrack("g1"), g2 = songTrack("g2"), g3 = songTrack("g3");
    g1.genre = QStringLiteral("rock");
    g3.genre = QStringLiteral("Jazz");
    EXPECT_EQ(titles(trackList::sortTracks({g1, g2, g3}, TrackSortKey::genre, true, false, keys)),
              (QStringList{"g2", "g3", "g1"}));

    // Digits compare as numbers, so 2 comes before 10, and the lower-case "tema" does not move its
    // track away from the others.
    Track t10 = songTrack("Tema 10"), t2 = songTrack("tema 2"), t1 = songTrack("Tema 1");
    EXPECT_EQ(titles(trackList::sortTracks({t10, t2, t1}, TrackSortKey::title, true, false, keys)),
              (QStringList{"Tema 1", "tema 2", "Tema 10"}));
    EXPECT_EQ(titles(trackList::sortTracks({t10, t2, t1}, TrackSortKey::title, false, false, keys)),
              (QStringList{"Tema 10", "tema 2", "Tema 1"}));

    // Same artist text in different case: a tie, source order either way.
    Track p = songTrack("p", "Ana"), q = songTrack("q", "ana"), r = songTrack("r", "Beto");
    EXPECT_EQ(titles(trackList::sortTracks({q, r, p}, TrackSortKey::artist, true, false, keys)),
              (QStringList{"q", "p", "r"}));
    EXPECT_EQ(titles(trackList::sortTracks({q, r, p}, TrackSortKey::artist, false, false, keys)),
              (QStringList{"r", "q", "p"}));

    Track m = songTrack("m"), n = songTrack("n"), o = songTrack("o");
    m.playCount = 3;
    n.playCount = 1;
    o.playCount = 3;
    m.dateAdded = Date{30};
    n.dateAdded = Date{10};
    o.dateAdded = Date{20};
    EXPECT_EQ(titles(trackList::sortTracks({m, n, o}, TrackSortKey::plays, false, false, keys)),
              (QStringList{"m", "o", "n"}));
    EXPECT_EQ(titles(trackList::sortTracks({m, n, o}, TrackSortKey::dateAdded, true, false, keys)),
              (QStringList{"n", "o", "m"}));
    // The positions are changed in place to follow their rows: ascending by date gives n, o, m, so
    // 7, 8, 9 becomes 8, 9, 7.
    QList<qsizetype> positions{7, 8, 9};
    trackList::sortTracks({m, n, o}, TrackSortKey::dateAdded, true, false, keys, &positions);
    EXPECT_EQ(positions, (QList<qsizetype>{8, 9, 7}));
}

TEST(TrackListTexts, SummaryAndEmptyStates)
{
    struct Case {
        QList<double> durations;
        QString expected;
    };
    // Seconds are added first and cut to whole minutes afterwards: 100.9 + 19.5 = 120.4 gives 2
    // min, where cutting each first would give 119 and 1 min. 3725 seconds make 1 h 2 min.
    // Negative, NaN and minus infinite durations add nothing, yet their tracks are counted: 3360
    // with -60 stays at 56 min.
    const Case cases[] = {
        {{}, QString()},
        {{100.9, 19.5}, QStringLiteral("2 canciones · 2 min")},
        {{59}, QStringLiteral("1 canción · 0 min")},
        {{3000, 725}, QStringLiteral("2 canciones · 1 h 2 min")},
        {{3900}, QStringLiteral("1 canción · 1 h 5 min")},
        {{std::numeric_limits<double>::quiet_NaN(), 60}, QStringLiteral("2 canciones · 1 min")},
        {{3360, -60}, QStringLiteral("2 canciones · 56 min")},
        {{-std::numeric_limits<double>::infinity(), 120}, QStringLiteral("2 canciones · 2 min")},
        {{-5}, QStringLiteral("1 canción · 0 min")},
    };
    for (const Case& c : cases) {
        QList<Track> tracks;
        for (double d : c.durations)
            tracks << songTrack("t", "a", "b", d);
        EXPECT_EQ(trackList::summaryText(tracks), c.expected);
    }

    const QUuid id = QUuid::createUuid();
    // With the second argument true the text speaks of missing results, even for a playlist that
    // has its own text when it is empty.
    EXPECT_EQ(trackList::emptyText(LibrarySource::playlist(id), true), QStringLiteral("Sin resultados."));
    EXPECT_EQ(trackList::emptyText(LibrarySource::allSongs(), false),
              QStringLiteral("Tu biblioteca está vacía.\nArrastrá archivos o carpetas acá, o usá Archivo ▸ Agregar música…"));
    EXPECT_EQ(trackList::emptyText(LibrarySource::playlist(id), false),
              QStringLiteral("Esta lista está vacía.\nAgregá canciones con el botón de abajo o arrastrá archivos acá."));
    EXPECT_EQ(trackList::emptyText(LibrarySource::smart(id), false), QStringLiteral("Esta lista está vacía."));
    for (const LibrarySource& s : {LibrarySource::album("x"), LibrarySource::artist("x"), LibrarySource::genre("x"),
                                   LibrarySource::filter(std::nullopt, std::nullopt)})
        EXPECT_EQ(trackList::emptyText(s, false), QStringLiteral("No hay canciones acá."));
}

TEST(TrackListReorder, OffsetsCarryPositionsAndSkipMissingIDs)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), gone = QUuid::createUuid();
    // Reordering is tested with rows that carry nothing but an id.
    auto row = [](const QUuid& id) {
        Track t;
        t.id = id;
        return t;
    };
    // Playlist [a, gone, b, c, a]: the rows are a, b, c, a at positions 0, 2, 3, 4.
    const QList<QUuid> ids{a, gone, b, c, a};
    const QList<Track> displayed{row(a), row(b), row(c), row(a)};
    const QList<qsizetype> positions{0, 2, 3, 4};
    // An empty "moved" means that no move is expected; the destination is then not compared.
    struct Case {
        const char* name;
        QList<trackList::DraggedRow> dragged;
        int dropRow;
        std::optional<QSet<qsizetype>> moved;
        qsizetype destination;
    };
    // The drop row counts visible rows, while the destination is an index into the stored ids
    // before anything is removed. Dropping at row 1 gives 2, since the id at position 1 has no
    // row; row 4, past the last one, and -1 both give 5, the end. A dragged position is used only
    // if it holds the dragged id: c is not at 1, so its first place, 3, is taken.
    const Case cases[] = {
        {"third row above first", {{c, 3}}, 0, QSet<qsizetype>{3}, 0},
        {"first row below last", {{a, 0}}, 4, QSet<qsizetype>{0}, 5},
        {"second copy of a repeated track", {{a, 4}}, 1, QSet<qsizetype>{4}, 2},
        {"drop on the second copy", {{b, 2}}, 3, QSet<qsizetype>{2}, 4},
        {"two rows apart", {{a, 0}, {c, 3}}, 1, QSet<qsizetype>{0, 3}, 2},
        {"stale position falls back to the first one", {{c, 1}}, 0, QSet<qsizetype>{3}, 0},
        {"no position given", {{b, std::nullopt}}, -1, QSet<qsizetype>{2}, 5},
        {"identifier not in the playlist", {{QUuid::createUuid(), 1}}, 0, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto result = trackList::reorderFor(ids, c.dragged, c.dropRow, displayed, positions);
        // Asserted rather than expected, because the checks below read both optionals and need
        // them to be filled.
        ASSERT_EQ(result.has_value(), c.moved.has_value()) << c.name;
        if (!result)
            continue;
        EXPECT_EQ(result->positions, *c.moved) << c.name;
        EXPECT_EQ(result->destination, c.destination) << c.name;
    }
}

TEST(TrackListReorder, OnlyPlainPlaylistsInStoredOrder)
{
    // A drop can be mapped to the stored list only while the rows follow its order. A sort key,
    // the title flag or a filter text therefore rules it out, as does a source that is no plain
    // playlist; a filter of blanks counts as none.
    const auto playlist = LibrarySource::playlist(QUuid::createUuid());
    EXPECT_TRUE(trackList::canReorder(playlist, TrackSortKey::natural, false, QStringLiteral("  ")));
    EXPECT_FALSE(trackList::canReorder(playlist, TrackSortKey::natural, false, QStringLiteral("x")));
    EXPECT_FALSE(trackList::canReorder(playlist, TrackSortKey::title, false, {}));
    EXPECT_FALSE(trackList::canReorder(playlist, TrackSortKey::natural, true, {}));
    EXPECT_FALSE(trackList::canReorder(LibrarySource::smart(QUuid::createUuid()), TrackSortKey::natural, false, {}));
    EXPECT_FALSE(trackList::canReorder(LibrarySource::allSongs(), TrackSortKey::natural, false, {}));
}

}  // namespace
