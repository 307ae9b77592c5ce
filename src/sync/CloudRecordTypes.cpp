/*
 * Turns library values into cloud saves and fetched records back into library values; beyond
 * constants it keeps no state. On the way out, each builder names a record and chains its fields
 * onto a CloudRecordSave, and fields left out stay as the cloud has them. On the way in,
 * limitFetched comes first, then the readers, which test each field's type and fall back field by
 * field or refuse the record. That order matters for tracks: readTrackFields hands out pointers
 * into the record's own texts, which a later limitFetched could replace. Artwork bytes take a side
 * path through artworkForUpload and makeArtworkFile into a file that a track save can attach.
 */
#include "sync/CloudRecordTypes.h"

#include "platform/Json.h"
#include "platform/TextTrim.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace sondrel::CloudRecordTypes {

namespace {
// One constant serves both the builder and the reader of a field, so the two cannot drift apart.
// Some are shared between record types: kModified belongs to tracks, playlists and smart
// playlists, kName to devices and both kinds of list.
const QString kTitle = QStringLiteral("title");
const QString kArtist = QStringLiteral("artist");
const QString kAlbum = QStringLiteral("album");
const QString kDuration = QStringLiteral("duration");
const QString kGenre = QStringLiteral("genre");
const QString kYear = QStringLiteral("year");
const QString kTrackNumber = QStringLiteral("trackNumber");
const QString kRating = QStringLiteral("rating");
const QString kStartTime = QStringLiteral("startTime");
const QString kEndTime = QStringLiteral("endTime");
const QString kDateAdded = QStringLiteral("dateAdded");
const QString kFingerprint = QStringLiteral("fingerprint");
const QString kFileKey = QStringLiteral("fileKey");
const QString kModified = QStringLiteral("modified");
const QString kArtwork = QStringLiteral("artwork");
const QString kTrackSyncID = QStringLiteral("trackSyncID");
const QString kDeviceID = QStringLiteral("deviceID");
const QString kCount = QStringLiteral("count");
const QString kLast = QStringLiteral("last");
const QString kName = QStringLiteral("name");
const QString kTotal = QStringLiteral("total");
const QString kUpdated = QStringLiteral("updated");
const QString kSymbolName = QStringLiteral("symbolName");
const QString kColorHex = QStringLiteral("colorHex");
const QString kSortByTitle = QStringLiteral("sortByTitle");
const QString kDateCreated = QStringLiteral("dateCreated");
const QString kTrackSyncIDs = QStringLiteral("trackSyncIDs");
const QString kRulesJSON = QStringLiteral("rulesJSON");
const QString kMatchAll = QStringLiteral("matchAll");
const QString kLimit = QStringLiteral("limit");
const QString kSortOrder = QStringLiteral("sortOrder");
}  // namespace

QString identityText(const QUuid& uuid) { return json::uuidString(uuid); }

// Neither part may contain "|": applyDeletion splits the name there to find the track and the
// device, and ignores a name that does not give exactly two parts.
QString trackPlaysName(const QString& trackIdentity, const QString& deviceID)
{
    return trackIdentity + QLatin1Char('|') + deviceID;
}

QString trackDescription(const QString* title, const QString* artist, const QString* fileKey)
{
    static const QString unknown = QStringLiteral("?");
    static const QString none = QStringLiteral("-");
    const QString& t = title ? *title : unknown;
    const QString& a = artist ? *artist : unknown;
    const QString& f = fileKey ? *fileKey : none;
    QString line;
    // The 6 is the two separators of three characters each. Title "Abc" with no artist and no file
    // key needs 3 + 1 + 1 + 6 = 11: "Abc — ? · -".
    line.reserve(t.size() + a.size() + f.size() + 6);
    line.append(t).append(QStringLiteral(" — ")).append(a).append(QStringLiteral(" · ")).append(f);
    return line;
}

CloudRecordSave trackRecord(const Track& t, const QString& identity, const std::optional<QString>& fileKey,
                            Date modified, const ArtworkChange& artwork)
{
    CloudRecordSave save(track, identity);
    // Optional values go through setOrClear rather than being skipped when empty: a field missing
    // from the save would leave the cloud's old value standing. For the same reason, untouched
    // artwork adds nothing to the save below.
    save.set(kTitle, t.title)
        .set(kArtist, t.artist)
        .set(kAlbum, t.album)
        .set(kDuration, t.duration)
        .setOrClear(kGenre, t.genre)
        .setOrClear(kYear, t.year)
        .setOrClear(kTrackNumber, t.trackNumber)
        .setOrClear(kRating, t.rating)
        .setOrClear(kStartTime, t.startTime)
        .setOrClear(kEndTime, t.endTime)
        .set(kDateAdded, t.dateAdded)
        .setOrClear(kFingerprint, t.fingerprint)
        .setOrClear(kFileKey, fileKey)
        .set(kModified, modified);
    switch (artwork.kind) {
    case ArtworkChange::Kind::untouched:
        break;
    case ArtworkChange::Kind::absent:
        save.clear(kArtwork);
        break;
    case ArtworkChange::Kind::file:
        save.set(kArtwork, CloudAsset::fromFile(artwork.fileName));
        break;
    }
    return save;
}

namespace {
// Numbers and other kinds of value pass here; the readers check numbers against the range of their
// own field.
bool outOfRange(const CloudValue& value, Date latest)
{
    if (const auto* text = std::get_if<QString>(&value))
        return exceedsUtf8Bytes(*text);
    if (const auto* date = std::get_if<Date>(&value))
        return !(date->seconds >= Date::distantPast().seconds && *date <= latest);
    if (const auto* texts = std::get_if<QStringList>(&value))
        return std::any_of(texts->cbegin(), texts->cend(), [](const QString& t) { return exceedsUtf8Bytes(t); });
    return false;
}

// Expects a value that outOfRange has flagged. A date that is in range would come out as the
// distant past, since only "later than latest" is told apart here.
CloudValue withinRange(const CloudValue& value, Date latest)
{
    if (const auto* text = std::get_if<QString>(&value))
        return cutToUtf8Bytes(*text);
    // With latest at 1000 seconds, 5000 becomes 1000.
    if (const auto* date = std::get_if<Date>(&value))
        return date->seconds > latest.seconds ? latest : Date::distantPast();  // NaN and too early alike
    // One text goes out for each that came in, so the list keeps its length and order.
    if (const auto* texts = std::get_if<QStringList>(&value)) {
        QStringList cut;
        cut.reserve(texts->size());
        for (const QString& t : *texts)
            cut.append(cutToUtf8Bytes(t));
        return cut;
    }
    return value;
}
}  // namespace

void limitFetched(CloudRecord& record, Date latest)
{
    // Keys are collected first because inserting during the walk could invalidate the iterator.
    // With no keys, nothing but const access touches the fields, which keeps them shared.
    QStringList keys;
    for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it) {
        if (outOfRange(*it, latest))
            keys.append(it.key());
    }
    for (const QString& key : std::as_const(keys))
        record.fields.insert(key, withinRange(record.fields.value(key), latest));
}

TrackMetadata readTrackFields(const CloudRecord& record)
{
    // Numbers from another device are checked: a non-finite value, or one outside the library's range,
    // counts as absent.
    const auto nonNegative = [&](const QString& key) -> std::optional<double> {
        const auto v = record.number(key);
        // Infinity would pass the comparison with 0, hence the separate test. Zero is a valid
        // value.
        return v && std::isfinite(*v) && *v >= 0 ? v : std::nullopt;
    };
    const auto upTo = [&](const QString& key, qint64 most) -> std::optional<qint64> {
        const auto v = record.integer(key);
        // Both ends are included: with kMaxRating at 5, ratings 0 and 5 are kept and 6 is none.
        return v && *v >= 0 && *v <= most ? v : std::nullopt;
    };
    // The order must follow the members of TrackMetadata. Neighbours such as year and track number
    // have the same type, so a swap would compile unnoticed.
    return {record.textIn(kTitle),      record.textIn(kArtist),         record.textIn(kAlbum),
            record.textIn(kGenre),      nonNegative(kDuration),         upTo(kYear, kMaxYear),
            upTo(kTrackNumber, kMaxTrackNumber), upTo(kRating, kMaxRating), nonNegative(kStartTime),
            nonNegative(kEndTime)};
}

void applyTrackMetadata(const TrackMetadata& m, Track& t)
{
    // Equal texts are left as they are: the track keeps sharing them with its cached keys.
    if (m.title && t.title != *m.title)
        t.title = *m.title;
    if (m.artist && t.artist != *m.artist)
        t.artist = *m.artist;
    if (m.album && t.album != *m.album)
        t.album = *m.album;
    // Has to come before the trim points, which are measured against the new duration. Without one
    // in the record, the track's own duration is the measure.
    if (m.duration)
        t.duration = *m.duration;
    if (!m.genre)
        t.genre.reset();
    else if (t.genre != *m.genre)
        t.genre = *m.genre;
    // Assigned even when empty, so a number that readTrackFields turned down also clears the local
    // one: a fetched year of 12000 leaves the track without a year.
    t.year = m.year;
    t.trackNumber = m.trackNumber;
    t.rating = m.rating;
    // Trim points lie within the track.
    const auto within = [&t](std::optional<double> point) { return point && *point <= t.duration ? point : std::nullopt; };
    // With a duration of 180, an end of 200 is dropped while an end of exactly 180 stays.
    t.startTime = within(m.startTime);
    t.endTime = within(m.endTime);
}

// The metadata's pointers are used up within this call, while the record is still alive.
void readTrackMetadata(const CloudRecord& record, Track& t) { applyTrackMetadata(readTrackFields(record), t); }

std::optional<QByteArray> readArtwork(const CloudRecord& record)
{
    const auto asset = record.asset(kArtwork);
    if (!asset)
        return std::nullopt;
    return asset->readAll();
}

// Each step that fails returns the original bytes, so a picture that cannot be converted is still
// uploaded as it was.
QByteArray artworkForUpload(const QByteArray& bytes)
{
    if (bytes.size() < kArtworkReduceFrom)
        return bytes;
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // Must be set before read(), which then applies the orientation stored in the picture. The new
    // JPEG is written from pixels alone, so an unturned picture would end up lying on its side.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return bytes;
    // The test keeps small pictures from being enlarged to the limit. 1200 × 900 becomes 600 ×
    // 450; 400 × 300 keeps its size but is still encoded again.
    if (image.width() > kArtworkMaxSide || image.height() > kArtworkMaxSide)
        image = image.scaled(kArtworkMaxSide, kArtworkMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Scaling gives a null image when it cannot get the memory.
    if (image.isNull())
        return bytes;
    // JPEG has no transparency, so the alpha channel is dropped before writing.
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(kArtworkJpegQuality);
    if (!writer.write(image) || jpeg.isEmpty())
        return bytes;
    return jpeg;
}

// The folder must exist already, as opening a file does not create it. On success the file is left
// to the caller. Its name ends in ".jpg" even when artworkForUpload passed the bytes through in
// another format.
std::optional<QString> makeArtworkFile(const QByteArray& bytes, const QString& folder)
{
    const QString path = folder + QLatin1Char('/') + identityText(QUuid::createUuid()) + QStringLiteral(".jpg");
    const QByteArray upload = artworkForUpload(bytes);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(upload) != upload.size()) {
        file.remove();
        return std::nullopt;
    }
    file.close();
    // QFile buffers writes, so a full disk may show only when close() flushes the rest; success is
    // certain only after this check.
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return std::nullopt;
    }
    return path;
}

// The identity and device stand both in the name and in fields, and the two must agree:
// readTrackPlays takes them from the fields, applyDeletion from the name.
CloudRecordSave trackPlaysRecord(const QString& trackIdentity, const QString& deviceID, qint64 count,
                                 const std::optional<Date>& last)
{
    CloudRecordSave save(trackPlays, trackPlaysName(trackIdentity, deviceID));
    save.set(kTrackSyncID, trackIdentity).set(kDeviceID, deviceID).set(kCount, count).setOrClear(kLast, last);
    return save;
}

std::optional<TrackPlaysFields> readTrackPlays(const CloudRecord& record)
{
    const auto trackID = record.text(kTrackSyncID);
    const auto deviceID = record.text(kDeviceID);
    const auto count = record.integer(kCount);
    // An implausible count drops the whole record, whereas readDevice merely replaces such a total
    // with 0. Counts of 0 and of exactly kMaxPlausibleCount are accepted, and a missing last date
    // does no harm.
    if (!trackID || !deviceID || !count || *count < 0 || *count > kMaxPlausibleCount)
        return std::nullopt;
    return TrackPlaysFields{*trackID, *deviceID, *count, record.date(kLast)};
}

CloudRecordSave deviceRecord(const QString& deviceID, const QString& name, qint64 total, Date updated)
{
    CloudRecordSave save(device, deviceID);
    save.set(kName, name).set(kTotal, total).set(kUpdated, updated);
    return save;
}

CloudRecordSave deviceNameRecord(const QString& deviceID, const QString& name)
{
    CloudRecordSave save(device, deviceID);
    save.set(kName, name);
    return save;
}

DeviceRec readDevice(const CloudRecord& record)
{
    qint64 total = record.integer(kTotal).value_or(0);
    if (total < 0 || total > kMaxPlausibleCount)
        total = 0;
    return DeviceRec{record.text(kName).value_or(QStringLiteral("?")), total,
                     record.date(kUpdated).value_or(Date::distantPast())};
}

// Waiting members lose their place and move to the end: tracks A, B, C with no identity for B, and
// X pending, give A, C, X. Duplicates are kept.
QStringList playlistMembers(const Playlist& p, const QHash<QUuid, QString>& identityOfTrack, const QStringList& pending)
{
    QStringList members;
    members.reserve(p.trackIDs.size() + pending.size());
    for (const QUuid& id : p.trackIDs) {
        auto it = identityOfTrack.constFind(id);
        if (it != identityOfTrack.cend() && !it->isEmpty())
            members.append(*it);
    }
    members.append(pending);
    return members;
}

// The flag travels as the integer 1 or 0, the form readPlaylistFields compares against.
CloudRecordSave playlistRecord(const Playlist& p, const QStringList& members)
{
    CloudRecordSave save(playlist, identityText(p.id));
    save.set(kName, p.name)
        .set(kSymbolName, p.symbolName)
        .set(kColorHex, p.colorHex)
        .set(kSortByTitle, qint64(p.sortByTitle ? 1 : 0))
        .set(kDateCreated, p.dateCreated)
        .set(kModified, p.dateModified)
        .set(kTrackSyncIDs, members);
    return save;
}

void readPlaylistFields(const CloudRecord& record, Playlist& p)
{
    if (auto v = record.text(kName))
        p.name = *v;
    if (auto v = record.text(kSymbolName))
        p.symbolName = *v;
    if (auto v = record.text(kColorHex))
        p.colorHex = *v;
    // An empty optional never equals 1, so a missing field switches sorting off, while missing
    // texts above leave the playlist's values alone.
    p.sortByTitle = record.integer(kSortByTitle) == qint64(1);
}

QStringList readPlaylistMembers(const CloudRecord& record) { return record.texts(kTrackSyncIDs).value_or(QStringList()); }

Date readPlaylistModified(const CloudRecord& record) { return record.date(kModified).value_or(Date::distantPast()); }

Date readPlaylistCreated(const CloudRecord& record, Date now) { return record.date(kDateCreated).value_or(now); }

QString smartRulesJSON(const QList<SmartRule>& rules)
{
    const auto bytes = encodeSmartRules(rules);
    if (!bytes)
        return QStringLiteral("[]");
    const QString text = QString::fromUtf8(*bytes);
    // fromUtf8 replaces invalid bytes instead of failing. Converting back and comparing reveals
    // that, so altered rules are never sent.
    if (text.toUtf8() != *bytes)
        return QStringLiteral("[]");
    return text;
}

CloudRecordSave smartPlaylistRecord(const SmartPlaylist& smart, Date pushTime)
{
    CloudRecordSave save(smartPlaylist, identityText(smart.id));
    save.set(kName, smart.name)
        .set(kRulesJSON, smartRulesJSON(smart.rules))
        .set(kMatchAll, qint64(smart.matchAll ? 1 : 0))
        .setOrClear(kLimit, smart.limit)
        .set(kSortOrder, SmartSortOrders::rawValue(smart.sortOrder))
        .set(kSymbolName, smart.symbolName)
        .set(kColorHex, smart.colorHex)
        .set(kDateCreated, smart.dateCreated)
        .set(kModified, smart.dateModified.value_or(pushTime));
    return save;
}

std::optional<SmartPlaylist> smartPlaylistFromRecord(const CloudRecord& record, Date now)
{
    const QUuid id = json::parseUuid(record.name);
    const auto name = record.text(kName);
    const auto rulesText = record.text(kRulesJSON);
    // A name that does not parse gives a null UUID, so the nil UUID is refused as well.
    if (id.isNull() || !name || !rulesText)
        return std::nullopt;
    // Decoded before the playlist is built: unreadable rules refuse the record rather than yield a
    // playlist with other contents.
    auto rules = decodeSmartRules(rulesText->toUtf8());
    if (!rules)
        return std::nullopt;
    SmartPlaylist smart;
    smart.id = id;
    smart.name = *name;
    smart.rules = std::move(*rules);
    const auto matchAll = record.integer(kMatchAll);
    // Missing means true here, unlike a playlist's sortByTitle; a number other than 1, such as 0
    // or 2, means false.
    smart.matchAll = matchAll ? *matchAll == 1 : true;
    smart.limit = record.integer(kLimit);
    // An unrecognised order falls back to a default instead of refusing the record, since the
    // rules still hold without it.
    smart.sortOrder = SmartSortOrders::fromRawValue(record.text(kSortOrder).value_or(QString())).value_or(SmartSortOrder::smart);
    smart.symbolName = record.text(kSymbolName).value_or(QStringLiteral("wand.and.stars"));
    smart.colorHex = record.text(kColorHex).value_or(QStringLiteral("#7C3AED"));
    smart.dateCreated = record.date(kDateCreated).value_or(now);
    // An undated record counts as oldest, so it cannot pass for a recent edit, whereas a missing
    // creation date becomes the present.
    smart.dateModified = record.date(kModified).value_or(Date::distantPast());
    return smart;
}

}  // namespace sondrel::CloudRecordTypes
