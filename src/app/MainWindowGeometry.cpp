/*
 * Computes window frames and sizes as plain rectangle arithmetic, keeping no state between calls.
 * Collapsing and expanding the pane form a pair: expand reports how much height it had to add, and
 * the caller passes that figure to a later collapse, which takes it back. When the window may not
 * be resized, neither returns a frame.
 */
#include "app/MainWindowGeometry.h"

#include <algorithm>

namespace sondrel::MainWindowGeometry {

RootLayout rootLayout(QSizeF bounds, bool edgeVisible)
{
    const double w = bounds.width();
    const double h = bounds.height();
    const double e = edgeVisible ? kEdgeThickness : 0;
    // At 1240 wide with the edge shown, the split gets 1240 - 104 - 22 = 1114 and the edge starts
    // at 1218.
    return {QRectF(0, 0, kRailWidth, h), QRectF(kRailWidth, 0, std::max(w - kRailWidth - e, 0.0), h),
            QRectF(w - e, 0, e, h)};
}

CollapseResult collapse(QRectF frame, double paneWidth, double minWidth, double lastPaneWidth, double heightAdded,
                        bool resizeWindow)
{
    CollapseResult result;
    // A width under 300 is not remembered; the previous one is kept for the next expand.
    result.lastPaneWidth = paneWidth >= kPaneMinWidth ? paneWidth : lastPaneWidth;
    result.heightAdded = resizeWindow ? 0 : heightAdded;
    if (!resizeWindow)
        return result;
    const double width = std::max(minWidth, frame.width() - paneWidth - kDividerThickness);
    // Only height above 520 can be given back: with 120 added and a frame 600 high, 80 is returned
    // and the window ends at 520.
    const double spare = frame.height() - kMinHeightCollapsed;
    const double giveBack = spare >= 0 ? std::min(spare, heightAdded) : 0;
    const double height = frame.height() - (giveBack > 0 ? giveBack : 0);
    result.frame = QRectF(frame.x(), frame.y(), width, height);
    return result;
}

ExpandResult expand(QRectF frame, double lastPaneWidth, std::optional<QRectF> visibleArea, bool resizeWindow,
                    double minHeight)
{
    ExpandResult result;
    result.paneWidth = std::clamp(lastPaneWidth, kPaneMinWidth, kPaneMaxWidth);
    if (!resizeWindow)
        return result;
    QRectF f(frame.x(), frame.y(), frame.width() + result.paneWidth + kDividerThickness, frame.height());
    if (f.height() < minHeight) {
        const double d = minHeight - f.height();
        f.setHeight(f.height() + d);
        result.heightAdded = d;
    }
    if (visibleArea) {
        const QRectF& v = *visibleArea;
        if (f.bottom() > v.bottom())
            f.moveTop(f.top() - (f.bottom() - v.bottom()));
        if (f.top() < v.top())
            f = QRectF(f.x(), v.top(), f.width(), v.height());
        if (f.right() > v.right()) {
            const double width = f.width();
            // setX moves the left edge and keeps the right one, which changes the width, so the
            // saved width is set again next.
            f.setX(std::max(v.left(), v.right() - width));
            f.setWidth(std::min(width, v.width()));
        }
    }
    result.frame = f;
    return result;
}

double minimumHeight(bool collapsed) { return collapsed ? kMinHeightCollapsed : kMinHeightWithNowPlaying; }

QSizeF minimumContentSize(bool collapsed, std::optional<QSizeF> room)
{
    const QSizeF minimum(kMinWidth, minimumHeight(collapsed));
    return room ? minimum.boundedTo(room->expandedTo(QSizeF(0, 0))) : minimum;
}

std::optional<QRectF> enforceMinimum(QRectF frame, QSizeF minimum)
{
    // Half a pixel of tolerance: a width of 723.6 passes for 724.
    if (frame.width() >= minimum.width() - 0.5 && frame.height() >= minimum.height() - 0.5)
        return std::nullopt;
    return QRectF(frame.x(), frame.y(), std::max(frame.width(), minimum.width()),
                  std::max(frame.height(), minimum.height()));
}

bool restoredFrameTooSmall(QSizeF size) { return size.width() < kMinWidth || size.height() < kMinHeightCollapsed; }

double clampedOpacity(double value) { return std::clamp(value, 0.4, 1.0); }

}  // namespace sondrel::MainWindowGeometry
