/*
 * Picks an import's title, artist, album, cover and other tag values out of a file's metadata
 * items. importTagsFromItems walks the items once and gives each to the common-key rules, then to
 * the ID3 and iTunes tables, so the order of the items decides between rival values.
 * readImportTags puts a timed retry loop for the duration in front of that, and readImportArtwork
 * reuses it for the cover alone.
 */
#include "library/ImportTags.h"

#include "platform/Task.h"
#include "platform/TextTrim.h"

#include <chrono>
#include <limits>

namespace sondrel {

namespace {

// An optional sign followed by decimal digits, nothing else, within the 64-bit range.
std::optional<qint64> parseWholeNumber(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Refuses an empty text and a lone sign.
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, digit 8 gives the same limit and passes, reaching exactly the
        // minimum; digit 9 gives a limit of -922337203685477579, so the value lies below it and
        // the text is refused.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // 9223372036854775808 has no positive qint64, and negating the minimum would overflow.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

enum class Field { Artist, Title, Album, Genre, Year, Track };

struct Row {
    const char16_t* key;
    Field field;
};

// The first row whose key equals the item's key applies.
constexpr Row kId3Rows[] = {
    {u"TPE1", Field::Artist}, {u"TPE2", Field::Artist}, {u"TIT2", Field::Title}, {u"TALB", Field::Album},
    {u"TCON", Field::Genre},  {u"TDRC", Field::Year},   {u"TYER", Field::Year},  {u"TYE", Field::Year},
    {u"TRCK", Field::Track},
};
constexpr Row kItunesRows[] = {
    {u"©ART", Field::Artist}, {u"aART", Field::Artist}, {u"©nam", Field::Title}, {u"©alb", Field::Album},
    {u"©gen", Field::Genre},  {u"gnre", Field::Genre},  {u"©day", Field::Year},  {u"trkn", Field::Track},
};

// Fills a field only while it still has its default, so the first usable item wins: a TPE2 listed
// before TPE1 gives the artist. The title counts as unset while it equals defaultTitle.
void applyRow(Field field, const QString& value, const QString& defaultTitle, ImportTags& tags)
{
    switch (field) {
    case Field::Artist:
        if (tags.artist.isEmpty())
            tags.artist = value;
        break;
    case Field::Title:
        if (tags.title == defaultTitle)
            tags.title = value;
        break;
    case Field::Album:
        if (tags.album.isEmpty())
            tags.album = value;
        break;
    case Field::Genre:
        if (!tags.genre)
            tags.genre = value;
        break;
    case Field::Year:
        // A value that does not parse leaves the year unset, so a later item can still supply it.
        if (!tags.year)
            tags.year = parseTagYear(value);
        break;
    case Field::Track:
        if (!tags.trackNumber)
            tags.trackNumber = parseTagTrackNumber(value);
        break;
    }
}

template <size_t N>
void applyTable(const Row (&rows)[N], const MetadataItem& item, const QString& defaultTitle, ImportTags& tags)
{
    if (!item.key || !item.stringValue || item.stringValue->isEmpty())
        return;
    for (const Row& row : rows) {
        if (*item.key == QStringView(row.key)) {
            applyRow(row.field, *item.stringValue, defaultTitle, tags);
            return;
        }
    }
}

void applyCommonKey(const MetadataItem& item, ImportTags& tags)
{
    const bool hasText = item.stringValue && !item.stringValue->isEmpty();
    switch (item.commonKey) {
    case MetadataCommonKey::Title:
        // Unlike the other fields, the title is replaced without a look at what is there: a common
        // title beats one from the tables, and the last of several wins.
        if (hasText)
            tags.title = *item.stringValue;
        break;
    case MetadataCommonKey::Artist:
        if (hasText && tags.artist.isEmpty())
            tags.artist = *item.stringValue;
        break;
    case MetadataCommonKey::AlbumName:
        if (hasText && tags.album.isEmpty())
            tags.album = *item.stringValue;
        break;
    case MetadataCommonKey::Artwork:
        // An item without data leaves the cover unset, and the next artwork item gets its turn.
        if (!tags.artworkData)
            tags.artworkData = item.dataValue;
        break;
    case MetadataCommonKey::None:
        break;
    }
}

}  // namespace

QString defaultImportTitle(const QUrl& source)
{
    const QString name = source.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

std::optional<qint64> parseTagYear(const QString& value)
{
    return parseWholeNumber(QStringView(value).left(4));
}

std::optional<qint64> parseTagTrackNumber(const QString& value)
{
    QStringView text(value);
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0)
        text = text.left(slash);
    return parseWholeNumber(trimSpacesAndTabs(text));
}

ImportTags importTagsFromItems(const std::vector<MetadataItem>& items, const QString& defaultTitle)
{
    ImportTags tags;
    tags.title = defaultTitle;
    for (const MetadataItem& item : items) {
        applyCommonKey(item, tags);
        applyTable(kId3Rows, item, defaultTitle, tags);
        applyTable(kItunesRows, item, defaultTitle, tags);
    }
    return tags;
}

std::optional<QByteArray> readImportArtwork(const QString& path)
{
    const std::optional<std::vector<MetadataItem>> items = TagReader::readItems(path);
    return items ? importTagsFromItems(*items, QString()).artworkData : std::nullopt;
}

// The strings and the URL are taken by value because the coroutine suspends: references could
// dangle by the time it resumes.
QCoro::Task<ImportTags> readImportTags(QString file, QUrl source, int attemptsMade,
                                       std::optional<TagReader::Deadline> deadline)
{
    const TagReader::Deadline until = deadline.value_or(TagReader::readingDeadline());
    const auto pause = std::chrono::duration<double>(kImportRetryPauseSeconds);
    MediaInfo info;
    // With attemptsMade at 1 the loop starts at attempt 2, pauses first and leaves three attempts.
    for (int attempt = attemptsMade + 1; attempt <= kImportDurationAttempts; ++attempt) {
        if (attempt > 1) {
            // Gives up before a pause that would end at or past the deadline. The result of the
            // previous attempt is dropped, its tags too, and only the out-of-time mark is set.
            if (std::chrono::steady_clock::now() + pause >= until) {
                info = MediaInfo();
                info.outOfTime = true;
                break;
            }
            auto pausing = sleepFor(kImportRetryPauseSeconds);
            co_await pausing;
        }
        auto reading = TagReader::readAsync(file, until);
        info = co_await reading;
        // A missing or zero duration is worth another attempt; a measured one or a spent budget
        // ends the loop.
        if (info.outOfTime || (info.duration && *info.duration > 0))
            break;
    }
    ImportTags tags = importTagsFromItems(info.metadataLoaded ? info.items : std::vector<MetadataItem>{},
                                          defaultImportTitle(source));
    tags.duration = info.duration.value_or(0);
    tags.decodable = tags.duration > 0;
    tags.outOfTime = info.outOfTime;
    co_return tags;
}

}  // namespace sondrel
