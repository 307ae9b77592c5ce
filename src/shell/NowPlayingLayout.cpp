#include "shell/NowPlayingLayout.h"

#include <algorithm>
#include <vector>

namespace sondrel {

namespace {
constexpr int kTopMargin = 40;
constexpr int kSideInset = 36;
constexpr int kBottomMargin = 28;
constexpr int kTitleGap = 26, kTitleGapMin = 16;
constexpr int kStarsGap = 18;  // least gap under the stars row

// Lays out square buttons of `side` one after another from x, with the given gaps; hidden ones get
// an empty frame and take no room.
int placeRow(std::vector<std::pair<QRect*, bool>> items, const std::vector<int>& gapsAfter, int x, int y, int side)
{
    bool first = true;
    int pendingGap = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto [rect, visible] = items[i];
        if (!visible) {
            *rect = QRect();
            continue;
        }
        if (!first)
            x += pendingGap;
        *rect = QRect(x, y, side, side);
        x += side;
        pendingGap = gapsAfter[i];
        first = false;
    }
    return x;
}
}  // namespace

NowPlayingLayout NowPlayingLayout::compute(const Input& in)
{
    NowPlayingLayout l;
    const int w = std::max(in.size.width(), 0);
    const int h = std::max(in.size.height(), 0);

    // The part that hangs from the bottom: transport, scrub bar with its labels, secondary row.
    const int lowerBlock = kPlayDiameter + 22 + kScrubHeight + kTimeLabelHeight + 28 + kSecondaryButton;
    const int blockTop = h - kBottomMargin - lowerBlock;

    // The upper part, shrinking the title gap, then the artwork, when it does not fit.
    int side = std::max(w - 2 * kSideInset, 0);
    int gap = kTitleGap;
    const int fixedUpper = kTopMargin + in.titleHeight + 6 + in.artistHeight + 14 + kStarButton + kStarsGap;
    int excess = fixedUpper + gap + side - blockTop;
    if (excess > 0) {
        const int fromGap = std::min(excess, kTitleGap - kTitleGapMin);
        gap -= fromGap;
        excess -= fromGap;
        side = std::max(side - excess, 0);
    }

    l.artwork = QRect((w - side) / 2, kTopMargin, side, side);
    l.title = QRect(kSideInset, l.artwork.bottom() + 1 + gap, std::max(w - 2 * kSideInset, 0), in.titleHeight);
    l.artist = QRect(kSideInset, l.title.bottom() + 1 + 6, l.title.width(), in.artistHeight);

    // Stars row: five stars, playlist, info; spacing 12, 26 after the fifth star. Measured, then centred.
    const int starsTop = l.artist.bottom() + 1 + 14;
    std::vector<std::pair<QRect*, bool>> starItems;
    std::vector<int> starGaps;
    for (int i = 0; i < 5; ++i) {
        starItems.push_back({&l.stars[i], in.showStars});
        starGaps.push_back(i == 4 ? 26 : 12);
    }
    starItems.push_back({&l.playlist, in.showPlaylist});
    starGaps.push_back(12);
    starItems.push_back({&l.info, in.showInfo});
    starGaps.push_back(12);
    const int rowWidth = placeRow(starItems, starGaps, 0, starsTop, kStarButton);
    const int rowX = (w - rowWidth) / 2;
    for (auto& [rect, visible] : starItems)
        if (visible)
            rect->translate(rowX, 0);
    l.starsRow = QRect(rowX, starsTop, rowWidth, kStarButton);

    // Scrub bar with its labels, and the transport row, in the chosen order.
    int transportTop, scrubTop, secondaryTop;
    if (in.progressBelow) {
        transportTop = blockTop;
        scrubTop = transportTop + kPlayDiameter + 22;
        secondaryTop = scrubTop + kScrubHeight + kTimeLabelHeight + 28;
    } else {
        scrubTop = blockTop;
        transportTop = scrubTop + kScrubHeight + kTimeLabelHeight + 22;
        secondaryTop = transportTop + kPlayDiameter + 28;
    }
    l.scrub = QRect(29, scrubTop, std::max(w - 58, 0), kScrubHeight);
    l.elapsed = QRect(kSideInset, l.scrub.bottom() + 1, kTimeLabelWidth, kTimeLabelHeight);
    l.remaining = QRect(w - kSideInset - kTimeLabelWidth, l.scrub.bottom() + 1, kTimeLabelWidth, kTimeLabelHeight);

    const int transportWidth = kPlayDiameter + (in.showBack ? kTransportButton + 44 : 0) +
                               (in.showNext ? kTransportButton + 44 : 0);
    int x = (w - transportWidth) / 2;
    const int buttonTop = transportTop + (kPlayDiameter - kTransportButton) / 2;
    l.previous = in.showBack ? QRect(x, buttonTop, kTransportButton, kTransportButton) : QRect();
    if (in.showBack)
        x += kTransportButton + 44;
    l.play = QRect(x, transportTop, kPlayDiameter, kPlayDiameter);
    x += kPlayDiameter + 44;
    l.next = in.showNext ? QRect(x, buttonTop, kTransportButton, kTransportButton) : QRect();
    l.transportRow = QRect((w - transportWidth) / 2, transportTop, transportWidth, kPlayDiameter);

    // Secondary row: equal spacing between 46 from each side.
    l.secondaryRow = QRect(46, secondaryTop, std::max(w - 92, 0), kSecondaryButton);
    std::vector<std::pair<QRect*, bool>> secondary{
        {&l.shuffle, in.showShuffle}, {&l.repeat, in.showRepeat}, {&l.queue, in.showQueue}, {&l.sleep, in.showSleep}};
    const int count = int(std::count_if(secondary.begin(), secondary.end(), [](const auto& i) { return i.second; }));
    const int spacing = count > 1 ? (l.secondaryRow.width() - count * kSecondaryButton) / (count - 1) : 0;
    placeRow(secondary, std::vector<int>(secondary.size(), spacing), l.secondaryRow.x(), secondaryTop,
             kSecondaryButton);

    // Corner buttons: mini, then style, spacing 14, 12 from the top and 16 from the right.
    l.style = QRect(w - 16 - kCornerButton, 12, kCornerButton, kCornerButton);
    l.mini = QRect(l.style.x() - 14 - kCornerButton, 12, kCornerButton, kCornerButton);
    return l;
}

}  // namespace sondrel
