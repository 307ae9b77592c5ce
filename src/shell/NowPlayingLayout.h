#pragma once

// Frames of the now-playing pane's controls for a pane size, in either vertical order (scrub bar
// above or below the transport row). From the top: a 40-px margin, the square artwork (the pane's
// width less 36 on each side), title, artist, the stars row; the rest hangs from a 28-px bottom
// margin, and spare height goes into the gap under the stars row. When the pane is too short the
// gap between artwork and title gives way first (26 down to 16), then the artwork shrinks. Hidden
// buttons drop out of their rows (empty frames) and the rows close up.

#include <QRect>
#include <QSize>

#include <array>

namespace sondrel {

struct NowPlayingLayout {
    struct Input {
        QSize size;
        bool progressBelow = true;
        int titleHeight = 34;
        int artistHeight = 24;
        bool showStars = true, showPlaylist = true, showInfo = true;
        bool showBack = true, showNext = true;
        bool showShuffle = true, showRepeat = true, showQueue = true, showSleep = true;
    };

    static constexpr int kStarButton = 24;
    static constexpr int kTransportButton = 40;
    static constexpr int kPlayDiameter = 76;
    static constexpr int kSecondaryButton = 28;
    static constexpr int kCornerButton = 20;
    static constexpr int kScrubHeight = 28;
    static constexpr int kTimeLabelHeight = 16;
    static constexpr int kTimeLabelWidth = 100;

    QRect artwork;
    QRect title;
    QRect artist;
    QRect starsRow;
    std::array<QRect, 5> stars;
    QRect playlist, info;
    QRect scrub;
    QRect elapsed, remaining;
    QRect transportRow;
    QRect previous, play, next;
    QRect secondaryRow;
    QRect shuffle, repeat, queue, sleep;
    QRect mini, style;

    static NowPlayingLayout compute(const Input& input);
};

}  // namespace sondrel
