// The cloud records, field by field: what a save carries and how a fetched record is read back.

#include "support/TestEnvironment.h"
#include "sync/CloudRecordTypes.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>

using namespace sondrel;
using namespace sondrel::test;
namespace R = sondrel::CloudRecordTypes;

namespace {

// The record a fetch would give back after this save on an empty record.
CloudRecord recordOf(const CloudRecordSave& save)
{
    // The record starts with no fields, so it ends up holding just what the save sets, which lets
    // the write helpers and the read helpers be tested against each other without a server.
    CloudRecord record{save.type, save.name, {}};
    // A change without a value leaves no field behind. A save that sends "genre" as absent gives a
    // record with no "genre" key, and the readers meet it as missing.
    for (auto it = save.changes.cbegin(); it != save.changes.cend(); ++it)
        if (it->has_value())
            record.fields.insert(it.key(), **it);
    return record;
}

using Changes = QHash<QString, std::optional<CloudValue>>;

// The same UUID in two spellings: braced lower case for the track's own field, bare upper case as
// the text used in records. Keep both in step when changing either.
const QUuid kTrackSync = QUuid::fromString(QStringLiteral("{6f1c2a9e-3b7d-4c1e-9a2f-0d5e8b7c6a41}"));
const QString kTrackIdentity = QStringLiteral("6F1C2A9E-3B7D-4C1E-9A2F-0D5E8B7C6A41");
const QString kDevice = QStringLiteral("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");

// Fills the fields that travel and those that stay on the device, so a test can see both what is
// sent and what is left out. The expected maps repeat these literals, so change them together. The
// id is random, so two calls give tracks that differ in it.
Track fullTrack()
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = QStringLiteral("Canción");
    t.artist = QStringLiteral("Artista");
    t.album = QStringLiteral("Álbum");
    // Fractions such as .5 and .25 are exact in binary, so the tests can compare doubles with
    // EXPECT_EQ and need no tolerance.
    t.duration = 211.5;
    t.bookmarkData = "bookmark";
    t.localPath = QStringLiteral("song.mp3");
    t.artworkData = QByteArray("art");
    t.genre = QStringLiteral("Tango");
    t.year = 1999;
    t.trackNumber = 3;
    t.rating = 4;
    t.replayGain = -6.5f;
    t.startTime = 1.25;
    t.endTime = 200.0;
    t.dateAdded = Date{700000000.5};
    t.playCount = 12;
    t.lastPlayed = Date{710000000};
    t.playHistory = {Date{710000000}};
    t.skipCount = 2;
    t.backCount = 1;
    t.syncID = kTrackSync;
    // Stored as plain text, not worked out from the fields above; the save is expected to pass it
    // on as it stands.
    t.fingerprint = QStringLiteral("cancion|artista|album|212");
    return t;
}

// A PNG of the given size, padded with trailing bytes (which decoders ignore) to exactly `total` bytes.
QByteArray paddedImage(int width, int height, qsizetype total)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // A PNG already larger than the target would make the padding count below negative. This is
    // EXPECT because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_LT(png.size(), total);
    // For a PNG of n bytes and a total of 150000, this adds 150000 - n zero bytes, so tests can
    // sit exactly on a size limit whatever the encoder produced.
    png.append(QByteArray(total - png.size(), '\0'));
    return png;
}

}  // namespace

TEST(CloudRecordTypes, ATrackRecordCarriesItsMetadataAndNoLocalField)
{
    const Track t = fullTrack();
    // The track has artwork bytes, yet untouched() must keep the "artwork" key out of the changes.
    const CloudRecordSave save = R::trackRecord(t, kTrackIdentity, QStringLiteral("song.mp3"), Date{720000000.25},
                                                R::ArtworkChange::untouched());
    EXPECT_EQ(save.type, QStringLiteral("Track"));
    EXPECT_EQ(save.name, kTrackIdentity);
    // The whole map is compared, so a surplus key fails just as a missing one does. That is what
    // shows that the play counts, skip counts, local path, bookmark and replay gain are not sent.
    const Changes expected{
        {QStringLiteral("title"), CloudValue(QStringLiteral("Canción"))},
        {QStringLiteral("artist"), CloudValue(QStringLiteral("Artista"))},
        {QStringLiteral("album"), CloudValue(QStringLiteral("Álbum"))},
        {QStringLiteral("duration"), CloudValue(211.5)},
        {QStringLiteral("genre"), CloudValue(QStringLiteral("Tango"))},
        {QStringLiteral("year"), CloudValue(qint64(1999))},
        {QStringLiteral("trackNumber"), CloudValue(qint64(3))},
        {QStringLiteral("rating"), CloudValue(qint64(4))},
        {QStringLiteral("startTime"), CloudValue(1.25)},
        {QStringLiteral("endTime"), CloudValue(200.0)},
        {QStringLiteral("dateAdded"), CloudValue(Date{700000000.5})},
        {QStringLiteral("fingerprint"), CloudValue(QStringLiteral("cancion|artista|album|212"))},
        {QStringLiteral("fileKey"), CloudValue(QStringLiteral("song.mp3"))},
        {QStringLiteral("modified"), CloudValue(Date{720000000.25})},
    };
    EXPECT_EQ(save.changes, expected);
}

TEST(CloudRecordTypes, ATrackWithoutOptionalValuesSendsThemAbsent)
{
    // Only the title and the date added are set; the optional fields keep their empty state.
    Track t;
    t.title = QStringLiteral("T");
    t.dateAdded = Date{1};
    const CloudRecordSave save = R::trackRecord(t, kTrackIdentity, std::nullopt, Date::distantPast(), R::ArtworkChange::untouched());
    for (const char* key : {"genre", "year", "trackNumber", "rating", "startTime", "endTime", "fingerprint", "fileKey"}) {
        // The key must be looked for first: value() on a missing key also gives an empty optional,
        // so the next check alone could not tell "sent as absent" from "not sent at all".
        ASSERT_TRUE(save.changes.contains(QString::fromLatin1(key))) << key;
        EXPECT_FALSE(save.changes.value(QString::fromLatin1(key)).has_value()) << key;
    }
    // The oldest date is sent as a real value, unlike the optional fields, which go out empty.
    EXPECT_EQ(save.changes.value(QStringLiteral("modified")), CloudValue(Date::distantPast()));
    // Pins the number itself, since it is written into records and also serves as the fallback for
    // missing dates in the readers.
    EXPECT_EQ(Date::distantPast().seconds, -63114076800.0);
}

TEST(CloudRecordTypes, ArtworkIsLeftAloneSentAbsentOrAttached)
{
    // The same track, artwork bytes included, is used for all three cases, so the difference comes
    // from the ArtworkChange argument alone.
    const Track t = fullTrack();
    // No key means that the save says nothing about the artwork; a key with an empty value, as in
    // the next case, is a change in itself.
    EXPECT_FALSE(R::trackRecord(t, kTrackIdentity, {}, Date{}, R::ArtworkChange::untouched()).changes.contains(QStringLiteral("artwork")));
    const auto absent = R::trackRecord(t, kTrackIdentity, {}, Date{}, R::ArtworkChange::absent()).changes;
    ASSERT_TRUE(absent.contains(QStringLiteral("artwork")));
    EXPECT_FALSE(absent.value(QStringLiteral("artwork")).has_value());
    const auto attached = R::trackRecord(t, kTrackIdentity, {}, Date{}, R::ArtworkChange::file(QStringLiteral("/tmp/x.jpg"))).changes;
    // The change carries an asset that refers to the file path. The test creates no such file, so
    // building the record must not depend on its being there.
    EXPECT_EQ(attached.value(QStringLiteral("artwork")), CloudValue(CloudAsset::fromFile(QStringLiteral("/tmp/x.jpg"))));
}

TEST(CloudRecordTypes, ReadingATrackRecordReplacesMetadataAndCountsMistypedFieldsAsAbsent)
{
    const Track source = fullTrack();
    const CloudRecord record = recordOf(R::trackRecord(source, kTrackIdentity, {}, Date{}, R::ArtworkChange::untouched()));
    Track copy;
    copy.id = QUuid::createUuid();
    // A value unlike the source's 12, so that a reader touching the play count would show up.
    copy.playCount = 99;
    R::readTrackMetadata(record, copy);
    EXPECT_EQ(copy.title, source.title);
    EXPECT_EQ(copy.artist, source.artist);
    EXPECT_EQ(copy.album, source.album);
    EXPECT_EQ(copy.duration, source.duration);
    EXPECT_EQ(copy.genre, source.genre);
    EXPECT_EQ(copy.year, source.year);
    EXPECT_EQ(copy.trackNumber, source.trackNumber);
    EXPECT_EQ(copy.rating, source.rating);
    EXPECT_EQ(copy.startTime, source.startTime);
    EXPECT_EQ(copy.endTime, source.endTime);
    EXPECT_EQ(copy.playCount, 99);
    // The record does carry the fingerprint, so an empty one here shows that reading the metadata
    // leaves it alone.
    EXPECT_FALSE(copy.fingerprint.has_value());

    // Wrong types: texts keep the local value, optional fields become none.
    CloudRecord odd{QStringLiteral("Track"), kTrackIdentity,
                    {{QStringLiteral("title"), CloudValue(qint64(5))},
                     {QStringLiteral("duration"), CloudValue(QStringLiteral("long"))},
                     {QStringLiteral("year"), CloudValue(QStringLiteral("1999"))},
                     {QStringLiteral("startTime"), CloudValue(qint64(3))},
                     {QStringLiteral("genre"), CloudValue(Date{5})}}};
    // Starts from a full track, so that both outcomes are visible: a kept value stays as it was
    // and a cleared one turns empty.
    Track local = fullTrack();
    R::readTrackMetadata(odd, local);
    EXPECT_EQ(local.title, QStringLiteral("Canción"));
    // The duration is a number but follows the rule of the texts: a mistyped value leaves 211.5 in
    // place.
    EXPECT_EQ(local.duration, 211.5);
    EXPECT_FALSE(local.year.has_value());
    // An integer is not widened to a floating-point value: 3 in "startTime" counts as mistyped and
    // gives none, not 3.0.
    EXPECT_FALSE(local.startTime.has_value());
    EXPECT_FALSE(local.genre.has_value());
    // "rating" is not in the record at all, and the local 4 is still cleared: for optional fields,
    // missing and mistyped end the same way.
    EXPECT_FALSE(local.rating.has_value());
}

TEST(CloudRecordTypes, TrackPlaysRecords)
{
    const CloudRecordSave save = R::trackPlaysRecord(kTrackIdentity, kDevice, 7, Date{710000000});
    EXPECT_EQ(save.type, QStringLiteral("TrackPlays"));
    // The name joins track and device with a bar, so each pair has its own record and devices do
    // not overwrite one another's counts.
    EXPECT_EQ(save.name, kTrackIdentity + QStringLiteral("|") + kDevice);
    const Changes expected{{QStringLiteral("trackSyncID"), CloudValue(kTrackIdentity)},
                           {QStringLiteral("deviceID"), CloudValue(kDevice)},
                           {QStringLiteral("count"), CloudValue(qint64(7))},
                           {QStringLiteral("last"), CloudValue(Date{710000000})}};
    EXPECT_EQ(save.changes, expected);
    EXPECT_FALSE(R::trackPlaysRecord(kTrackIdentity, kDevice, 0, std::nullopt).changes.value(QStringLiteral("last")).has_value());

    // Goes through recordOf, so the reader is checked against the very fields the writer produced.
    const auto read = R::readTrackPlays(recordOf(save));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->trackSyncID, kTrackIdentity);
    EXPECT_EQ(read->deviceID, kDevice);
    EXPECT_EQ(read->count, 7);
    EXPECT_EQ(read->last, Date{710000000});

    // Each round starts from a fresh complete record and removes one field, so a failure points to
    // that field alone.
    for (const char* required : {"trackSyncID", "deviceID", "count"}) {
        CloudRecord missing = recordOf(save);
        missing.fields.remove(QString::fromLatin1(required));
        EXPECT_FALSE(R::readTrackPlays(missing).has_value()) << required;
    }
    // Insert replaces the integer under the same key. The text "7" is not parsed as a number, and
    // since the count is required the whole record is refused.
    CloudRecord textCount = recordOf(save);
    textCount.fields.insert(QStringLiteral("count"), QStringLiteral("7"));
    EXPECT_FALSE(R::readTrackPlays(textCount).has_value());
}

TEST(CloudRecordTypes, DeviceRecords)
{
    const CloudRecordSave save = R::deviceRecord(kDevice, QStringLiteral("Escritorio"), 42, Date{730000000});
    EXPECT_EQ(save.type, QStringLiteral("Device"));
    EXPECT_EQ(save.name, kDevice);
    const Changes expected{{QStringLiteral("name"), CloudValue(QStringLiteral("Escritorio"))},
                           {QStringLiteral("total"), CloudValue(qint64(42))},
                           {QStringLiteral("updated"), CloudValue(Date{730000000})}};
    EXPECT_EQ(save.changes, expected);
    // Compares the whole struct after a round trip through the record.
    EXPECT_EQ(R::readDevice(recordOf(save)), (DeviceRec{QStringLiteral("Escritorio"), 42, Date{730000000}}));

    const CloudRecordSave rename = R::deviceNameRecord(kDevice, QStringLiteral("Notebook"));
    // A rename sends the name and nothing else. If "total" or "updated" were among the changes,
    // renaming a device would also write its play total.
    EXPECT_EQ(rename.changes, (Changes{{QStringLiteral("name"), CloudValue(QStringLiteral("Notebook"))}}));

    // The name has the wrong type and the other two fields are missing. Unlike the plays record, a
    // device record is still read, with a default for each field.
    const CloudRecord empty{QStringLiteral("Device"), kDevice, {{QStringLiteral("name"), CloudValue(qint64(1))}}};
    EXPECT_EQ(R::readDevice(empty), (DeviceRec{QStringLiteral("?"), 0, Date::distantPast()}));
}

TEST(CloudRecordTypes, PlaylistRecordsCarryTheResolvedMembersThenThePendingOnes)
{
    // Two kinds of track without a usable identity: "gone" will have no entry in the identity map,
    // "noIdentity" will have an empty one.
    const QUuid a = QUuid::createUuid(), gone = QUuid::createUuid(), c = QUuid::createUuid(), noIdentity = QUuid::createUuid();
    Playlist p;
    p.id = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    p.name = QStringLiteral("Viaje");
    p.trackIDs = {a, gone, c, noIdentity, a};
    p.dateCreated = Date{600000000};
    p.dateModified = Date{650000000.75};
    p.symbolName = QStringLiteral("music.note.list");
    p.colorHex = QStringLiteral("#5E81F4");
    p.sortByTitle = true;
    const QHash<QUuid, QString> identities{{a, QStringLiteral("SA")}, {c, QStringLiteral("SC")}, {noIdentity, QString()}};
    // Traced through: a gives SA, gone is dropped, c gives SC, noIdentity is dropped, a gives SA
    // again, and PENDING is appended. Order and duplicates are kept, because a playlist may hold a
    // track twice.
    const QStringList members = R::playlistMembers(p, identities, {QStringLiteral("PENDING")});
    EXPECT_EQ(members, (QStringList{QStringLiteral("SA"), QStringLiteral("SC"), QStringLiteral("SA"), QStringLiteral("PENDING")}));

    const CloudRecordSave save = R::playlistRecord(p, members);
    EXPECT_EQ(save.type, QStringLiteral("Playlist"));
    // The record name is the playlist's id without braces.
    EXPECT_EQ(save.name, QStringLiteral("11111111-2222-4333-8444-555555555555"));
    const Changes expected{{QStringLiteral("name"), CloudValue(QStringLiteral("Viaje"))},
                           {QStringLiteral("symbolName"), CloudValue(QStringLiteral("music.note.list"))},
                           {QStringLiteral("colorHex"), CloudValue(QStringLiteral("#5E81F4"))},
                           {QStringLiteral("sortByTitle"), CloudValue(qint64(1))},
                           {QStringLiteral("dateCreated"), CloudValue(Date{600000000})},
                           {QStringLiteral("modified"), CloudValue(Date{650000000.75})},
                           {QStringLiteral("trackSyncIDs"), CloudValue(members)}};
    EXPECT_EQ(save.changes, expected);
    // Booleans travel as the integers 1 and 0, so false is sent as a value and not left out.
    p.sortByTitle = false;
    EXPECT_EQ(R::playlistRecord(p, {}).changes.value(QStringLiteral("sortByTitle")), CloudValue(qint64(0)));

    // Read back.
    Playlist local;
    // Name, symbol and colour differ from those in the record, so each check below proves that the
    // field was copied.
    local.name = QStringLiteral("old");
    local.symbolName = QStringLiteral("star");
    local.colorHex = QStringLiteral("#000000");
    local.sortByTitle = true;
    const CloudRecord record = recordOf(save);
    R::readPlaylistFields(record, local);
    EXPECT_EQ(local.name, QStringLiteral("Viaje"));
    EXPECT_EQ(local.symbolName, QStringLiteral("music.note.list"));
    EXPECT_EQ(local.colorHex, QStringLiteral("#5E81F4"));
    EXPECT_TRUE(local.sortByTitle);
    EXPECT_EQ(R::readPlaylistMembers(record), members);
    EXPECT_EQ(R::readPlaylistModified(record), Date{650000000.75});
    // The second argument is a fallback and must be ignored when the record has its own creation
    // date.
    EXPECT_EQ(R::readPlaylistCreated(record, Date{1}), Date{600000000});

    // Only "sortByTitle" is present, and with a 2. Just 1 counts as true, so it reads as false,
    // while the missing name leaves the local one in place.
    const CloudRecord bare{QStringLiteral("Playlist"), save.name, {{QStringLiteral("sortByTitle"), CloudValue(qint64(2))}}};
    R::readPlaylistFields(bare, local);
    EXPECT_EQ(local.name, QStringLiteral("Viaje"));
    EXPECT_FALSE(local.sortByTitle);
    // Set to true again, because the previous read left it false and a reader that ignored the
    // missing field would otherwise go unnoticed.
    local.sortByTitle = true;
    R::readPlaylistFields(CloudRecord{QStringLiteral("Playlist"), save.name, {}}, local);
    EXPECT_FALSE(local.sortByTitle);
    EXPECT_TRUE(R::readPlaylistMembers(bare).isEmpty());
    EXPECT_EQ(R::readPlaylistModified(bare), Date::distantPast());
    // With no date in the record the caller's fallback comes back, whereas the modified date above
    // falls back to the distant past.
    EXPECT_EQ(R::readPlaylistCreated(bare, Date{123}), Date{123});
}

TEST(CloudRecordTypes, SmartPlaylistRecords)
{
    SmartPlaylist smart;
    smart.id = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"));
    smart.name = QStringLiteral("Cortas");
    SmartRule rule;
    rule.id = QUuid::fromString(QStringLiteral("{01234567-89ab-4def-8123-456789abcdef}"));
    rule.type = RuleType::durationLessThan;
    rule.value = QStringLiteral("180");
    smart.rules = {rule};
    smart.matchAll = false;
    smart.limit = 25;
    smart.sortOrder = SmartSortOrder::rating;
    smart.symbolName = QStringLiteral("clock");
    smart.colorHex = QStringLiteral("#112233");
    smart.dateCreated = Date{500000000};

    // dateModified has not been set yet, so the date passed in is what goes out as "modified".
    const CloudRecordSave save = R::smartPlaylistRecord(smart, Date{800000000});
    EXPECT_EQ(save.type, QStringLiteral("SmartPlaylist"));
    EXPECT_EQ(save.name, QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
    // The rules are compared as text, so key order, the lack of spaces and the upper-case id are
    // all part of the format. "isNegated" and "subMode" are written even though the rule leaves
    // them at their defaults.
    const QString rulesJSON = QStringLiteral(
        "[{\"id\":\"01234567-89AB-4DEF-8123-456789ABCDEF\",\"type\":\"%1\",\"value\":\"180\",\"isNegated\":false,\"subMode\":\"\"}]")
                                  .arg(RuleTypes::rawValue(RuleType::durationLessThan));
    const Changes expected{{QStringLiteral("name"), CloudValue(QStringLiteral("Cortas"))},
                           {QStringLiteral("rulesJSON"), CloudValue(rulesJSON)},
                           {QStringLiteral("matchAll"), CloudValue(qint64(0))},
                           {QStringLiteral("limit"), CloudValue(qint64(25))},
                           {QStringLiteral("sortOrder"), CloudValue(QStringLiteral("rating"))},
                           {QStringLiteral("symbolName"), CloudValue(QStringLiteral("clock"))},
                           {QStringLiteral("colorHex"), CloudValue(QStringLiteral("#112233"))},
                           {QStringLiteral("dateCreated"), CloudValue(Date{500000000})},
                           {QStringLiteral("modified"), CloudValue(Date{800000000})}};
    EXPECT_EQ(save.changes, expected);
    // The playlist's own date now wins over the argument, although 700000000 is earlier than
    // 800000000: the two are not compared for the later one.
    smart.dateModified = Date{700000000};
    smart.limit.reset();
    const CloudRecordSave later = R::smartPlaylistRecord(smart, Date{800000000});
    EXPECT_EQ(later.changes.value(QStringLiteral("modified")), CloudValue(Date{700000000}));
    // Checked before the value for the same reason as with the track's optional fields: clearing a
    // limit has to be sent, not just omitted.
    ASSERT_TRUE(later.changes.contains(QStringLiteral("limit")));
    EXPECT_FALSE(later.changes.value(QStringLiteral("limit")).has_value());

    // Reads the later save, which matches the playlist as it now stands, with no limit and with
    // its own modified date. The fallback date 1 must not appear, since the record has a creation
    // date.
    const auto read = R::smartPlaylistFromRecord(recordOf(later), Date{1});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, smart);
}

TEST(CloudRecordTypes, SmartPlaylistRecordsReadWithTheirDefaults)
{
    const QString name = QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    // Builds a record that can be read, with a name and an empty rule list, so each case states
    // only the field it is about. Rules given by the case are kept.
    auto record = [&](QHash<QString, CloudValue> fields) {
        fields.insert(QStringLiteral("name"), QStringLiteral("Lista"));
        if (!fields.contains(QStringLiteral("rulesJSON")))
            fields.insert(QStringLiteral("rulesJSON"), QStringLiteral("[]"));
        return CloudRecord{QStringLiteral("SmartPlaylist"), name, fields};
    };
    // Everything but the name and the rules is missing, so the checks below list the reader's
    // defaults; the creation date comes from the second argument.
    const auto bare = R::smartPlaylistFromRecord(record({}), Date{42});
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->matchAll);
    EXPECT_FALSE(bare->limit.has_value());
    EXPECT_EQ(bare->sortOrder, SmartSortOrder::smart);
    EXPECT_EQ(bare->symbolName, QStringLiteral("wand.and.stars"));
    EXPECT_EQ(bare->colorHex, QStringLiteral("#7C3AED"));
    EXPECT_EQ(bare->dateCreated, Date{42});
    EXPECT_EQ(bare->dateModified, Date::distantPast());

    struct MatchCase {
        CloudValue value;
        bool matchAll;
    };
    // An integer is true only when it is 1, so 2 gives false. A value of another type is ignored
    // and the default of true applies, even for the text "0".
    for (const MatchCase& c : {MatchCase{qint64(0), false}, MatchCase{qint64(1), true}, MatchCase{qint64(2), false},
                               MatchCase{QStringLiteral("0"), true}, MatchCase{1.0, true}}) {
        const auto smart = R::smartPlaylistFromRecord(record({{QStringLiteral("matchAll"), c.value}}), Date{});
        ASSERT_TRUE(smart.has_value());
        EXPECT_EQ(smart->matchAll, c.matchAll);
    }
    for (const QString& order : {QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"), QStringLiteral("rating")})
        EXPECT_EQ(SmartSortOrders::rawValue(R::smartPlaylistFromRecord(record({{QStringLiteral("sortOrder"), order}}), Date{})->sortOrder), order);
    // The match is case-sensitive: "Title" is not a known order and falls back to the default
    // instead of refusing the record.
    EXPECT_EQ(R::smartPlaylistFromRecord(record({{QStringLiteral("sortOrder"), QStringLiteral("Title")}}), Date{})->sortOrder, SmartSortOrder::smart);

    // Unreadable rules refuse the whole playlist instead of giving one with no rules: first an
    // object in place of the array, then a rule with a numeric id, then a value that is not text.
    EXPECT_FALSE(R::smartPlaylistFromRecord(record({{QStringLiteral("rulesJSON"), QStringLiteral("{}")}}), Date{}).has_value());
    EXPECT_FALSE(R::smartPlaylistFromRecord(record({{QStringLiteral("rulesJSON"), QStringLiteral("[{\"id\":1}]")}}), Date{}).has_value());
    EXPECT_FALSE(R::smartPlaylistFromRecord(record({{QStringLiteral("rulesJSON"), qint64(1)}}), Date{}).has_value());
    // The name is removed afterwards because the helper always puts one in.
    CloudRecord unnamed = record({});
    unnamed.fields.remove(QStringLiteral("name"));
    EXPECT_FALSE(R::smartPlaylistFromRecord(unnamed, Date{}).has_value());
    CloudRecord notUuid = record({});
    // The playlist's id comes from the record name, so a name that is not a UUID leaves nothing to
    // identify it by.
    notUuid.name = QStringLiteral("not-a-uuid");
    EXPECT_FALSE(R::smartPlaylistFromRecord(notUuid, Date{}).has_value());
}

TEST(CloudRecordTypes, ArtworkUpTo150000BytesTravelsUnchangedAndLargerImagesAreReducedTo600PixelJpeg)
{
    // Exactly at the limit, and with sides well over 600 pixels: size in bytes decides, not
    // dimensions. Equality also covers the padding, so the image was not encoded again.
    const QByteArray atLimit = paddedImage(1200, 900, 150000);
    EXPECT_EQ(R::artworkForUpload(atLimit), atLimit);

    // The same picture with one more byte, which is enough to have it reduced.
    const QByteArray over = paddedImage(1200, 900, 150001);
    const QByteArray reduced = R::artworkForUpload(over);
    ASSERT_NE(reduced, over);
    // The bytes that open a JPEG stream, so the PNG was converted and not merely scaled.
    EXPECT_TRUE(reduced.startsWith("\xFF\xD8\xFF"));
    QBuffer buffer;
    // The buffer is not opened here; QImageReader opens a closed device for reading by itself.
    buffer.setData(reduced);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    // The longer side becomes 600: 1200 x 900 is halved to 600 x 450.
    EXPECT_EQ(reader.size(), QSize(600, 450));

    // A tall image keeps its shape; bytes that are no image travel unchanged whatever their size.
    const QByteArray tall = R::artworkForUpload(paddedImage(300, 1500, 200000));
    QBuffer tallBuffer;
    tallBuffer.setData(tall);
    // Here the height is the longer side: 600 / 1500 = 0.4, and 300 x 0.4 = 120.
    EXPECT_EQ(QImageReader(&tallBuffer).size(), QSize(120, 600));
    // Twice the limit, but it cannot be decoded, so there is nothing to scale.
    const QByteArray noise(300000, 'x');
    EXPECT_EQ(R::artworkForUpload(noise), noise);
}

TEST(CloudRecordTypes, TheArtworkFileIsANewUuidNamedJpegInTheGivenFolder)
{
    QTemporaryDir folder;
    const auto path = R::makeArtworkFile(QByteArray("small art"), folder.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    const QString base = QFileInfo(*path).fileName();
    EXPECT_TRUE(base.endsWith(QStringLiteral(".jpg")));
    // Dropping the four characters of ".jpg" must leave a valid UUID; fromString gives a null one
    // for other text.
    EXPECT_FALSE(QUuid::fromString(base.chopped(4)).isNull());
    EXPECT_EQ(CloudAsset::fromFile(*path).readAll(), QByteArray("small art"));
    // A second call in the same folder gets its own name, so one upload's file does not replace
    // another's.
    EXPECT_NE(R::makeArtworkFile(QByteArray("x"), folder.path()), path);

    // The folder does not exist and is not created; the failed write comes back as an empty
    // result.
    EXPECT_FALSE(R::makeArtworkFile(QByteArray("x"), folder.filePath(QStringLiteral("missing/folder"))).has_value());
}

TEST(CloudRecordTypes, AFetchedArtworkIsReadThroughItsFile)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("a.jpg"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("bytes");
    // Closing flushes the bytes to disk, so the reader below finds the whole content.
    out.close();
    EXPECT_EQ(R::readArtwork(CloudRecord{QStringLiteral("Track"), QStringLiteral("T"), {{QStringLiteral("artwork"), CloudAsset::fromFile(file)}}}),
              QByteArray("bytes"));
    // The remaining cases all give no artwork: an asset with no file behind it, a path where no
    // file exists, and a record without the field.
    EXPECT_FALSE(R::readArtwork(CloudRecord{QStringLiteral("Track"), QStringLiteral("T"), {{QStringLiteral("artwork"), CloudAsset{}}}}).has_value());
    EXPECT_FALSE(R::readArtwork(CloudRecord{QStringLiteral("Track"), QStringLiteral("T"),
                                            {{QStringLiteral("artwork"), CloudAsset::fromFile(folder.filePath(QStringLiteral("gone")))}}})
                     .has_value());
    EXPECT_FALSE(R::readArtwork(CloudRecord{QStringLiteral("Track"), QStringLiteral("T"), {}}).has_value());
}
