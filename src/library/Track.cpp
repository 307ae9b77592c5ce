/*
 * Compares tracks, finds the file each one plays from, and converts tracks to and from JSON. A
 * list is read by decodeTrackElements, which walks the array, passes each element through
 * decodeTrack and reports through textAsWritten whether its text could be kept as it is;
 * decodeTrackList only collects the results. Single tracks and lists are both written by
 * writeTrack. The fields are named separately in decodeTrack, writeTrack, operator== and the key
 * set of textAsWritten, so a new field has to be added to all four.
 */
#include "library/Track.h"

#include "library/ArtworkPool.h"
#include "platform/AppPaths.h"
#include "platform/Bookmark.h"
#include "platform/JsonInPlace.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace sondrel {

namespace {

// Byte strings are usually shared between copies of a track; compare the pointers before the content.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // Different sizes settle the answer without reading a byte, so the content is compared only
    // for two separate buffers of equal length.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Two absent values are equal, but an absent value and a present, empty one are not.
bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameBytes(*a, *b);
}

// An absent number counts as finite, so optional fields need no check before the call.
bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

}  // namespace

// Only the exact names "." and ".." are refused, so "..a.mp3" passes, while "../a.mp3" fails on
// its slash.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The id is compared first, so two different songs usually part at once. A NaN duration makes a
// track unequal even to itself.
bool Track::operator==(const Track& o) const
{
    return id == o.id && title == o.title && artist == o.artist && album == o.album && duration == o.duration
        && sameBytes(bookmarkData, o.bookmarkData) && localPath == o.localPath
        && sameBytes(artworkData, o.artworkData) && genre == o.genre && year == o.year
        && trackNumber == o.trackNumber && rating == o.rating && replayGain == o.replayGain
        && startTime == o.startTime && endTime == o.endTime && dateAdded == o.dateAdded
        && playCount == o.playCount && lastPlayed == o.lastPlayed && playHistory == o.playHistory
        && skipCount == o.skipCount && backCount == o.backCount && syncID == o.syncID
        && fingerprint == o.fingerprint;
}

QString musicStorageFolder()
{
    const QString folder = appSupportPath(QStringLiteral("Music"));
    QDir().mkpath(folder);
    return folder;
}

// Nothing is cached: every call, including one through isAvailable(), looks at the disk again.
std::optional<QUrl> Track::fileURL() const
{
    const std::optional<QString> path = filePath();
    return path ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt;
}

std::optional<QString> Track::filePath() const
{
    if (localPath && isPlainFileName(*localPath)) {
        QString path = musicStorageFolder() + QLatin1Char('/') + *localPath;
        // A stored copy that is missing, or whose name is a directory, is not the end: the search
        // goes on with the bookmark.
        if (QFileInfo(path).isFile())
            return path;
    }
    if (bookmarkData.isEmpty())
        return std::nullopt;
    std::optional<QString> resolved = Bookmark::resolve(bookmarkData);
    // The resolved path counts only if a file is there now, so callers get nothing rather than a
    // dead path.
    if (!resolved || !QFileInfo(*resolved).isFile())
        return std::nullopt;
    return resolved;
}

// The fraction is cut off, not rounded: 3725.9 gives a total of 3725, hence 62 minutes and 5
// seconds, "62:05".
QString Track::formattedDuration() const
{
    if (!std::isfinite(duration) || duration < 0)
        return QStringLiteral("0:00");
    // Converting a double beyond the range of qint64 is undefined, so the value is capped at
    // 9.0e18, just below the limit of about 9.22e18.
    const qint64 total = duration >= 9.0e18 ? qint64(9.0e18) : qint64(duration);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// JSON has no spelling for NaN or infinity, so one such number would keep the track from being
// written. A new floating-point or date field needs its check here.
bool Track::hasFiniteNumbers() const
{
    if (!std::isfinite(duration) || !finite(startTime) || !finite(endTime) || !std::isfinite(dateAdded.seconds))
        return false;
    if (replayGain && !std::isfinite(*replayGain))
        return false;
    if (lastPlayed && !std::isfinite(lastPlayed->seconds))
        return false;
    for (const Date& date : playHistory) {
        if (!std::isfinite(date.seconds))
            return false;
    }
    return true;
}

// ---- JSON ----

bool decodeTrack(const json::Value& value, Track& t)
{
    // Failures gather in the reader and are asked for once, at the end, so a false result can
    // leave `t` partly filled. The last argument of a tolerated field is its fallback: a track
    // without "dateAdded" counts as added now.
    json::ObjectReader r(value);
    r.required("id", t.id)
        .required("title", t.title)
        .required("artist", t.artist)
        .required("album", t.album)
        .required("duration", t.duration)
        .required("bookmarkData", t.bookmarkData)
        .optional("localPath", t.localPath)
        .optional("genre", t.genre)
        .optional("year", t.year)
        .optional("trackNumber", t.trackNumber)
        .optional("rating", t.rating)
        .optional("replayGain", t.replayGain)
        .optional("startTime", t.startTime)
        .optional("endTime", t.endTime)
        .tolerated("dateAdded", t.dateAdded, Clock::now())
        .tolerated("playCount", t.playCount, qint64(0))
        .optional("lastPlayed", t.lastPlayed)
        .tolerated("playHistory", t.playHistory, QList<Date>())
        .tolerated("skipCount", t.skipCount, qint64(0))
        .tolerated("backCount", t.backCount, qint64(0))
        .optional("syncID", t.syncID)
        .optional("fingerprint", t.fingerprint);
    // Artwork repeats on every track of an album: each distinct one is decoded and held once.
    t.artworkData.reset();
    // A null artwork counts as none and does not fail the track.
    if (const json::Value* artwork = r.find("artworkData"); artwork && !artwork->IsNull()) {
        if (artwork->IsString())
            t.artworkData = ArtworkPool::shared().decodeBase64(
                QByteArrayView(artwork->GetString(), qsizetype(artwork->GetStringLength())));
        // The field was reset above, so it is still empty both for a value that is not a string
        // and for Base64 that did not decode; either fails the track.
        if (!t.artworkData)
            r.fail();
    }
    return r.ok();
}

void writeTrack(json::Writer& w, const Track& t)
{
    w.startObject()
        .field("id", t.id)
        .field("title", t.title)
        .field("artist", t.artist)
        .field("album", t.album)
        .field("duration", t.duration)
        .field("bookmarkData", t.bookmarkData)
        .field("localPath", t.localPath)
        .field("artworkData", t.artworkData)
        .field("genre", t.genre)
        .field("year", t.year)
        .field("trackNumber", t.trackNumber)
        .field("rating", t.rating)
        .field("replayGain", t.replayGain)
        .field("startTime", t.startTime)
        .field("endTime", t.endTime)
        .field("dateAdded", t.dateAdded)
        .field("playCount", t.playCount)
        .field("lastPlayed", t.lastPlayed)
        .field("playHistory", t.playHistory)
        .field("skipCount", t.skipCount)
        .field("backCount", t.backCount)
        .field("syncID", t.syncID)
        .field("fingerprint", t.fingerprint)
        .endObject();
}

std::optional<QByteArray> encodeTrack(const Track& track)
{
    QByteArray bytes;
    // An estimate to avoid regrowing: Base64 turns 3 bytes into 4 characters, so 300,000 bytes of
    // artwork need about 400,000. A low guess costs only a reallocation.
    bytes.reserve(512 + (track.artworkData ? track.artworkData->size() * 4 / 3 : 0) + track.bookmarkData.size() * 4 / 3
                  + track.playHistory.size() * 24);
    {
        // The block ends the writer's life before `bytes` is returned, so nothing still points at
        // the array by then.
        json::Writer writer(&bytes);
        writeTrack(writer, track);
        if (!writer.ok())
            return std::nullopt;
    }
    return bytes;
}

namespace {

// JSON allows just these four; std::isspace would also accept vertical tab and form feed.
bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Whether writing the decoded track gives this text again, up to key order and number spelling: every tolerated
// field present and readable, no null, no key of another record, UUIDs in upper case.
bool textAsWritten(const json::Value& object)
{
    static const std::unordered_set<std::string_view> kKeys{
        "id",         "title",       "artist",    "album",     "duration",  "bookmarkData", "localPath", "artworkData",
        "genre",      "year",        "trackNumber", "rating",  "replayGain", "startTime",   "endTime",   "dateAdded",
        "playCount",  "lastPlayed",  "playHistory", "skipCount", "backCount", "syncID",     "fingerprint"};
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        const std::string_view key(member->name.GetString(), member->name.GetStringLength());
        if (member->value.IsNull() || !kKeys.contains(key))
            return false;
        // A UUID in lower case decodes to the same id but would be written back in upper case, so
        // its text is not the written form.
        if ((key == "id" || key == "syncID") && member->value.IsString()) {
            const std::string_view text(member->value.GetString(), member->value.GetStringLength());
            if (std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                return false;
        }
    }
    // The decoded track no longer shows whether a tolerated field was read or replaced by its
    // fallback, so these fields are read again as required. The values are thrown away, which is
    // why one `count` serves three of them.
    json::ObjectReader r(object);
    Date date;
    qint64 count = 0;
    QList<Date> history;
    r.required("dateAdded", date)
        .required("playCount", count)
        .required("playHistory", history)
        .required("skipCount", count)
        .required("backCount", count);
    return r.ok();
}

}  // namespace

// Elements are handed out as they are read, so `each` may have run before a false result: "[a, b"
// with two good tracks calls it twice and then fails. Callers must discard what they gathered, as
// decodeTrackList does.
bool decodeTrackElements(const QByteArray& bytes,
                         const std::function<void(Track&& track, QByteArrayView object, bool exact)>& each,
                         qsizetype* dropped)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    const auto skipSpace = [&] {
        while (p < end && isJsonSpace(*p))
            ++p;
    };
    skipSpace();
    if (p == end || *p != '[')
        return false;
    ++p;
    skipSpace();
    bool first = true;
    // Kept outside the loop so that its capacity is reused from one element to the next.
    std::vector<char> scratch;
    while (true) {
        if (p == end)
            return false;
        // An empty array may close here. After a comma `first` is false, so the bracket in "[a,]"
        // goes to the parser as a value and fails.
        if (*p == ']' && first) {
            ++p;
            break;
        }
        // One element: parsed on its own, stopping right after its closing brace. An object is parsed from a copy
        // that the parser may change, so that its strings (the artwork's Base64 above all) are not copied again.
        json::Document document;
        std::optional<size_t> length;
        if (const std::optional<size_t> extent = json::compositeLengthAt(p, end)) {
            // The parser rewrites this copy and `document` points into it, so it must stay
            // untouched until the track is decoded and its text checked. `bytes` itself stays
            // intact for the view given to `each`.
            scratch.assign(p, p + *extent);
            scratch.push_back('\0');
            length = json::parseValueInPlaceAt(scratch.data(), document);
            // Both scans must agree on where the element ends, since `p` moves on by this length.
            if (length != extent)
                return false;
        } else {
            // A bare value such as 42 is parsed where it stands.
            length = json::parseValueAt(p, document);
        }
        if (!length)
            return false;
        // parseValueAt is not told where the bytes end, so the length is checked before a view is
        // built on it.
        const char* const elementEnd = p + *length;
        if (elementEnd > end)
            return false;
        Track track;
        if (decodeTrack(document, track))
            each(std::move(track), QByteArrayView(p, elementEnd - p), textAsWritten(document));
        else if (dropped)
            ++*dropped;
        else
            return false;
        p = elementEnd;
        first = false;
        skipSpace();
        if (p == end)
            return false;
        if (*p == ']') {
            ++p;
            break;
        }
        if (*p != ',')
            return false;
        ++p;
        skipSpace();
    }
    skipSpace();
    // Anything but white space after the closing bracket fails the call, even though all elements
    // were handed out.
    return p == end;
}

std::optional<QList<Track>> decodeTrackList(const QByteArray& bytes)
{
    QList<Track> tracks;
    // No `dropped` is passed, so one element that is not a track fails the whole list.
    if (!decodeTrackElements(bytes, [&](Track&& track, QByteArrayView, bool) { tracks.append(std::move(track)); }))
        return std::nullopt;
    return tracks;
}

std::optional<QByteArray> encodeTrackList(const QList<Track>& tracks)
{
    return json::encodeList(tracks, writeTrack);
}

}  // namespace sondrel
