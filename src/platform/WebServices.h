#pragma once

#include <QString>

namespace sondrel {

// Where the web lookups go. Defaults are the public services; tests point them at a local server.
struct WebServices {
    QString iTunesSearchBase = QStringLiteral("https://itunes.apple.com");
    QString musicBrainzBase = QStringLiteral("https://musicbrainz.org");
    QString coverArtArchiveBase = QStringLiteral("https://coverartarchive.org");
    // Contact address sent in the MusicBrainz "User-Agent".
    QString contactAddress = QStringLiteral("sondrel@example.org");
    // Host of the web search page that the track editor's trivia search opens ("/search?q=…").
    QString triviaSearchHost = QStringLiteral("www.google.com");
    // Time-out of every request without a time-out of its own: seconds without progress, and the most any
    // request may take in all.
    double requestTimeoutSeconds = 60;
    // Time-out of the MusicBrainz search (the same two limits).
    double musicBrainzTimeoutSeconds = 60;
    // Answers longer than this are dropped as failed.
    qint64 maxAnswerBytes = 32 * 1024 * 1024;

    // The process-wide settings (main thread).
    static WebServices& current();
    static void resetForTesting();
};

}  // namespace sondrel
