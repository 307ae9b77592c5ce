/*
 * Checks the library's records on their own, without the store: the JSON form of tracks and
 * playlists, equality and hashing, display helpers, stored settings and the way a track finds its
 * file. The JSON tests build text with trackArray() or records with fullTrack() and
 * samplePlaylist(), then pass them through the encoders and decoders. Decoding has two levels of
 * strictness: a few fields fall back to defaults, while a fault elsewhere rejects the whole list.
 * Tests that touch UserDefaults or the data folder use RecordsOnDisk, which isolates them; the
 * others are plain tests and must undo global changes such as a fixed clock.
 */
#include "library/ImportStorageMode.h"
#include "library/Playlist.h"
#include "library/RepeatMode.h"
#include "library/Track.h"

#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

using namespace sondrel;

namespace {

const char* kID = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// A track object with the required fields plus `extra` members (JSON text without braces).
QByteArray trackArray(const QByteArray& extra = {}, const QByteArray& required = {})
{
    // A non-empty `required` replaces this whole set, which lets a test leave out or spoil a
    // required field. The lower-case identifier also shows that reading accepts either case.
    QByteArray object = required.isEmpty()
        ? QByteArray(R"("id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","title":"T","artist":"A","album":"","duration":61.5,"bookmarkData":"")")
        : required;
    if (!extra.isEmpty())
        object += ',' + extra;
    return "[{" + object + "}]";
}

// Gives the optional fields values too. syncID is new on each call, so two results are never
// equal; compare against a copy of one result instead.
Track fullTrack()
{
    Track t;
    t.id = QUuid::fromString(QLatin1String(kID));
    // Quotes, a line break and accented letters make the text depend on correct escaping and
    // UTF-8.
    t.title = QStringLiteral("Canción \"uno\"\n");
    t.artist = QStringLiteral("Ñandú");
    t.album = QStringLiteral("Álbum");
    t.duration = 183.123456789;
    // The length is passed explicitly because the data starts with a zero byte, where a plain C
    // string would end.
    t.bookmarkData = QByteArray("\x00\x01\x02bookmark", 11);
    t.localPath = QStringLiteral("song.mp3");
    t.artworkData = QByteArray(1000, '\xAB');
    t.genre = QStringLiteral("Tango");
    t.year = 1999;
    t.trackNumber = 7;
    t.rating = 4;
    t.replayGain = -6.37f;
    t.startTime = 1.25;
    t.endTime = 170.5;
    t.dateAdded = Date{786297600.123456};
    t.playCount = 3;
    t.lastPlayed = Date{786300000.5};
    t.playHistory = {Date{786298000.25}, Date{786299000.75}, Date{786300000.5}};
    t.skipCount = 2;
    t.backCount = 1;
    t.syncID = QUuid::createUuid();
    t.fingerprint = QStringLiteral("fp");
    return t;
}

Playlist samplePlaylist()
{
    Playlist p;
    p.id = QUuid::createUuid();
    p.name = QStringLiteral("Para correr");
    p.trackIDs = {QUuid::createUuid(), QUuid::createUuid()};
    p.dateCreated = Date{700000000.5};
    p.dateModified = Date{700000100.25};
    // An emoji takes two UTF-16 units in a QString, so the symbol also checks characters beyond
    // the basic plane.
    p.symbolName = QStringLiteral("🎸");
    p.colorHex = QStringLiteral("#FF8800");
    p.sortByTitle = true;
    return p;
}

}  // namespace

TEST(TrackJson, FullTrackRoundTripsEqual)
{
    const Track track = fullTrack();
    const auto bytes = encodeTrackList({track, Track{fullTrack()}});
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains(kID)) << "identifiers are written upper case";
    const auto decoded = decodeTrackList(*bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2);
    // Only the first element is compared, since the second came from another fullTrack() call with
    // its own syncID.
    EXPECT_EQ(decoded->at(0), track);
}

TEST(TrackJson, AbsentOptionalsAreLeftOutAndNullReadsAsAbsent)
{
    Track track = fullTrack();
    track.rating.reset();
    track.artworkData.reset();
    const auto bytes = encodeTrack(track);
    ASSERT_TRUE(bytes);
    // Searching with the quotes matches the key itself and not a piece of other text.
    EXPECT_FALSE(bytes->contains("\"rating\""));
    EXPECT_FALSE(bytes->contains("\"artworkData\""));

    const auto decoded = decodeTrackList(trackArray(R"("rating":null,"genre":null)"));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->at(0).rating);
    EXPECT_FALSE(decoded->at(0).genre);
}

TEST(TrackJson, ToleratedFieldsTakeDefaults)
{
    const Date moment{800000000};
    // A missing or unreadable dateAdded becomes the moment of decoding, which has to be fixed to
    // be comparable.
    Clock::setForTesting([moment] { return moment; });
    struct Case {
        const char* extra;
    } cases[] = {
        {""},
        {R"("dateAdded":"yesterday","playCount":"12","playHistory":[1,"x"],"skipCount":1.5,"backCount":null)"},
        {R"("dateAdded":null,"playCount":{},"playHistory":"none","skipCount":"2","backCount":[])"},
    };
    // Values are not converted: "12" does not become 12, and 1.5 is not rounded. One bad element,
    // as in [1,"x"], discards the whole history rather than just that entry.
    for (const Case& c : cases) {
        const auto decoded = decodeTrackList(trackArray(c.extra));
        ASSERT_TRUE(decoded) << c.extra;
        const Track& t = decoded->at(0);
        EXPECT_EQ(t.dateAdded, moment) << c.extra;
        EXPECT_EQ(t.playCount, 0) << c.extra;
        EXPECT_TRUE(t.playHistory.isEmpty()) << c.extra;
        EXPECT_EQ(t.skipCount, 0) << c.extra;
        EXPECT_EQ(t.backCount, 0) << c.extra;
    }
    // No fixture restores the clock here; left in place, the fixed moment would carry over into
    // later tests.
    Clock::setForTesting({});
}

TEST(TrackJson, UndecodableElementFailsTheWholeList)
{
    const QByteArray good = trackArray();
    const QByteArray required = R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"T","artist":"A","album":"","duration":1)";
    // Each entry breaks one thing: a required field, an optional's type, a number's range or the
    // array syntax. The calls to mid() cut the outer brackets off `good`, so its object can be
    // joined with others in a new array.
    const QByteArray cases[] = {
        trackArray({}, required),                       // no bookmarkData
        trackArray(R"("year":"1999")"),                   // optional of another type
        trackArray(R"("rating":4.5)"),                    // not a whole number
        trackArray(R"("artworkData":"not base64!")"),
        trackArray(R"("syncID":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}")"),  // braces are not the 36-character form
        trackArray(R"("lastPlayed":"2020-01-01")"),
        "[" + good.mid(1, good.size() - 2) + ",{\"title\":\"only\"}]",
        "{}",
        "[",
        "[" + good.mid(1, good.size() - 2) + ",]",
        "[" + good.mid(1, good.size() - 2) + good.mid(1, good.size() - 2) + "]",
        good + " x",
        "[1]",
        trackArray(R"("startTime":1e999)"),              // would read as infinite
        trackArray({}, R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"T","artist":"A","album":"","duration":-1e400,"bookmarkData":"")"),
        "",
    };
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(decodeTrackList(bytes)) << bytes.constData();
    EXPECT_TRUE(decodeTrackList(good));
    // An empty array is a valid list of no tracks, distinct from a failed decoding, and whitespace
    // around it does not matter.
    EXPECT_EQ(decodeTrackList(" \n[ \t]\r\n")->size(), 0);
    EXPECT_EQ(decodeTrackList("[ " + good.mid(1, good.size() - 2) + " ,\n " + good.mid(1, good.size() - 2) + " ] ")->size(), 2);
    EXPECT_TRUE(decodeTrackList(trackArray(R"("unknownKey":[1,2,3])"))) << "unknown keys are ignored";
}

TEST(TrackJson, NonFiniteNumberFailsTheEncoding)
{
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        Track duration = fullTrack();
        duration.duration = value;
        Track trim = fullTrack();
        trim.endTime = value;
        Track history = fullTrack();
        history.playHistory.append(Date{value});
        Track gain = fullTrack();
        // Narrowing to float keeps NaN and infinity as they are, so the gain is just as
        // unencodable.
        gain.replayGain = float(value);
        for (const Track& t : {duration, trim, history, gain}) {
            EXPECT_FALSE(t.hasFiniteNumbers());
            // A sound track in front does not help: the encoder gives no value instead of a
            // shorter list.
            EXPECT_FALSE(encodeTrackList({fullTrack(), t}));
        }
    }
    EXPECT_TRUE(fullTrack().hasFiniteNumbers());
}

TEST(TrackRecord, EqualityCoversEveryFieldAndHashUsesTheIdentifier)
{
    const Track base = fullTrack();
    // Every function alters one field of a fresh copy, among them a single artwork byte, an
    // optional that is reset and a date moved by 0.000001. None touches the identifier, which is
    // why the hash has to stay equal below.
    std::vector<std::function<void(Track&)>> changes = {
        [](Track& t) { t.title += 'x'; },
        [](Track& t) { t.duration += 0.001; },
        [](Track& t) { t.bookmarkData[0] = 'z'; },
        [](Track& t) { t.localPath.reset(); },
        [](Track& t) { (*t.artworkData)[999] = 0; },
        [](Track& t) { t.rating = 0; },
        [](Track& t) { t.replayGain = -6.0f; },
        [](Track& t) { t.dateAdded = t.dateAdded + 0.000001; },
        [](Track& t) { t.playHistory.removeLast(); },
        [](Track& t) { t.backCount++; },
        [](Track& t) { t.syncID.reset(); },
        [](Track& t) { t.fingerprint = QString(); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        Track changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
        EXPECT_EQ(qHash(changed), qHash(base));
    }
    Track copy = base;
    // The separate buffer makes sure equality compares the bytes and not just shared storage.
    copy.artworkData = QByteArray(base.artworkData->constData(), base.artworkData->size());  // same content, own bytes
    EXPECT_EQ(copy, base);
}

TEST(TrackRecord, FormattedDuration)
{
    // Fractions are cut off, so 59.9 gives 0:59. Minutes run past 60 without hours: 3725 is 62
    // times 60 plus 5. NaN, infinite and negative lengths show as 0:00.
    const std::pair<double, const char*> cases[] = {
        {59.9, "0:59"}, {3725, "62:05"}, {0, "0:00"}, {600, "10:00"},
        {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"}, {-5, "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        Track t;
        t.duration = seconds;
        EXPECT_EQ(t.formattedDuration(), QLatin1String(text)) << seconds;
    }
}

TEST(Colors, IsLightHexColor)
{
    // Surrounding characters and a 0x prefix are tolerated, and text without hex digits counts as
    // dark. Among the greys the limit lies above 80 and at or below 9A. For #123456789 the low 24
    // bits are 456789, which is dark; eighteen digits need 72 bits, so that scan overflows to
    // white.
    const std::pair<const char*, bool> cases[] = {
        {"#FFFFFF", true}, {"#FFFF00", true}, {"#808080", false}, {"", false}, {"zz", false},
        {"ffffff", true}, {"  #ffffff!", true}, {"0xFFFFFF", true}, {"#000000", false}, {"#FFFFFFFFFFFF", true},
        {"#9A9A9A", true}, {"#0000FF", false},
        // Longer texts scan into 64 bits; the colour is the low 24 bits, white once the scan overflows.
        {"#123456789", false}, {"#FFFFFFFF000000", false}, {"#1234567890ABCDEF12", true},
    };
    for (const auto& [text, light] : cases)
        EXPECT_EQ(isLightHexColor(QLatin1String(text)), light) << text;
}

TEST(PlaylistJson, RoundTripAndEveryFieldRequired)
{
    const Playlist playlist = samplePlaylist();
    const auto bytes = encodePlaylistList({playlist});
    ASSERT_TRUE(bytes);
    const auto decoded = decodePlaylistList(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at(0), playlist);

    const char* keys[] = {"id", "name", "trackIDs", "dateCreated", "dateModified", "symbolName", "colorHex", "sortByTitle"};
    for (const char* key : keys) {
        // Parsed anew for every key, so exactly one member is missing each time.
        json::Document document;
        ASSERT_TRUE(json::parse(*bytes, document));
        document[0].RemoveMember(key);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        EXPECT_FALSE(decodePlaylistList(QByteArray(buffer.GetString()))) << key;
    }
    // All fields are present here, but one entry of trackIDs is no UUID, and that alone rejects
    // the list.
    EXPECT_FALSE(decodePlaylistList(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"x","trackIDs":["nope"],)"
                                    R"("dateCreated":1,"dateModified":1,"symbolName":"s","colorHex":"#000000","sortByTitle":false}])"));
}

TEST(RepeatModeNames, ExactNamesOnly)
{
    EXPECT_EQ(allRepeatModes(), (QList<RepeatMode>{RepeatMode::off, RepeatMode::all, RepeatMode::one}));
    // Name and mode must convert back and forth without loss, while the lookup is case-sensitive
    // and gives no value for an unknown name.
    for (RepeatMode mode : allRepeatModes())
        EXPECT_EQ(repeatModeFromName(repeatModeName(mode)), mode);
    EXPECT_FALSE(repeatModeFromName(QStringLiteral("ALL")));
    EXPECT_FALSE(repeatModeFromName(QString()));
    EXPECT_EQ(repeatModeName(RepeatMode::one), QStringLiteral("one"));
}

class RecordsOnDisk : public test::IsolatedTest {};

TEST_F(RecordsOnDisk, ImportStorageModeReadsExactCopyOnly)
{
    // Before anything is stored, the mode is reference.
    EXPECT_EQ(ImportStorage::current(), ImportStorageMode::reference);
    // Only the exact lower-case text selects copying; another case or a value of another type
    // falls back to reference.
    const std::pair<QVariant, ImportStorageMode> cases[] = {
        {QStringLiteral("copy"), ImportStorageMode::copy},
        {QStringLiteral("Copy"), ImportStorageMode::reference},
        {QStringLiteral("reference"), ImportStorageMode::reference},
        {true, ImportStorageMode::reference},
    };
    for (const auto& [stored, mode] : cases) {
        UserDefaults::standard().set(ImportStorage::kDefaultsKey, stored);
        EXPECT_EQ(ImportStorage::current(), mode) << stored.toString().toStdString();
    }
    EXPECT_TRUE(ImportStorage::helpText(ImportStorageMode::copy).startsWith(QStringLiteral("Más seguro")));
}

TEST_F(RecordsOnDisk, FileURLPrefersStoredCopyThenBookmark)
{
    // The folder must exist after this call, because the test creates a file in it directly.
    const QString music = musicStorageFolder();
    EXPECT_EQ(music, dataHome() + QStringLiteral("/Sondrel/Music"));
    EXPECT_TRUE(QDir(music).exists());

    // Deep inside the test's own folder, so that the bookmark's search for a moved file stays there.
    const QString outside = tempPath(QStringLiteral("a/b/outside.mp3"));
    QDir().mkpath(tempPath(QStringLiteral("a/b")));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really audio, but a file of its own size");
    }
    // Opening for writing is enough to create the empty file; only its existence matters.
    QFile(music + QStringLiteral("/copy.mp3")).open(QIODevice::WriteOnly);

    Track t;
    t.localPath = QStringLiteral("copy.mp3");
    t.bookmarkData = Bookmark::make(outside);
    ASSERT_FALSE(t.bookmarkData.isEmpty());
    // Both sources are valid at this point, so the result shows that the stored copy comes first.
    EXPECT_EQ(t.fileURL(), QUrl::fromLocalFile(music + QStringLiteral("/copy.mp3")));

    t.localPath = QStringLiteral("gone.mp3");
    // The named copy does not exist, and the bookmark takes over.
    EXPECT_EQ(t.fileURL(), QUrl::fromLocalFile(outside));

    t.bookmarkData.clear();
    EXPECT_FALSE(t.fileURL());
    EXPECT_FALSE(t.isAvailable());

    // A stored-copy name that would leave the storage folder is not followed.
    t.localPath = QStringLiteral("../../outside.mp3");
    // The storage folder lies two levels below the data folder, so the relative name really leads
    // to this file. It is refused because of where it leads, not because it is missing. The
    // bookmark is empty here and cannot supply another result.
    QFile(dataHome() + QStringLiteral("/outside.mp3")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(t.fileURL());
    t.localPath = QString();
    EXPECT_FALSE(t.fileURL()) << "the storage folder itself is not a file";

    // The bookmark has to be made while the file still exists; removing the file afterwards leaves
    // a track that has a bookmark but no audio.
    t.bookmarkData = Bookmark::make(outside);
    QFile::remove(outside);
    EXPECT_FALSE(t.isAvailable());
}

// Artwork and bookmarks travel as Base64: every length and byte value must come back exactly.
TEST(TrackJson, BytesRoundTripAtEveryLength)
{
    QByteArray bytes;
    // The array grows by one byte per pass, from 0 to 69, so the lengths go through all three
    // remainders by 3 and thus through each form of padding.
    for (int length = 0; length < 70; ++length) {
        const QByteArray text = bytes.toBase64();
        const auto decoded = json::decodeBase64(text);
        ASSERT_TRUE(decoded) << length;
        EXPECT_EQ(*decoded, bytes) << length;
        // The empty array encodes to empty text, which has no character to cut off or replace.
        if (length > 0) {
            // One character less leaves a length that is not a multiple of four, which is refused
            // rather than padded silently.
            EXPECT_FALSE(json::decodeBase64(text.left(text.size() - 1))) << length;
            QByteArray broken = text;
            // The dash belongs to the URL variant of Base64, not to the standard alphabet expected
            // here.
            broken[0] = '-';
            EXPECT_FALSE(json::decodeBase64(broken)) << length;
        }
        // Yields 13, 110, 207, then 304 reduced to 48, and so on. As 97 is odd, the values do not
        // repeat within these 70 passes.
        bytes.append(char((length * 97 + 13) & 0xFF));
    }
    // The lengths are right but the padding is not: three signs after one character, a sign before
    // the last character, and nothing but signs.
    EXPECT_FALSE(json::decodeBase64("A==="));
    EXPECT_FALSE(json::decodeBase64("AA=A"));
    EXPECT_FALSE(json::decodeBase64("===="));
}
