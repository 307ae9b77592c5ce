/*
 * Checks how PlaylistIO reads M3U bytes into library tracks and missing entries, and how it writes
 * a playlist back as M3U text. On the way in, bytes are decoded, cut into trimmed lines and
 * matched against the library by file name or by the artist and title of an #EXTINF line. On the
 * way out, a playlist and its tracks become a header, a name line and two lines per track. The
 * last tests cover file names for export and sorting by title. Tracks with a file are created in
 * the test's own folder, so exported paths point to files that exist.
 */
#include "playlists/PlaylistIO.h"

#include "platform/Bookmark.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>

using namespace sondrel;
using PlaylistIO::MissingEntry;

namespace {

class M3U : public test::IsolatedTest {
protected:
    // A library track whose file (an empty file under the test's folder) exists.
    Track trackWithFile(const QString& relativePath, const QString& title, const QString& artist = QStringLiteral("Artista"),
                        double duration = 200)
    {
        // Files go below music/, so the tests on written text expect paths that start with
        // tempPath("music/").
        return test::withNewFile(track(title, artist, duration), tempPath(QStringLiteral("music/") + relativePath));
    }
    static Track track(const QString& title, const QString& artist = QStringLiteral("Artista"), double duration = 200)
    {
        // This track gets no path. It can be matched only through artist and title, and it is
        // exported as "artist - title" where a path would stand.
        Track t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.artist = artist;
        t.duration = duration;
        return t;
    }
    static QStringList titles(const QList<Track>& tracks)
    {
        // The order is kept, so one comparison checks both which tracks were found and in what
        // order.
        QStringList out;
        for (const Track& t : tracks)
            out << t.title;
        return out;
    }
    static std::optional<PlaylistIO::ParseResult> parse(const QByteArray& bytes, const QList<Track>& library)
    {
        // "archivo" is the name to fall back on. A test that expects it as the list name shows
        // that no #PLAYLIST line was used.
        return PlaylistIO::parseM3U(bytes, library, QStringLiteral("archivo"));
    }
};

Playlist playlist(const QString& name)
{
    // The track IDs stay empty because m3uText receives the tracks as a separate argument.
    Playlist p;
    p.id = QUuid::createUuid();
    p.name = name;
    return p;
}

}  // namespace

TEST_F(M3U, TextIsUtf8ElseLatin1)
{
    EXPECT_EQ(PlaylistIO::decodeText("Canci\xC3\xB3n"), QStringLiteral("Canción"));
    // F3 followed by an "n" is no valid UTF-8 sequence, so the whole text is read as Latin-1,
    // where F3 is "ó" and E1 is "á".
    EXPECT_EQ(PlaylistIO::decodeText("Canci\xF3n \xE1rbol"), QStringLiteral("Canción árbol"));
    // The byte order mark has to go, or the first line would not begin with #EXTM3U.
    EXPECT_EQ(PlaylistIO::decodeText("\xEF\xBB\xBF#EXTM3U"), QStringLiteral("#EXTM3U"));
    // A surrogate encoded in UTF-8 is not valid UTF-8.
    EXPECT_EQ(PlaylistIO::decodeText("a\xED\xA0\x80"), QStringLiteral("a\u00ED\u00A0\u0080"));

    // A Latin-1 file with accented names reads through the fallback and matches.
    const Track cancion = trackWithFile(QStringLiteral("Canción de cuna.mp3"), QStringLiteral("Canción de cuna"));
    // A hex escape swallows each hex digit after it. Here the letters that follow (s, n, l, o) are
    // not hex digits, so each escape ends where it should; keep that in mind when changing the
    // words.
    const auto result = parse("#EXTM3U\n#PLAYLIST:M\xFAsica\n/x/Canci\xF3n de cuna.flac\n#EXTINF:1,\xC1lvaro - Ni\xF1o\nb.mp3", {cancion});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name, QStringLiteral("Música"));
    // The entry ends in .flac and the library file in .mp3: the extension takes no part in the
    // match.
    EXPECT_EQ(titles(result->tracks), QStringList{QStringLiteral("Canción de cuna")});
    EXPECT_EQ(result->missing, (QList<MissingEntry>{{"b", QStringLiteral("Álvaro"), QStringLiteral("Niño")}}));
}

TEST_F(M3U, LinesSplitAtEveryLineBreakTrimmedAndEmptiesDropped)
{
    const QString text = QStringLiteral("#EXTM3U\r\n a.mp3\t\r\rb.mp3\rc.mp3\nd.mp3\u000Be.mp3\u000Cf.mp3\u0085g.mp3"
                                        "\u2028h.mp3\u2029 \t \ni.mp3\n");
    // Two pieces vanish: the empty one between the two carriage returns and the one of only spaces
    // and a tab before i.mp3.
    EXPECT_EQ(PlaylistIO::lines(text), (QStringList{"#EXTM3U", "a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3",
                                                    "g.mp3", "h.mp3", "i.mp3"}));
    // Only the ends are trimmed, since a file name may hold double spaces.
    EXPECT_EQ(PlaylistIO::lines(QStringLiteral("  spaces inside  kept ")), QStringList{"spaces inside  kept"});

    const Track a = trackWithFile(QStringLiteral("a.ogg"), QStringLiteral("A"));
    const Track b = trackWithFile(QStringLiteral("b.ogg"), QStringLiteral("B"));
    // With "\r\n" it makes no difference whether the pair counts as one break or two, because
    // empty lines are dropped.
    for (const QByteArray& separator : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        const auto result = parse("#EXTM3U" + separator + "a.mp3" + separator + "b.mp3" + separator, {a, b});
        ASSERT_TRUE(result);
        EXPECT_EQ(titles(result->tracks), (QStringList{"A", "B"}));
        EXPECT_TRUE(result->missing.isEmpty());
    }
}

TEST_F(M3U, AcceptsAHeaderOrAnyEntryAndRejectsTheRest)
{
    // Without an entry, a text needs #EXTM3U as its first line that is not blank. Comments or a
    // #PLAYLIST line alone give no result.
    const struct {
        QByteArray bytes;
        bool accepted;
    } rows[] = {
        {"", false},
        {"\n \r\n\t\n", false},
        {"#EXTM3U", true},
        {"#EXTM3U extra", true},
        {"#comment\n#another", false},
        {"#PLAYLIST:x\n#EXTM3U", false},   // the header must come first
        {"#extm3u\n#EXTINF:1,a", false},  // line classes are case-sensitive
        {"/music/a.mp3\nb.mp3", true},   // bare paths without a header
        {"#comment\nb.mp3", true},
        {"  #EXTM3U", true},             // trimmed first
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes.toStdString());
        // The library is empty, so acceptance depends on the text alone and not on a match.
        EXPECT_EQ(parse(row.bytes, {}).has_value(), row.accepted);
    }
}

TEST_F(M3U, EntryBaseNames)
{
    // Both kinds of slash separate folders, and a slash at the end is skipped. Only the last
    // extension is cut, so Song.Name.mp3 gives Song.Name, while the dot that starts .hidden begins
    // no extension. In file URLs percent escapes are decoded: %20 becomes a space and %23 a "#".
    const std::pair<QString, QString> rows[] = {
        {"C:\\Music\\01 Intro.mp3", "01 Intro"},
        {"../Music/01 Intro.flac", "01 Intro"},
        {"file:///Users/x/Music/01%20Intro.mp3", "01 Intro"},
        {"FILE:///Users/x/Music/01%20Intro.mp3", "01 Intro"},
        {"file://server/share/Tema%23uno.ogg", "Tema#uno"},
        {"file:///a/b c.mp3", "b c"},  // not a strict URL: kept as it stands
        {"\\\\server\\share\\Song.Name.mp3", "Song.Name"},
        {"01 Intro", "01 Intro"},
        {".hidden", ".hidden"},
        {"folder/", "folder"},
        {"/", "/"},
        {"https://example.com/music/track.mp3", "track"},
    };
    for (const auto& [line, expected] : rows)
        EXPECT_EQ(PlaylistIO::entryBaseName(line), expected) << line.toStdString();
}

TEST_F(M3U, EntriesMatchByBareFileNameOrByExtinfArtistAndTitle)
{
    // File name and title differ on purpose, so a match with "01 Intro" can come only from the
    // file name. Folder, extension and case differ from the entries too.
    const Track intro = trackWithFile(QStringLiteral("Album/01 intro.m4a"), QStringLiteral("Intro"), QStringLiteral("Banda"));
    const Track title = trackWithFile(QStringLiteral("other-name.flac"), QStringLiteral("Title"), QStringLiteral("Artist"));
    const Track lost = track(QStringLiteral("Perdida"), QStringLiteral("Nadie"));  // no file: matches by name never
    const QList<Track> library{intro, title, lost};

    // The first three entries carry no information and match by the name "01 Intro". The fourth
    // has an unknown file name and matches through "artist - TITLE", ignoring case. The last one
    // finds the track without a file through its information.
    const auto result = parse("#EXTM3U\n"
                              "C:\\Music\\01 Intro.mp3\n"
                              "../Music/01 Intro.flac\n"
                              "file:///Users/x/Music/01%20Intro.mp3\n"
                              "#EXTINF:200,artist - TITLE\n"
                              "/elsewhere/unknown.mp3\n"
                              "#EXTINF:-1,Title only\n"
                              "missing1.mp3\n"
                              "#EXTINF:10,Otro - Title\n"  // artist given and different: no match
                              "missing2.mp3\n"
                              "#EXTINF:10,Nadie - Perdida\n"
                              "Perdida.mp3\n",
                              library);
    ASSERT_TRUE(result);
    // Five entries match but only three tracks result, each at the place of its first match.
    EXPECT_EQ(titles(result->tracks), (QStringList{"Intro", "Title", "Perdida"}));  // the repeats count once
    EXPECT_EQ(result->missing, (QList<MissingEntry>{{"missing1", "", "Title only"}, {"missing2", "Otro", "Title"}}));
    EXPECT_EQ(result->name, QStringLiteral("archivo"));
}

TEST_F(M3U, TheFirstLibraryTrackThatEitherTestMatchesWins)
{
    // Each track passes just one of the two tests for the entry below: this one by its title, the
    // next by its file name.
    const Track byTitle = trackWithFile(QStringLiteral("x.mp3"), QStringLiteral("Song"), QStringLiteral("A"));
    const Track byName = trackWithFile(QStringLiteral("song.mp3"), QStringLiteral("Other"), QStringLiteral("B"));
    // The information names no artist, so the title alone decides that test.
    auto result = parse("#EXTINF:1,Song\n/any/song.ogg", {byTitle, byName});
    ASSERT_TRUE(result);
    EXPECT_EQ(titles(result->tracks), QStringList{"Song"});
    // Only the library order changes, and the other track wins. Neither test ranks above the
    // other; the library is walked once, with both tests tried on each track.
    result = parse("#EXTINF:1,Song\n/any/song.ogg", {byName, byTitle});
    EXPECT_EQ(titles(result->tracks), QStringList{"Other"});
}

TEST_F(M3U, ExtinfPendingRules)
{
    // No entry below is called zzz, so a track can be found here only through the #EXTINF
    // information.
    const Track t = trackWithFile(QStringLiteral("zzz.mp3"), QStringLiteral("Title"), QStringLiteral("Artist"));
    // Artist and title are parted at the first " - ", which is why "A,B - C - D" gives "A,B" and
    // "C - D". Without that separator, spaces included, the whole text is the title. An entry with
    // no information is reported with its base name as title, as {"b", "", "b"} shows.
    const struct {
        QByteArray text;
        QStringList found;
        QList<MissingEntry> missing;
    } rows[] = {
        // A comment between the information and its entry keeps the information.
        {"#EXTINF:1,Artist - Title\n#comentario\n#EXTM3U\na.mp3", {"Title"}, {}},
        // A line without a comma is ignored and keeps the earlier information.
        {"#EXTINF:1,Artist - Title\n#EXTINF:200\na.mp3", {"Title"}, {}},
        // A second line replaces the first.
        {"#EXTINF:1,Artist - Title\n#EXTINF:1,X - Y\na.mp3", {}, {{"a", "X", "Y"}}},
        // Information is used by the next entry only.
        {"#EXTINF:1,Nope - Nope\na.mp3\nb.mp3", {}, {{"a", "Nope", "Nope"}, {"b", "", "b"}}},
        // The text after the first comma, unchanged: a space after it belongs to the artist.
        {"#EXTINF:1, Artist - Title\na.mp3", {}, {{"a", " Artist", "Title"}}},
        {"#EXTINF:1,A,B - C - D\na.mp3", {}, {{"a", "A,B", "C - D"}}},
        {"#EXTINF:1,Artist-Title\na.mp3", {}, {{"a", "", "Artist-Title"}}},
        // An empty title never matches by information; trailing spaces of a line are trimmed first.
        {"#EXTINF:1,\na.mp3", {}, {{"a", "", ""}}},
        {"#EXTINF:1,Artist - \na.mp3", {}, {{"a", "", "Artist -"}}},
        // Durations are not read: any value, even one beyond every number type, leaves the text usable.
        {"#EXTINF:99999999999999999999999999,Artist - Title\na.mp3", {"Title"}, {}},
        {"#EXTINF:nan,Artist - Title\na.mp3", {"Title"}, {}},
        // Lower-case tags are comments.
        {"#extinf:1,Artist - Title\na.mp3", {}, {{"a", "", "a"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const auto result = parse(row.text, {t});
        // The rows have no header at the top; they are accepted because each holds an entry.
        ASSERT_TRUE(result);
        EXPECT_EQ(titles(result->tracks), row.found);
        EXPECT_EQ(result->missing, row.missing);
    }
}

TEST_F(M3U, ComparisonIgnoresCaseAndUnicodeFormButNotAccents)
{
    // The library's name composed, the file's decomposed (as some systems store paths).
    const Track cafe = trackWithFile(QStringLiteral("Café.mp3"), QStringLiteral("Canción"), QStringLiteral("Niño"));
    // The bytes CC 81 are U+0301, the combining acute accent. "E" plus this mark must equal the
    // single letter "É" once both are in the same Unicode form.
    auto result = parse("/x/CAFE\xCC\x81.mp3", {cafe});
    EXPECT_EQ(titles(result->tracks), QStringList{"Canción"});
    result = parse("#EXTINF:1,NIN\xCC\x83O - CANCIO\xCC\x81N\nz.mp3", {cafe});
    EXPECT_EQ(titles(result->tracks), QStringList{"Canción"});
    // A plain "e" is another letter than "é", so nothing matches.
    result = parse("/x/Cafe.mp3", {cafe});
    EXPECT_TRUE(result->tracks.isEmpty());
}

TEST_F(M3U, ListNameFromTheFirstPlaylistLine)
{
    // The first #PLAYLIST line decides even when it is blank: the name then falls back to
    // "archivo" and "Dos" is not tried. The line may also come after the entries.
    const std::pair<QByteArray, QString> rows[] = {
        {"#EXTM3U\n#PLAYLIST:  Viaje \t\na.mp3", "Viaje"},
        {"#EXTM3U\n#PLAYLIST:Uno\n#PLAYLIST:Dos\na.mp3", "Uno"},
        {"#EXTM3U\n#PLAYLIST:   \n#PLAYLIST:Dos\na.mp3", "archivo"},
        {"#EXTM3U\na.mp3\n#PLAYLIST:Tarde", "Tarde"},
        {"#EXTM3U\n#playlist:minúsculas\na.mp3", "archivo"},
    };
    // The result is read without a check because each row starts with #EXTM3U and so is accepted.
    for (const auto& [bytes, name] : rows)
        EXPECT_EQ(parse(bytes, {})->name, name) << bytes.toStdString();
}

TEST_F(M3U, EntriesAreOnlyTexts)
{
    // An entry naming an existing audio file outside the library is listed as missing, never added.
    const QString outside = test::writeTestFile(tempPath(QStringLiteral("outside.mp3")));
    // The bytes are nothing but the path, which is enough for a text to be accepted without a
    // header.
    const auto result = parse(outside.toUtf8(), {});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->tracks.isEmpty());
    EXPECT_EQ(result->missing, (QList<MissingEntry>{{"outside", "", "outside"}}));
}

TEST_F(M3U, ResultAlertText)
{
    PlaylistIO::ParseResult result;
    result.name = QStringLiteral("Lista");
    // Without missing entries the text ends after the first sentence. Zero takes the plural form.
    EXPECT_EQ(PlaylistIO::resultText(result), QStringLiteral("0 canciones encontradas"));
    result.tracks = {track(QStringLiteral("a"))};
    EXPECT_EQ(PlaylistIO::resultText(result), QStringLiteral("1 canción encontrada"));

    // The bullet shows artist and title; the entry's name "x" does not appear.
    result.missing = {{"x", "Artista", "Tema"}};
    EXPECT_EQ(PlaylistIO::resultText(result), QStringLiteral("1 canción encontrada\n\n"
                                                             "1 canción no encontrada en tu biblioteca\n\n"
                                                             "• Artista – Tema\n\n"
                                                             "Podés importarlas después desde la biblioteca."));

    result.tracks.append(track(QStringLiteral("b")));
    result.missing.clear();
    // Only the second entry has an artist, so the others must show the bare title with no dash
    // before it.
    for (int i = 1; i <= 12; ++i)
        result.missing.append({QStringLiteral("m%1").arg(i), i == 2 ? QStringLiteral("Banda") : QString(), QStringLiteral("T%1").arg(i)});
    // Eight of the twelve are listed and a single "…" stands for the other four.
    EXPECT_EQ(PlaylistIO::resultText(result), QStringLiteral("2 canciones encontradas\n\n"
                                                             "12 canciones no encontradas en tu biblioteca\n\n"
                                                             "• T1\n• Banda – T2\n• T3\n• T4\n• T5\n• T6\n• T7\n• T8\n…\n\n"
                                                             "Podés importarlas después desde la biblioteca."));
    // With exactly eight missing entries nothing is left out, so the "…" must not appear.
    result.missing.resize(8);
    EXPECT_FALSE(PlaylistIO::resultText(result).contains(QStringLiteral("…")));
}

TEST_F(M3U, ImportedPlaylist)
{
    PlaylistIO::ParseResult result;
    result.name = QStringLiteral("Viaje");
    result.tracks = {track(QStringLiteral("a")), track(QStringLiteral("b"))};
    const Playlist p = PlaylistIO::importedPlaylist(result);
    EXPECT_FALSE(p.id.isNull());
    EXPECT_EQ(p.name, QStringLiteral("Viaje"));
    // The IDs follow the order of the found tracks, which is the order of the imported list.
    EXPECT_EQ(p.trackIDs, (QList<QUuid>{result.tracks[0].id, result.tracks[1].id}));
    EXPECT_EQ(p.symbolName, QStringLiteral("music.note.list"));
    EXPECT_EQ(p.colorHex, QStringLiteral("#5E81F4"));
    EXPECT_FALSE(p.sortByTitle);
    // Both dates must hold the same moment; two separate readings of the clock could differ.
    EXPECT_EQ(p.dateCreated, p.dateModified);
}

TEST_F(M3U, WrittenText)
{
    // The fraction is cut off and not rounded: 215.9 is written as 215.
    const Track a = trackWithFile(QStringLiteral("a b/Uno.mp3"), QStringLiteral("Uno"), QStringLiteral("Banda"), 215.9);
    const Track b = track(QStringLiteral("Dos"), QStringLiteral("Banda"), 61);  // file missing
    // Cutting goes towards zero, so -4.7 becomes -4 and not -5.
    const Track c = trackWithFile(QStringLiteral("Tres.flac"), QStringLiteral("Tres"), QStringLiteral("Otra"), -4.7);
    const QString text = PlaylistIO::m3uText(playlist(QStringLiteral("Mi lista")), {a, b, c});
    // The track without a file gets "Banda - Dos" in place of a path, which keeps two lines per
    // track. No line break follows the last line.
    EXPECT_EQ(text, QStringLiteral("#EXTM3U\n#PLAYLIST:Mi lista\n#EXTINF:215,Banda - Uno\n") + tempPath("music/a b/Uno.mp3")
                        + QStringLiteral("\n#EXTINF:61,Banda - Dos\nBanda - Dos\n#EXTINF:-4,Otra - Tres\n")
                        + tempPath("music/Tres.flac"));
    EXPECT_EQ(PlaylistIO::m3uText(playlist(QStringLiteral("Vacía")), {}), QStringLiteral("#EXTM3U\n#PLAYLIST:Vacía"));
}

TEST_F(M3U, DurationsWithoutAWholeNumberOfSecondsAreWrittenAsUnknown)
{
    // None of these fits a 64-bit integer, whose limit is about 9.2e18, and converting such a
    // double is undefined behaviour in C++. They have to be caught before the conversion.
    const double rows[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e19};
    for (const double duration : rows) {
        const QString text = PlaylistIO::m3uText(playlist(QStringLiteral("L")), {track(QStringLiteral("T"), QStringLiteral("A"), duration)});
        // Index 2 is the first #EXTINF line, after the header and the name.
        EXPECT_EQ(text.split(QLatin1Char('\n'))[2], QStringLiteral("#EXTINF:-1,A - T")) << duration;
    }
}

TEST_F(M3U, LineBreaksInsideTextsOrPathsKeepTheFileValid)
{
    // The file on disk really has a line feed and a carriage return in its name, so this needs a
    // file system that allows both.
    const Track odd = trackWithFile(QStringLiteral("dos\nlíneas\r%.mp3"), QStringLiteral("Tí\r\ntulo"), QStringLiteral("Ar\u2028tista"));
    const Track plain = trackWithFile(QStringLiteral("plain.mp3"), QStringLiteral("Plain"));
    Track lost = track(QStringLiteral("Sin\narchivo"), QStringLiteral("X"));
    const QString text = PlaylistIO::m3uText(playlist(QStringLiteral("Nombre\ncon\r\nsaltos")), {odd, plain, lost});
    const QStringList written = text.split(QLatin1Char('\n'));
    // Two lines for header and name, then two for each of the three tracks. A break that slipped
    // through would raise the number.
    ASSERT_EQ(written.size(), 8);
    // Each break character becomes one space, so "\r\n" leaves two.
    EXPECT_EQ(written[1], QStringLiteral("#PLAYLIST:Nombre con  saltos"));
    EXPECT_EQ(written[2], QStringLiteral("#EXTINF:200,Ar tista - Tí  tulo"));
    // In a path a break cannot be replaced without naming another file, so this path is written as
    // a file URL with the breaks escaped.
    EXPECT_TRUE(written[3].startsWith(QStringLiteral("file:///")));
    // The percent sign must be escaped as well (%25), or reading would take it for the start of an
    // escape.
    EXPECT_TRUE(written[3].endsWith(QStringLiteral("dos%0Al%C3%ADneas%0D%25.mp3")));
    // A path without breaks is written as it is and not as a URL.
    EXPECT_EQ(written[5], tempPath(QStringLiteral("music/plain.mp3")));
    EXPECT_EQ(written[7], QStringLiteral("X - Sin archivo"));

    const auto result = parse(text.toUtf8(), {odd, plain, lost});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name, QStringLiteral("Nombre con  saltos"));
    // The URL decodes to the original file name, so the first track is found again even though its
    // written title now holds spaces.
    EXPECT_EQ(titles(result->tracks), (QStringList{odd.title, plain.title}));
    // This track has no file to match by, and "Sin archivo" with a space no longer equals its
    // title with a line break, so it comes back as missing.
    EXPECT_EQ(result->missing, (QList<MissingEntry>{{"X - Sin archivo", "X", "Sin archivo"}}));
}

TEST_F(M3U, AnExportedPlaylistReadsBackIntoTheSameTracks)
{
    QList<Track> library{trackWithFile(QStringLiteral("Rock/01 - Intro.flac"), QStringLiteral("Intro"), QStringLiteral("Los Uno")),
                         trackWithFile(QStringLiteral("Jazz/Noche.ogg"), QStringLiteral("Noche"), QStringLiteral("Trío")),
                         trackWithFile(QStringLiteral("Pop/Día #3.mp3"), QStringLiteral("Día #3"), QStringLiteral("Pop")),
                         trackWithFile(QStringLiteral("unused.mp3"), QStringLiteral("Unused"))};
    // The order differs from the library's and one track is left out, so the comparison at the end
    // shows that the order comes from the file.
    const QList<Track> chosen{library[2], library[0], library[1]};
    const QString text = PlaylistIO::m3uText(playlist(QStringLiteral("Exportada")), chosen);
    const QString path = test::writeTestFile(tempPath(QStringLiteral("Exportada.m3u")), text.toUtf8());

    const QStringList written = text.split(QLatin1Char('\n'));
    // Paths stand at indexes 3, 5 and 7: header and name come first, then each track has its
    // #EXTINF line before its path.
    for (qsizetype i = 3; i < written.size(); i += 2) {
        EXPECT_TRUE(QFileInfo(written[i]).isAbsolute()) << written[i].toStdString();
        EXPECT_TRUE(QFileInfo::exists(written[i])) << written[i].toStdString();
    }

    const auto result = PlaylistIO::parseM3U(test::readTestFile(path), library, QStringLiteral("Exportada"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name, QStringLiteral("Exportada"));
    // Whole tracks are compared here, not only their titles. "Día #3.mp3" also shows that a "#"
    // inside a path starts no comment.
    EXPECT_EQ(result->tracks, chosen);
    EXPECT_TRUE(result->missing.isEmpty());
}

TEST_F(M3U, SanitizedFileNames)
{
    // Each of the nine characters in the second row becomes one underscore. Blanks at the ends are
    // trimmed, and a name with nothing left becomes "Lista".
    const std::pair<QString, QString> rows[] = {
        {"Rock/Pop: Vol*1?", "Rock_Pop_ Vol_1_"},
        {"/\\:*?\"<>|", "_________"},
        {"   \t ", "Lista"},
        {"  Viaje  ", "Viaje"},
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(PlaylistIO::sanitizedFileName(name), expected);
}

TEST_F(M3U, SortByTitleLikeTheFileBrowser)
{
    QList<Track> tracks{track(QStringLiteral("Track 10")), track(QStringLiteral("track 2"), QStringLiteral("first")),
                        track(QStringLiteral("Track 1")), track(QStringLiteral("TRACK 2"), QStringLiteral("second")),
                        track(QStringLiteral("Árbol"))};
    sortTracksByTitle(tracks);
    // Numbers compare by value, so 2 comes before 10, where a comparison by character would put
    // "10" first. "Á" sorts as a letter near "A", not after "Z".
    EXPECT_EQ(titles(tracks), (QStringList{"Árbol", "Track 1", "track 2", "TRACK 2", "Track 10"}));
    EXPECT_EQ(tracks[2].artist, QStringLiteral("first"));  // equal titles keep their order
}
