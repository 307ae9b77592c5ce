#pragma once

// The main window's size rules, as pure functions over rectangles in screen coordinates (y grows
// downwards, so "keeping the top edge" means keeping y). Sizes are those of the window's content.

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace sondrel::MainWindowGeometry {

inline constexpr double kRailWidth = 104;
inline constexpr double kEdgeThickness = 22;
inline constexpr double kDefaultWidth = 1240;
inline constexpr double kDefaultHeight = 780;
inline constexpr double kMinWidth = 724;
inline constexpr double kMinHeightCollapsed = 520;
inline constexpr double kMinHeightWithNowPlaying = 640;
inline constexpr double kPaneMinWidth = 300;
inline constexpr double kPaneMaxWidth = 680;
inline constexpr double kContentMinWidth = 320;
inline constexpr double kDividerThickness = 1;
inline constexpr double kInitialPaneWidth = 420;

// The three frames of the root view: rail, split and edge strip.
struct RootLayout {
    QRectF rail;
    QRectF split;
    QRectF edge;
};
RootLayout rootLayout(QSizeF bounds, bool edgeVisible);

struct CollapseResult {
    std::optional<QRectF> frame;  // the new window frame; none when the window is left alone
    double lastPaneWidth = kInitialPaneWidth;
    double heightAdded = 0;
};
// Collapsing the now-playing pane of width `paneWidth` in a window at `frame` whose minimum width is
// `minWidth`: the window gives the pane's width back (never below the minimum) and the height the last
// expand added, as far as the content stays at least the collapsed minimum high.
CollapseResult collapse(QRectF frame, double paneWidth, double minWidth, double lastPaneWidth, double heightAdded,
                        bool resizeWindow);

struct ExpandResult {
    std::optional<QRectF> frame;
    double paneWidth = kInitialPaneWidth;  // the width the pane gets
    double heightAdded = 0;
};
// Expanding the pane again: the window grows by the pane's last width (and to `minHeight`, the shown
// minimum height), then is kept inside the screen's visible area when one is given.
ExpandResult expand(QRectF frame, double lastPaneWidth, std::optional<QRectF> visibleArea, bool resizeWindow,
                    double minHeight = kMinHeightWithNowPlaying);

double minimumHeight(bool collapsed);

// The minimum content size on a screen that leaves `room` for the content: each dimension gives way to the
// room, so that no part of the window is out of reach.
QSizeF minimumContentSize(bool collapsed, std::optional<QSizeF> room);

// The frame grown to the minimum size, top edge kept; none when it is large enough already.
std::optional<QRectF> enforceMinimum(QRectF frame, QSizeF minimum);

// Whether a frame restored from the settings is too small to be used (it then gives way to the default size).
bool restoredFrameTooSmall(QSizeF size);

// A window opacity setting as the window shows it.
double clampedOpacity(double value);

}  // namespace sondrel::MainWindowGeometry
