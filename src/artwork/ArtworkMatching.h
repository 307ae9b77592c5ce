#pragma once

// Pure pieces of the web lookups: building addresses, reading answers and scoring search results.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace sondrel::lookup {

// One search result of the song/album search. A field that is missing or not a text is absent.
struct SearchResult {
    std::optional<QString> artistName;
    std::optional<QString> collectionName;
    std::optional<QString> trackName;
    std::optional<QString> artworkUrl100;
    std::optional<QString> primaryGenreName;
    std::optional<QString> releaseDate;
};

// One release of the MusicBrainz release search.
struct Release {
    QString creditedArtist;         // "name" of the first credit's artist; empty when missing
    std::optional<QString> id;      // absent when missing or not a text
};

// Percent-encodes a text as one query value: everything outside the URL query set, and "&", "=", "+".
QString encodeQueryValue(const QString& text);
// Percent-encodes a text as one path segment ("/" included).
QString encodePathSegment(const QString& text);
// base + pathAndQuery as an http(s) address with a host, or nothing.
std::optional<QUrl> serviceAddress(const QString& base, const QString& pathAndQuery);
// An address taken from an answer: only http or https with a host.
std::optional<QUrl> answerAddress(const QString& text);

// The "results" array of a search answer; nothing when the answer is not an object holding an array of objects.
std::optional<std::vector<SearchResult>> parseSearchResults(const QByteArray& body);
// The "releases" array of a release search answer, under the same rules.
std::optional<std::vector<Release>> parseReleases(const QByteArray& body);

// The form in which artist, album and title texts are compared: composed (NFC) and case-folded.
QString comparable(const QString& text);
// Containment of compared forms; the empty text is contained in nothing.
bool contains(const QString& haystack, const QString& needle);
// Number of user-perceived characters.
qsizetype characterCount(const QString& text);

// Scores against asked texts in their compared form (`comparable`); nothing when the result does not match.
std::optional<int> scoreAlbumResult(const SearchResult& result, const QString& artistLower, const QString& albumLower);
std::optional<int> scoreSongResult(const SearchResult& result, const QString& artistLower, const QString& titleLower);
std::optional<int> scoreMetadataResult(const SearchResult& result, const QString& artistLower, const QString& titleLower);

// Index of the highest-scoring result (the first on ties) with its score, or nothing when none scores.
template <typename Score>
std::optional<std::pair<size_t, int>> bestResult(const std::vector<SearchResult>& results, Score score)
{
    std::optional<std::pair<size_t, int>> best;
    for (size_t i = 0; i < results.size(); ++i) {
        if (const auto s = score(results[i]); s && (!best || *s > best->second))
            best = std::make_pair(i, *s);
    }
    return best;
}

// The year of a release date: its first four characters as a decimal integer.
std::optional<qint64> yearOfDate(const QString& date);

QString artworkKey(bool strict, const QString& artist, const QString& albumOrTitle);
QString yearKey(const QString& artist, const QString& album);
// Asks for the 600-pixel version of a 100-pixel artwork address.
QString largeArtworkAddress(QString address);

}  // namespace sondrel::lookup
