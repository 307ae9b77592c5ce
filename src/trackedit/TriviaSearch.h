#pragma once

#include "library/Track.h"

#include <QUrl>

#include <optional>

namespace sondrel::trackedit {

// The web search for a track's trivia: "https://<host>/search?q=" with title, artist, album and
// "curiosidades" joined by blanks, percent-encoded as one query value. Nothing when no valid address results.
std::optional<QUrl> triviaSearchURL(const Track& track, const QString& host);

}  // namespace sondrel::trackedit
