#pragma once

#include "library/Track.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace sondrel {

// The artwork published with the now-playing information, kept for the current track so that the
// information can be republished twice a second without decoding the image or writing the file again.
// The image is decoded and encoded by a thread of its own: a new track never waits for it on the window's thread.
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
    // gives an image, and while its file is being made. Rebuilt only when the track or its artwork bytes
    // changed; `made` is called on this thread when a file made for this call is there (not when a later
    // track's artwork was asked for meanwhile).
    QString artworkURL(const Track& track, std::function<void()> made = {});
    // Forgets the artwork and removes its file.
    void clear();

    // A per-run hash of the byte count and the first, middle and last 32 bytes; 0 for empty bytes.
    static qint64 artworkSignature(const QByteArray& bytes);

    const std::optional<ArtKey>& artKey() const { return m_artKey; }
    bool isMaking() const { return m_making; }
    const QImage& image() const { return m_image; }
    int buildCount() const { return m_buildCount; }  // how many times the artwork was built

    static constexpr int kArtworkSide = 600;

    // The application's own icon (the bundled drawing); shown for tracks without artwork.
    static QIcon applicationIcon();

private:
    // Decodes `bytes` (when `image` is null) and encodes the file's content on the artwork thread; `finish`
    // takes the result.
    void make(const QByteArray& bytes, const QImage& image, std::function<void()> made);
    void finish(quint64 generation, const QImage& image, const QByteArray& png, bool isIcon,
                std::function<void()> made);

    std::optional<ArtKey> m_artKey;
    quint64 m_generation = 0;  // of the latest make(); an older one's result is dropped
    bool m_making = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // results arriving after this cache went are dropped
    QImage m_image;
    QString m_artURL;
    int m_buildCount = 0;
};

}  // namespace sondrel
