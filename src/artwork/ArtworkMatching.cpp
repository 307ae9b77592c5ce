/*
 * Turns asked texts into request addresses and service answers into scored results. Addresses are
 * built from encoded parts and checked for scheme and host; answers pass through JSON parsing into
 * plain structs in which a missing field stays absent. The scoring functions expect the asked
 * texts already folded by `comparable` and fold the result's own fields themselves. They add an
 * artist part and a name part, and a result lacking either part gets no score. Nothing here keeps
 * state, so calls may come in any order.
 */
#include "artwork/ArtworkMatching.h"

#include "library/ImportTags.h"
#include "platform/Json.h"
#include "platform/TextFold.h"

#include <QTextBoundaryFinder>

namespace sondrel::lookup {

namespace {

// The length is passed on explicitly, so a text with an embedded NUL is not cut short there.
std::optional<QString> textField(const json::Value& object, const char* name)
{
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString())
        return std::nullopt;
    return QString::fromUtf8(it->value.GetString(), qsizetype(it->value.GetStringLength()));
}

// The named array of objects inside an answer object, or nullptr.
const json::Value* objectArray(const json::Document& document, const char* name)
{
    // FindMember may only be called on an object, so an answer that is a bare array or a number
    // has to be turned away first.
    if (!document.IsObject())
        return nullptr;
    const auto it = document.FindMember(name);
    if (it == document.MemberEnd() || !it->value.IsArray())
        return nullptr;
    // One element of another type rejects the whole array, which lets the parsers call FindMember
    // on each element without a check of their own. An empty array passes and gives an empty list,
    // not an absent one.
    for (const auto& element : it->value.GetArray()) {
        if (!element.IsObject())
            return nullptr;
    }
    return &it->value;
}

QString lowered(const std::optional<QString>& text) { return comparable(text.value_or(QString())); }

// 4 for the same artist, 2 when one contains the other, nothing otherwise.
std::optional<int> artistPart(const SearchResult& result, const QString& artistLower)
{
    const QString a = lowered(result.artistName);
    if (a == artistLower)
        return 4;
    // Containment counts in both directions: "north" asked and "north band" found gives 2, and so
    // does the reverse.
    if (contains(a, artistLower) || contains(artistLower, a))
        return 2;
    return std::nullopt;
}

// Gives 6 for equal names and 1 when the found name is the asked one with a few characters more; a
// found name shorter than the asked one never matches. For "aurora" asked and "aurora live" found
// the difference is 11 - 6 = 5, which passes the album limit of 5 but not the song limit of 4.
std::optional<int> nameContainmentScore(const QString& found, const QString& asked, qsizetype maxLengthDifference)
{
    if (found == asked)
        return 6;
    if (contains(found, asked) && std::abs(characterCount(found) - characterCount(asked)) <= maxLengthDifference)
        return 1;
    return std::nullopt;
}

}  // namespace

QString encodeQueryValue(const QString& text)
{
    // The listed characters stay as they are. Leaving "&", "=" and "+" out of the list keeps a
    // text from ending its own query value: "a&b+c" becomes "a%26b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,-./:;?@_~")));
}

QString encodePathSegment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

std::optional<QUrl> serviceAddress(const QString& base, const QString& pathAndQuery)
{
    // The path and query arrive percent-encoded already, so they are parsed as encoded text;
    // strict mode refuses malformed input instead of repairing it.
    const QUrl url = QUrl::fromEncoded((base + pathAndQuery).toUtf8(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> answerAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<std::vector<SearchResult>> parseSearchResults(const QByteArray& body)
{
    json::Document document;
    if (!json::parse(body, document))
        return std::nullopt;
    const json::Value* array = objectArray(document, "results");
    if (!array)
        return std::nullopt;
    std::vector<SearchResult> results;
    results.reserve(array->Size());
    for (const auto& element : array->GetArray()) {
        // The values are matched to the fields of SearchResult by position. All six have the same
        // type, so a changed order there would still compile and silently swap texts.
        results.push_back(SearchResult{textField(element, "artistName"), textField(element, "collectionName"),
                                       textField(element, "trackName"), textField(element, "artworkUrl100"),
                                       textField(element, "primaryGenreName"), textField(element, "releaseDate")});
    }
    return results;
}

std::optional<std::vector<Release>> parseReleases(const QByteArray& body)
{
    json::Document document;
    if (!json::parse(body, document))
        return std::nullopt;
    const json::Value* array = objectArray(document, "releases");
    if (!array)
        return std::nullopt;
    std::vector<Release> releases;
    releases.reserve(array->Size());
    for (const auto& element : array->GetArray()) {
        Release release;
        release.id = textField(element, "id");
        const auto credits = element.FindMember("artist-credit");
        // Only the first credit is read. A release with a missing or malformed credit or id is
        // still added, so the list keeps the length and order of the answer.
        if (credits != element.MemberEnd() && credits->value.IsArray() && !credits->value.Empty()) {
            const auto& first = credits->value[0];
            if (first.IsObject()) {
                const auto artist = first.FindMember("artist");
                if (artist != first.MemberEnd() && artist->value.IsObject())
                    release.creditedArtist = textField(artist->value, "name").value_or(QString());
            }
        }
        releases.push_back(std::move(release));
    }
    return releases;
}

QString comparable(const QString& text) { return foldedText(text); }

bool contains(const QString& haystack, const QString& needle)
{
    // QString::contains finds the empty text in every text. Without the first test, a result with
    // no artist name would score 2 against whatever artist was asked.
    return !needle.isEmpty() && haystack.contains(needle);
}

qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each call moves to the end of the next grapheme and gives -1 past the last one. A letter
    // followed by a combining accent counts as one, and an empty text as 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<int> scoreAlbumResult(const SearchResult& result, const QString& artistLower, const QString& albumLower)
{
    const auto artist = artistPart(result, artistLower);
    if (!artist)
        return std::nullopt;
    const auto album = nameContainmentScore(lowered(result.collectionName), albumLower, 5);
    // The possible sums are 10 (both equal), 8 (artist contained, album equal), 5 (artist equal,
    // album contained) and 3 (both contained).
    return album ? std::optional<int>(*artist + *album) : std::nullopt;
}

std::optional<int> scoreSongResult(const SearchResult& result, const QString& artistLower, const QString& titleLower)
{
    const auto artist = artistPart(result, artistLower);
    if (!artist)
        return std::nullopt;
    const auto title = nameContainmentScore(lowered(result.trackName), titleLower, 4);
    return title ? std::optional<int>(*artist + *title) : std::nullopt;
}

// Looser about titles than scoreSongResult: there is no limit on the length difference, and the
// found title may also be the shorter one. An equal artist with a found title that merely begins
// with the asked one gives 4 + 4 = 8.
std::optional<int> scoreMetadataResult(const SearchResult& result, const QString& artistLower, const QString& titleLower)
{
    const auto artist = artistPart(result, artistLower);
    if (!artist)
        return std::nullopt;
    const QString t = lowered(result.trackName);
    int title = 0;
    if (t == titleLower)
        title = 6;
    else if (!titleLower.isEmpty() && t.startsWith(titleLower))
        title = 4;
    else if (contains(t, titleLower))
        title = 2;
    else if (contains(titleLower, t) && characterCount(t) > 3)
        title = 2;
    else
        return std::nullopt;
    return *artist + title;
}

std::optional<qint64> yearOfDate(const QString& date) { return parseTagYear(date); }

QString artworkKey(bool strict, const QString& artist, const QString& albumOrTitle)
{
    const QString separator = QStringLiteral("|||||");
    // The mode is part of the key, so strict and loose lookups of the same names have separate
    // entries.
    return (strict ? QStringLiteral("strict") : QStringLiteral("loose")) + separator + artist + separator + albumOrTitle;
}

QString yearKey(const QString& artist, const QString& album)
{
    return QStringLiteral("year_") + artist + QLatin1Char('_') + album;
}

QString largeArtworkAddress(QString address)
{
    // An address without "100x100" comes back unchanged; each occurrence is replaced if there are
    // several.
    return address.replace(QStringLiteral("100x100"), QStringLiteral("600x600"));
}

}  // namespace sondrel::lookup
