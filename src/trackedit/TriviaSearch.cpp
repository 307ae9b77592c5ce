/*
 * Builds the web address of a trivia search for one track and returns it only if a strict parse
 * succeeds and finds a host.
 */
#include "trackedit/TriviaSearch.h"

#include "artwork/ArtworkMatching.h"

namespace sondrel::trackedit {

std::optional<QUrl> triviaSearchURL(const Track& track, const QString& host)
{
    const QString query =
        track.title + QLatin1Char(' ') + track.artist + QLatin1Char(' ') + track.album + QStringLiteral(" curiosidades");
    // Encoded as one value, so a "&" in a title does not start another parameter.
    const QString address = QStringLiteral("https://") + host + QStringLiteral("/search?q=") + lookup::encodeQueryValue(query);
    const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

}  // namespace sondrel::trackedit
