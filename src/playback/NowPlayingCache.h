#pragma once

#include "library/Track.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QUuid>

#include <optional>

namespace sondrel {

// The artwork published with the now-playing information, kept for the current track so that the
// information can be republished twice a second without decoding the image or writing the file again.
// Main thread only.
class NowPlayingCache {
public:
    struct ArtKey {
        QUuid trackID;
        qint64 signature = 0;  // artworkSignature of the track's artwork; 0 without artwork
        std::optional<QString> iconName;
        bool operator==(const ArtKey&) const = default;
    };

    static NowPlayingCache& shared();
    static void resetForTesting();

    // The artwork URL for the track: its own artwork, else the application icon; empty when neither
    // gives an image. Rebuilt only when the track or its artwork bytes changed.
    QString artworkURL(const Track& track);
    // Forgets the artwork and removes its file.
    void clear();

    // A per-run hash of the byte count and the first, middle and last 32 bytes; 0 for empty bytes.
    static qint64 artworkSignature(const QByteArray& bytes);

    const std::optional<ArtKey>& artKey() const { return m_artKey; }
    const QImage& image() const { return m_image; }
    int buildCount() const { return m_buildCount; }  // how many times the artwork was built

    static constexpr int kArtworkSide = 600;

    // The application's own icon (the bundled drawing); shown for tracks without artwork.
    static QIcon applicationIcon();

private:
    std::optional<ArtKey> m_artKey;
    QImage m_image;
    QString m_artURL;
    int m_buildCount = 0;
};

}  // namespace sondrel
