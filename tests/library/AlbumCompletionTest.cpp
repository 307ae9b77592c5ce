/*
 * Checks the album completion that runs in the background after an import. A track with an artist
 * but no album is first looked up as a song, which gives the album, and that album is then looked
 * up to get the year. A local server answers both searches from tables that a test fills before
 * importing, and it records the requests. The completion saves once at its end, so the tests wait
 * until the last album appears in the saved file before they check the tracks.
 */
#include "ImportFixture.h"

#include "platform/AppPaths.h"

#include <QHash>

using namespace sondrel;
using sondrel::test::ImportFixture;
using sondrel::test::LocalHttpServer;
using sondrel::test::waitUntil;

namespace {

// The JSON is joined without escaping, so the texts must not contain quotes or backslashes. The
// album is written even when empty, which one test relies on; an empty genre leaves its field out.
QByteArray song(const QString& artist, const QString& title, const QString& album, const QString& genre = {})
{
    QByteArray out = "{\"wrapperType\":\"track\",\"artistName\":\"" + artist.toUtf8() + "\",\"trackName\":\"" +
                     title.toUtf8() + "\",\"collectionName\":\"" + album.toUtf8() + "\"";
    if (!genre.isEmpty())
        out += ",\"primaryGenreName\":\"" + genre.toUtf8() + "\"";
    return out + "}";
}

QByteArray album(const QString& artist, const QString& name, const QString& date = {})
{
    QByteArray out = "{\"wrapperType\":\"collection\",\"artistName\":\"" + artist.toUtf8() + "\",\"collectionName\":\"" +
                     name.toUtf8() + "\"";
    // Without a date the field is missing altogether, as for an album whose year the service does
    // not know.
    if (!date.isEmpty())
        out += ",\"releaseDate\":\"" + date.toUtf8() + "\"";
    return out + "}";
}

QByteArray results(const QByteArrayList& items) { return "{\"results\":[" + items.join(',') + "]}"; }

class AlbumCompletionTest : public ImportFixture {
protected:
    // Answers keyed by the search term, separately for song and album searches.
    void answer(QHash<QString, QByteArray> songs, QHash<QString, QByteArray> albums)
    {
        // The tables are captured by value because the handler goes on answering long after this
        // call has returned.
        server.setHandler([songs, albums](const LocalHttpServer::Request& r) {
            const auto& table = r.query(QStringLiteral("entity")) == QLatin1String("album") ? albums : songs;
            // A term that is not in the table gets a valid answer with no results, not an error.
            return LocalHttpServer::Response::json(table.value(r.query(QStringLiteral("term")), results({})));
        });
    }
    // Terms come in the order in which the server received them, so a comparison shows both the
    // sequence of lookups and the tracks that were never asked about.
    QStringList songTerms() const
    {
        QStringList terms;
        for (const auto& r : server.requests())
            if (r.query(QStringLiteral("entity")) == QLatin1String("song"))
                terms.append(r.query(QStringLiteral("term")));
        return terms;
    }
    QByteArray tracksFile() const
    {
        LibraryManager::waitForPendingSaves();
        QFile file(appSupportPath(QStringLiteral("tracks.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The reference points into the library's own list and should be used at once, before the list
    // changes again.
    const Track& byTitle(const QString& title)
    {
        for (const Track& t : library().tracks())
            if (t.title == title)
                return t;
        // A missing title is recorded as a failure, yet a reference still has to be returned. The
        // static object keeps it valid, so the remaining checks of the test can run.
        static Track none;
        ADD_FAILURE() << "no track " << title.toStdString();
        return none;
    }
};

TEST_F(AlbumCompletionTest, CandidatesGetAlbumAndYearAndTheLibraryIsSavedOnceAtTheEnd)
{
    // The tables chain: the song search "Banda A Uno" gives "Disco A", artist and album then form
    // the term "Banda A Disco A", and its date gives 1994.
    answer({{QStringLiteral("Banda A Uno"), results({song(QStringLiteral("Banda A"), QStringLiteral("Uno"), QStringLiteral("Disco A"), QStringLiteral("Rock"))})},
            {QStringLiteral("Banda B Dos"), results({song(QStringLiteral("Banda B"), QStringLiteral("Dos"), QStringLiteral("Disco B"))})}},
           {{QStringLiteral("Banda A Disco A"), results({album(QStringLiteral("Banda A"), QStringLiteral("Disco A"), QStringLiteral("1994-05-01T07:00:00Z"))})},
            {QStringLiteral("Banda B Disco B"), results({album(QStringLiteral("Banda B"), QStringLiteral("Disco B"), QStringLiteral("2010-01-01T00:00:00Z"))})}});
    const auto ids = import({tagged(QStringLiteral("uno.mp3"), QStringLiteral("Uno"), QStringLiteral("Banda A")),
                             tagged(QStringLiteral("dos.mp3"), QStringLiteral("Dos"), QStringLiteral("Banda B"))});
    ASSERT_EQ(ids.size(), 2);
    // The import returns before any lookup.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(track(ids[0])->album.isEmpty());

    ASSERT_TRUE(waitUntil([&] { return track(ids[0])->album == QStringLiteral("Disco A"); }));
    EXPECT_FALSE(tracksFile().contains("Disco A"));  // not saved per track
    // "Disco B" belongs to the last track, so its appearance in the file marks the final save.
    ASSERT_TRUE(waitUntil([&] { return tracksFile().contains("Disco B"); }));
    EXPECT_TRUE(tracksFile().contains("Disco A"));
    EXPECT_EQ(track(ids[0])->year, 1994);
    EXPECT_EQ(track(ids[1])->album, QStringLiteral("Disco B"));
    EXPECT_EQ(track(ids[1])->year, 2010);
    EXPECT_FALSE(track(ids[0])->genre);  // the genre found is never used
    EXPECT_EQ(songTerms(), (QStringList{QStringLiteral("Banda A Uno"), QStringLiteral("Banda B Dos")}));
}

TEST_F(AlbumCompletionTest, OnlyUsableAnswersAreWritten)
{
    // The album found differs from the artist only in case, "ECO" against "Eco", and must still be
    // recognised as the artist's name.
    answer({{QStringLiteral("Eco Canción"), results({song(QStringLiteral("Eco"), QStringLiteral("Canción"), QStringLiteral("ECO"))})},
            {QStringLiteral("Banda Con Año"), results({song(QStringLiteral("Banda"), QStringLiteral("Con Año"), QStringLiteral("Otro"))})},
            {QStringLiteral("Banda Vacía"), results({song(QStringLiteral("Banda"), QStringLiteral("Vacía"), QString())})},
            {QStringLiteral("Banda Sin Año"), results({song(QStringLiteral("Banda"), QStringLiteral("Sin Año"), QStringLiteral("Disco"))})}},
           {{QStringLiteral("Banda Otro"), results({album(QStringLiteral("Banda"), QStringLiteral("Otro"), QStringLiteral("2001-01-01T00:00:00Z"))})},
            {QStringLiteral("Banda Disco"), results({album(QStringLiteral("Banda"), QStringLiteral("Disco"))})}});
    import({tagged(QStringLiteral("1.mp3"), QStringLiteral("Canción"), QStringLiteral("Eco")),
            tagged(QStringLiteral("2.mp3"), QStringLiteral("Con Año"), QStringLiteral("Banda"), {}, QStringLiteral("1980")),
            tagged(QStringLiteral("3.mp3"), QStringLiteral("Vacía"), QStringLiteral("Banda")),
            tagged(QStringLiteral("4.mp3"), QStringLiteral("Nada"), QStringLiteral("Banda")),
            tagged(QStringLiteral("5.mp3"), QStringLiteral("Solo"), QString()),
            tagged(QStringLiteral("6.mp3"), QStringLiteral("Tiene"), QStringLiteral("Banda"), QStringLiteral("Propio")),
            tagged(QStringLiteral("7.mp3"), QStringLiteral("Sin Año"), QStringLiteral("Banda"))});
    // The closing and opening quotes make this match the complete value. It belongs to the last
    // track, so once it is saved the earlier ones have been dealt with too.
    ASSERT_TRUE(waitUntil([&] { return tracksFile().contains("\"Disco\""); }));

    // Seven files lead to five searches: "Solo" has no artist to search with and "Tiene" already
    // has an album.
    EXPECT_EQ(songTerms(), (QStringList{QStringLiteral("Eco Canción"), QStringLiteral("Banda Con Año"), QStringLiteral("Banda Vacía"),
                                        QStringLiteral("Banda Nada"), QStringLiteral("Banda Sin Año")}));
    EXPECT_EQ(byTitle(QStringLiteral("Canción")).album, QString());  // the artist's own name is no album
    EXPECT_EQ(byTitle(QStringLiteral("Con Año")).album, QStringLiteral("Otro"));
    // The album search offers 2001 for this track, so an overwritten year would be noticed.
    EXPECT_EQ(byTitle(QStringLiteral("Con Año")).year, 1980);  // a year already there stays
    EXPECT_EQ(byTitle(QStringLiteral("Vacía")).album, QString());
    EXPECT_EQ(byTitle(QStringLiteral("Nada")).album, QString());
    EXPECT_EQ(byTitle(QStringLiteral("Tiene")).album, QStringLiteral("Propio"));
    EXPECT_EQ(byTitle(QStringLiteral("Sin Año")).album, QStringLiteral("Disco"));
    // The album was found without a date, so it is written alone and the year stays unset.
    EXPECT_FALSE(byTitle(QStringLiteral("Sin Año")).year);
}

TEST_F(AlbumCompletionTest, ChangesMadeMeanwhileAreRespected)
{
    // No album answer exists for "Disco Uno", as its track is deleted before the lookups begin.
    answer({{QStringLiteral("Banda Uno"), results({song(QStringLiteral("Banda"), QStringLiteral("Uno"), QStringLiteral("Disco Uno"))})},
            {QStringLiteral("Banda Dos"), results({song(QStringLiteral("Banda"), QStringLiteral("Dos"), QStringLiteral("Disco Dos"))})},
            {QStringLiteral("Banda Tres"), results({song(QStringLiteral("Banda"), QStringLiteral("Tres"), QStringLiteral("Disco Tres"))})}},
           {{QStringLiteral("Banda Disco Dos"), results({album(QStringLiteral("Banda"), QStringLiteral("Disco Dos"), QStringLiteral("1977-01-01"))})},
            {QStringLiteral("Banda Disco Tres"), results({album(QStringLiteral("Banda"), QStringLiteral("Disco Tres"), QStringLiteral("1978-01-01"))})}});
    const auto ids = import({tagged(QStringLiteral("1.mp3"), QStringLiteral("Uno"), QStringLiteral("Banda")),
                             tagged(QStringLiteral("2.mp3"), QStringLiteral("Dos"), QStringLiteral("Banda")),
                             tagged(QStringLiteral("3.mp3"), QStringLiteral("Tres"), QStringLiteral("Banda"))});
    ASSERT_EQ(ids.size(), 3);
    // Before the completion starts: one track is deleted, another gets an album from the user.
    library().deleteTrack(*track(ids[0]));
    // The position is taken after the deletion, which moved the remaining tracks forward.
    const qsizetype typed = library().indexOfTrack(ids[1]);
    library().modifyTracks([&](QList<Track>& tracks) { tracks[typed].album = QStringLiteral("Mío"); });

    ASSERT_TRUE(waitUntil([&] { return tracksFile().contains("Disco Tres"); }));
    EXPECT_EQ(library().tracks().size(), 2);
    EXPECT_EQ(track(ids[1])->album, QStringLiteral("Mío"));
    // The year is still filled in although the album found is not used. It comes from the search
    // for "Disco Dos"; the table has no answer for "Mío".
    EXPECT_EQ(track(ids[1])->year, 1977);
    EXPECT_EQ(track(ids[2])->album, QStringLiteral("Disco Tres"));
    EXPECT_EQ(track(ids[2])->year, 1978);
}

}  // namespace
