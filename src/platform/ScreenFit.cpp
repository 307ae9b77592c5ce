/*
 * Places a window by widening its client rectangle to the frame, moving the frame, then taking the
 * decoration off again. room() gives the limit that sizes are cut to, and centred() ends in fit(),
 * so both share the same edge rules.
 */
#include "platform/ScreenFit.h"

#include <algorithm>

namespace sondrel::ScreenFit {

QSize room(const QRect& available, const QMargins& decoration)
{
    // Held at 0 when the decoration outgrows the area: 100 wide with 60 on each side gives 0, not
    // -20.
    return {std::max(0, available.width() - decoration.left() - decoration.right()),
            std::max(0, available.height() - decoration.top() - decoration.bottom())};
}

QSize minimumWithin(const QSize& minimum, const QRect& available, const QMargins& decoration)
{
    if (available.isEmpty())
        return minimum;
    return minimum.boundedTo(room(available, decoration));
}

QRect fit(const QRect& client, const QRect& available, const QMargins& decoration)
{
    if (available.isEmpty())
        return client;
    const QSize size = client.size().boundedTo(room(available, decoration));
    QRect frame = QRect(client.topLeft(), size).marginsAdded(decoration);
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    // Checked after the right edge so that left wins: a frame whose decoration alone is too wide
    // ends flush left.
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    return frame.marginsRemoved(decoration);
}

QRect centred(const QSize& size, const QRect& available, const QMargins& decoration)
{
    if (available.isEmpty())
        return QRect(QPoint(), size);
    QRect frame = QRect(QPoint(), size.boundedTo(room(available, decoration))).marginsAdded(decoration);
    frame.moveCenter(available.center());
    return fit(frame.marginsRemoved(decoration), available, decoration);
}

}  // namespace sondrel::ScreenFit
