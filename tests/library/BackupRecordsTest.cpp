/*
 * Checks the JSON form of a library backup in both directions, and how a backup is built from
 * tracks and settings. Most checks start from one complete fixture file: it is decoded as it is,
 * or first changed at a single JSON pointer, so that a refusal has one cause. A decoded backup is
 * also encoded and decoded again, and the two are compared section by section. The export test
 * takes the other way in, filling the settings store before a backup is made from it and encoded.
 * The decoding tests share nothing but the read-only fixture, so their order is free.
 */
#include "library/LibraryBackup.h"
#include "library/Track.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// A gtest ASSERT cannot be used in a function that returns a value. A fixture that does not open
// is therefore recorded as a failure and empty bytes are returned, which the callers then fail to
// decode.
QByteArray fixture()
{
    // The folder macro has to expand to a string literal, because it is joined to the file name at
    // compile time.
    QFile file(QStringLiteral(SONDREL_FIXTURES_DIR "/backup-full.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QUuid uuid(const char* text) { return QUuid::fromString(QLatin1String(text)); }

// Dereferences the parse result unchecked, so the text must be a date parseIsoDate accepts.
Date iso(const char* text) { return *json::parseIsoDate(text); }

// The fixture with one change made at a JSON pointer: a new value (JSON text), or removal when empty.
QByteArray fixtureWith(const char* pointer, const char* newValue = nullptr)
{
    json::Document doc;
    EXPECT_TRUE(json::parse(fixture(), doc));
    if (newValue) {
        // The replacement uses the document's own allocator, so its nodes live as long as the
        // document they are placed in.
        json::Document replacement(&doc.GetAllocator());
        replacement.Parse(newValue);
        EXPECT_FALSE(replacement.HasParseError()) << newValue;
        // Set creates a key that is not there yet, so a misspelt pointer adds a stray member
        // instead of failing. The text "null" comes through here too: it stores a JSON null, while
        // a null newValue removes the key.
        rapidjson::Pointer(pointer).Set(doc, replacement);
    } else {
        // Erase gives false when the pointer leads nowhere, so a removal that changed nothing
        // shows up as a failure.
        EXPECT_TRUE(rapidjson::Pointer(pointer).Erase(doc)) << pointer;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

}  // namespace

// The checks go by index and so depend on the order of the fixture. In the track and smart
// playlist lists the second entry lacks optional fields that the first one has.
TEST(BackupRecords, DecodesEverySectionOfAFullBackup)
{
    const auto backup = decodeLibraryBackup(fixture());
    ASSERT_TRUE(backup.has_value());

    ASSERT_EQ(backup->playlists.size(), 2);
    const Playlist& rock = backup->playlists[0];
    EXPECT_EQ(rock.id, uuid("6F1D7C2A-1B3E-4C5D-8E9F-0A1B2C3D4E01"));
    EXPECT_EQ(rock.name, QStringLiteral("Rock nacional"));
    // The first track is listed twice, at both ends: order and duplicates have to survive
    // decoding.
    EXPECT_EQ(rock.trackIDs, (QList<QUuid>{uuid("A0000000-0000-4000-8000-000000000001"),
                                           uuid("A0000000-0000-4000-8000-000000000002"),
                                           uuid("A0000000-0000-4000-8000-000000000001")}));
    EXPECT_EQ(rock.dateCreated.toUnix(), 1709661849.0);  // 2024-03-05T18:04:09Z
    // The offset is taken off while parsing, so 09:00:00+01:00 and 08:00:00Z are the same instant.
    EXPECT_EQ(rock.dateModified, iso("2024-03-06T08:00:00Z"));  // written with a +01:00 offset
    EXPECT_FALSE(rock.sortByTitle);
    EXPECT_EQ(backup->playlists[1].name, QStringLiteral("AC/DC y amigos 🎸"));
    EXPECT_TRUE(backup->playlists[1].sortByTitle);

    ASSERT_EQ(backup->smartPlaylists.size(), 2);
    const SmartPlaylist& favourites = backup->smartPlaylists[0];
    EXPECT_EQ(favourites.name, QStringLiteral("Favoritas"));
    ASSERT_EQ(favourites.rules.size(), 2);
    EXPECT_EQ(favourites.rules[0].type, RuleType::ratingAtLeast);
    EXPECT_EQ(favourites.rules[1].type, RuleType::inPlaylist);
    EXPECT_TRUE(favourites.rules[1].isNegated);
    EXPECT_EQ(favourites.rules[1].subMode, QStringLiteral("isNot"));
    EXPECT_EQ(favourites.limit, 25);
    EXPECT_EQ(favourites.sortOrder, SmartSortOrder::rating);
    EXPECT_EQ(favourites.dateModified, iso("2024-02-01T12:30:00Z"));
    EXPECT_FALSE(backup->smartPlaylists[1].limit.has_value());
    EXPECT_FALSE(backup->smartPlaylists[1].dateModified.has_value());

    ASSERT_EQ(backup->trackMeta.size(), 2);
    const TrackMeta& full = backup->trackMeta[0];
    EXPECT_EQ(full.title, QStringLiteral("Música ligera"));
    EXPECT_EQ(full.genre, QStringLiteral("Rock"));
    EXPECT_EQ(full.year, 1990);
    EXPECT_EQ(full.trackNumber, 3);
    EXPECT_EQ(full.rating, 5);
    EXPECT_EQ(full.playCount, 12);
    EXPECT_EQ(full.skipCount, 2);
    EXPECT_EQ(full.playHistory, (QList<Date>{iso("2024-03-01T10:00:00Z"), iso("2024-03-02T22:15:30Z")}));
    EXPECT_EQ(full.artworkData, QByteArray("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(full.startTime, 1.5);
    EXPECT_EQ(full.endTime, 201.25);
    const TrackMeta& bare = backup->trackMeta[1];
    EXPECT_EQ(bare.id, uuid("A0000000-0000-4000-8000-000000000002"));
    // The album is empty but present. Leaving the key out is a different case, which makes the
    // whole file undecodable, as a test below checks.
    EXPECT_TRUE(bare.album.isEmpty());
    // Each operand tests whether the optional holds a value, so a field decoded as 0 would fail
    // here as well as one holding a real number.
    EXPECT_FALSE(bare.genre || bare.year || bare.trackNumber || bare.rating || bare.artworkData || bare.startTime
                 || bare.endTime);

    ASSERT_TRUE(backup->userSettings.has_value());
    const UserSettings& s = *backup->userSettings;
    EXPECT_EQ(s.userName, QStringLiteral("Flor"));
    EXPECT_EQ(s.shieldSeed, 7);
    EXPECT_EQ(s.memberSinceDate, iso("2023-05-20T08:00:00Z"));
    EXPECT_EQ(s.alternateIconName, QStringLiteral("AppIconDark"));
    EXPECT_EQ(s.themeID, QStringLiteral("carbon"));
    EXPECT_EQ(s.accentHex, QStringLiteral("#4F46E5"));
    EXPECT_EQ(s.transitionMode, QStringLiteral("crossfade"));
    EXPECT_EQ(s.crossfadeDuration, 6.0);
    EXPECT_EQ(s.normalizeVolume, true);
    EXPECT_EQ(s.shuffleBingo, true);
    EXPECT_EQ(s.playedThreshold, 0.6);
    EXPECT_EQ(s.safeVolumeEnabled, true);
    // The suffix matters: the float nearest to 0.45 is about 0.449999988, so a float compared with
    // the double 0.45 would differ.
    EXPECT_EQ(s.safeVolumeLevel, 0.45f);
    EXPECT_EQ(s.miniPlayerStyle, QStringLiteral("nano"));
    EXPECT_EQ(s.playerUsesTheme, true);
    EXPECT_EQ(s.nowPlayingUsesTheme, false);
    EXPECT_EQ(s.nowPlayingArtworkColors, true);
    EXPECT_EQ(s.hearingProtectionPlus, true);
    EXPECT_EQ(s.useAdaptiveTheme, true);
    EXPECT_EQ(s.adaptiveLightThemeID, QStringLiteral("everforest_light"));
    EXPECT_EQ(s.adaptiveDarkThemeID, QStringLiteral("sunny"));
    EXPECT_EQ(s.largeCovers, false);
}

TEST(BackupRecords, EncodesWithIsoDatesAndReadsBackEqual)
{
    const auto backup = decodeLibraryBackup(fixture());
    ASSERT_TRUE(backup.has_value());
    const auto bytes = encodeLibraryBackup(*backup);
    ASSERT_TRUE(bytes.has_value());

    EXPECT_FALSE(bytes->contains('\n'));
    // Absent optionals are left out, not written as null. The search covers the whole text, so a
    // title or name containing that word would also trip it.
    EXPECT_FALSE(bytes->contains("null"));
    EXPECT_TRUE(bytes->startsWith("{\"playlists\":["));
    EXPECT_TRUE(bytes->contains("\"dateModified\":\"2024-03-06T08:00:00Z\""));
    EXPECT_TRUE(bytes->contains("\"playHistory\":[\"2024-03-01T10:00:00Z\",\"2024-03-02T22:15:30Z\"]"));
    EXPECT_TRUE(bytes->contains("\"id\":\"A0000000-0000-4000-8000-000000000002\""));  // written upper case
    EXPECT_TRUE(bytes->contains("\"memberSinceDate\":\"2023-05-20T08:00:00Z\""));
    EXPECT_FALSE(bytes->contains("backCount"));

    // The sections are compared one at a time because the two backups as a whole differ in their
    // id.
    const auto again = decodeLibraryBackup(*bytes);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->playlists, backup->playlists);
    EXPECT_EQ(again->smartPlaylists, backup->smartPlaylists);
    EXPECT_EQ(again->trackMeta, backup->trackMeta);
    EXPECT_EQ(again->userSettings, backup->userSettings);
    // A new identifier on every decoding; the top-level "id" key is ignored.
    EXPECT_NE(again->id, backup->id);
    EXPECT_NE(backup->id, uuid("00000000-0000-0000-0000-0000000000AA"));
}

// Each pass removes one key from an otherwise complete backup. A gap deep inside one record, such
// as the subMode of a single rule, refuses the whole file and does not just drop that record.
TEST(BackupRecords, MissingRequiredFieldMakesTheFileUndecodable)
{
    for (const char* pointer :
         {"/playlists", "/smartPlaylists", "/trackMeta", "/trackMeta/0/id", "/trackMeta/0/title", "/trackMeta/0/artist",
          "/trackMeta/1/album", "/trackMeta/1/playCount", "/trackMeta/1/skipCount", "/trackMeta/1/playHistory",
          "/playlists/1/sortByTitle", "/playlists/0/dateModified", "/smartPlaylists/0/rules/1/subMode",
          "/smartPlaylists/1/dateCreated"})
        EXPECT_FALSE(decodeLibraryBackup(fixtureWith(pointer)).has_value()) << pointer;
}

TEST(BackupRecords, ValueOfTheWrongTypeMakesTheFileUndecodable)
{
    // The second text of each pair is JSON, so string values carry their own quotes. Near misses
    // are refused, not converted: 4.5 for a whole number, 1 for a boolean, an identifier without
    // dashes, a date with a fraction of a second or without a zone, and an enum text in the wrong
    // letter case.
    const std::pair<const char*, const char*> cases[] = {
        {"/trackMeta/0/year", "\"1990\""},
        {"/trackMeta/0/rating", "4.5"},
        {"/trackMeta/0/playCount", "\"12\""},
        {"/trackMeta/0/genre", "7"},
        {"/trackMeta/0/startTime", "\"1.5\""},
        {"/trackMeta/0/artworkData", "\"not base64!\""},
        {"/trackMeta/0/id", "\"A0000000000040008000000000000001\""},
        {"/trackMeta/0/playHistory", "[\"2024-03-01T10:00:00Z\", 730000000]"},
        {"/trackMeta/0/playHistory", "[\"2024-03-01T10:00:00.500Z\"]"},
        {"/trackMeta/0/playHistory", "[\"2024-03-01T10:00:00\"]"},
        {"/trackMeta", "{}"},
        {"/playlists/0/dateCreated", "731527449"},  // a number, as in the library files
        {"/playlists/0/trackIDs", "[\"not-a-uuid\"]"},
        {"/smartPlaylists/0/rules/0/type", "\"ratingAtLeast\""},
        {"/smartPlaylists/0/sortOrder", "\"Rating\""},
        {"/smartPlaylists/1/dateModified", "\"2024-01-02\""},
        {"/userSettings", "[]"},
        {"/userSettings/shieldSeed", "\"7\""},
        {"/userSettings/normalizeVolume", "1"},
        {"/userSettings/memberSinceDate", "737884800"},
        {"/userSettings/crossfadeDuration", "\"6\""},
        {"/userSettings/themeID", "false"},
    };
    for (const auto& [pointer, value] : cases)
        EXPECT_FALSE(decodeLibraryBackup(fixtureWith(pointer, value)).has_value()) << pointer << " = " << value;

    EXPECT_FALSE(decodeLibraryBackup("[]").has_value());
    // All three lists are there, but the closing brace is missing.
    EXPECT_FALSE(decodeLibraryBackup("{\"playlists\":[],\"smartPlaylists\":[],\"trackMeta\":[]").has_value());
}

TEST(BackupRecords, OptionalFieldsMissingOrNullAreAbsentAndLeftOutWhenWritten)
{
    auto withNulls = fixtureWith("/trackMeta/0/genre", "null");
    // The nulls add up: each pass parses the text left by the one before and sets one more key, so
    // after the loop all seven optional fields, genre included, are null at once.
    for (const char* key : {"year", "trackNumber", "rating", "artworkData", "startTime", "endTime"}) {
        json::Document doc;
        ASSERT_TRUE(json::parse(withNulls, doc));
        // A default-constructed value is JSON null, so the key stays in the text with nothing in
        // it.
        rapidjson::Pointer((std::string("/trackMeta/0/") + key).c_str()).Set(doc, json::Value());
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        withNulls = QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
    }
    const auto backup = decodeLibraryBackup(withNulls);
    ASSERT_TRUE(backup.has_value());
    const TrackMeta& meta = backup->trackMeta[0];
    EXPECT_FALSE(meta.genre || meta.year || meta.trackNumber || meta.rating || meta.artworkData || meta.startTime
                 || meta.endTime);

    // Holds just this one record, because the key search below looks through the whole text. Words
    // such as "rating" may well occur in the playlists and settings of the full fixture.
    LibraryBackup minimal;
    minimal.trackMeta = {meta};
    const auto bytes = encodeLibraryBackup(minimal);
    ASSERT_TRUE(bytes.has_value());
    for (const char* key : {"genre", "year", "trackNumber", "rating", "artworkData", "startTime", "endTime", "userSettings"})
        EXPECT_FALSE(bytes->contains(key)) << key;

    // A smart playlist without limit or modification date, and a null "userSettings".
    const auto noSettings = decodeLibraryBackup(fixtureWith("/userSettings", "null"));
    ASSERT_TRUE(noSettings.has_value());
    EXPECT_FALSE(noSettings->userSettings.has_value());
}

// A missing object and an empty one stay distinct through decoding and encoding: the first gives
// no settings and no key, the second gives settings with no field set and is written back as {}.
TEST(BackupRecords, UserSettingsMayBeMissingOrEmpty)
{
    const auto without = decodeLibraryBackup(fixtureWith("/userSettings"));
    ASSERT_TRUE(without.has_value());
    EXPECT_FALSE(without->userSettings.has_value());
    EXPECT_FALSE(encodeLibraryBackup(*without)->contains("userSettings"));

    const auto empty = decodeLibraryBackup(fixtureWith("/userSettings", "{}"));
    ASSERT_TRUE(empty.has_value());
    ASSERT_TRUE(empty->userSettings.has_value());
    EXPECT_EQ(*empty->userSettings, UserSettings{});
    EXPECT_TRUE(encodeLibraryBackup(*empty)->endsWith(",\"userSettings\":{}}"));

    const auto lists = decodeLibraryBackup("{\"playlists\":[],\"smartPlaylists\":[],\"trackMeta\":[]}");
    ASSERT_TRUE(lists.has_value());
    EXPECT_TRUE(lists->playlists.isEmpty() && lists->smartPlaylists.isEmpty() && lists->trackMeta.isEmpty());
}

// A single value without a JSON form fails the whole encoding, so no partial backup comes out.
// JSON has no notation for infinity.
TEST(BackupRecords, NumbersThatCannotBeWrittenFailTheEncoding)
{
    LibraryBackup backup;
    TrackMeta meta;
    meta.id = QUuid::createUuid();
    meta.startTime = std::numeric_limits<double>::infinity();
    backup.trackMeta = {meta};
    EXPECT_FALSE(encodeLibraryBackup(backup).has_value());

    // Cleared first, so that the second failure can come from the date alone.
    backup.trackMeta[0].startTime.reset();
    // 1e15 seconds is more than 31 million years, far more than the four year digits of these
    // dates can hold.
    backup.trackMeta[0].playHistory = {Date::fromUnix(1e15)};  // beyond the year 9999
    EXPECT_FALSE(encodeLibraryBackup(backup).has_value());
}

// A suite of its own, since gtest does not let TEST and TEST_F share a suite name.
class BackupExport : public test::IsolatedTest {};

TEST_F(BackupExport, MakesTrackMetaFromEveryTrackAndReadsSettingsOfTheExpectedKind)
{
    Track track;
    track.id = QUuid::createUuid();
    track.title = QStringLiteral("Tren de las 16");
    track.artist = QStringLiteral("Pappo");
    track.album = QStringLiteral("Blues");
    track.rating = 4;
    track.playCount = 3;
    track.backCount = 5;
    // The fraction is there to show truncation: .73 would round up to 18:04:10, but the text
    // checked below ends in 18:04:09.
    track.playHistory = {Date::fromUnix(1709661849.73)};
    track.artworkData = QByteArray("art");
    track.endTime = 120.0;

    UserDefaults& d = UserDefaults::standard();
    d.set(QStringLiteral("userName"), QStringLiteral("Flor"));
    // The store's key differs from the field it fills, which is shieldSeed.
    d.set(QStringLiteral("shieldSeedInt"), qint64(42));
    d.set(QStringLiteral("memberSinceDate"), QVariant::fromValue(Date::fromUnix(1684569600)));
    d.set(QStringLiteral("transitionMode"), QStringLiteral("gapless"));
    d.set(QStringLiteral("crossfadeDuration"), qint64(5));  // an integer is a number too
    d.set(QStringLiteral("normalizeVolume"), QStringLiteral("yes"));  // wrong kind: left out
    d.set(QStringLiteral("themeID"), true);                           // wrong kind: left out
    d.set(QStringLiteral("safeVolumeLevel"), 0.5);
    d.set(QStringLiteral("nowPlayingArtworkColors"), true);  // never exported
    d.set(QStringLiteral("hearingProtectionPlus"), true);    // never exported

    const LibraryBackup backup = LibraryBackup::make({track}, {}, {}, d);
    ASSERT_EQ(backup.trackMeta.size(), 1);
    EXPECT_EQ(backup.trackMeta[0], TrackMeta::fromTrack(track));
    // Comparing with fromTrack cannot reveal a field that fromTrack itself drops, so two values
    // are also checked against the track's own.
    EXPECT_EQ(backup.trackMeta[0].rating, 4);
    EXPECT_EQ(backup.trackMeta[0].artworkData, QByteArray("art"));

    ASSERT_TRUE(backup.userSettings.has_value());
    // Lists just the settings that should come through. Equality then also proves that the two of
    // the wrong kind and the two that are not exported are absent.
    UserSettings expected;
    expected.userName = QStringLiteral("Flor");
    expected.shieldSeed = 42;
    expected.memberSinceDate = Date::fromUnix(1684569600);
    expected.transitionMode = QStringLiteral("gapless");
    expected.crossfadeDuration = 5.0;
    // 0.5 is exact both as a double and as a float, so narrowing the stored value loses nothing
    // and equality holds.
    expected.safeVolumeLevel = 0.5f;
    EXPECT_EQ(*backup.userSettings, expected);

    const auto bytes = encodeLibraryBackup(backup);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->contains("\"playHistory\":[\"2024-03-05T18:04:09Z\"]"));  // fraction dropped
    // Decoding does accept these two keys, as the full fixture shows; it is the export that leaves
    // them out.
    EXPECT_FALSE(bytes->contains("nowPlayingArtworkColors"));
    EXPECT_FALSE(bytes->contains("hearingProtectionPlus"));
    EXPECT_FALSE(bytes->contains("alternateIconName"));

    // An empty store gives an empty settings object, still written.
    UserDefaults::reloadForTesting();
    // The folders are redirected before standard() is called again, so that the values set above
    // do not turn up in a backup expected to have no settings.
    test::isolateXdg(tempPath(QStringLiteral("empty")));
    const LibraryBackup bare = LibraryBackup::make({}, {}, {}, UserDefaults::standard());
    EXPECT_EQ(encodeLibraryBackup(bare),
              QByteArray("{\"playlists\":[],\"smartPlaylists\":[],\"trackMeta\":[],\"userSettings\":{}}"));
}

// The calls also have to return: a parser that recurses once per bracket could run out of stack
// and end the test process. The first text is balanced, while the second puts the nesting under a
// key the decoder needs and never closes it.
TEST(BackupRecords, AFileNestedAMillionDeepDoesNotDecode)
{
    const QByteArray deep(1'000'000, '[');
    EXPECT_FALSE(decodeLibraryBackup(deep + QByteArray(1'000'000, ']')).has_value());
    EXPECT_FALSE(decodeLibraryBackup("{\"playlists\":[],\"smartPlaylists\":[],\"trackMeta\":" + deep).has_value());
}
