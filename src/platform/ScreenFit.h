#pragma once

// Placing a window inside the part of a screen left to windows (the screen less its panels), as pure
// functions over rectangles in screen coordinates. A window's client rectangle is what it draws; its frame
// adds the decoration the window manager puts around it.

#include <QMargins>
#include <QRect>
#include <QSize>

namespace sondrel::ScreenFit {

// The largest client size whose frame fits in `available`.
QSize room(const QRect& available, const QMargins& decoration);

// A minimum size as a window can keep it there: each dimension at most the room.
QSize minimumWithin(const QSize& minimum, const QRect& available, const QMargins& decoration);

// The client rectangle moved, and shrunk where it is larger than the room, so that its frame lies inside
// `available`; one already inside comes back as it is. An empty `available` leaves it alone.
QRect fit(const QRect& client, const QRect& available, const QMargins& decoration);

// A client rectangle of `size`, shrunk to the room, whose frame is centred in `available`.
QRect centred(const QSize& size, const QRect& available, const QMargins& decoration);

}  // namespace sondrel::ScreenFit
