/*
 * Shows one content widget in a frameless popup with its own rounded background. showAbove() turns
 * the anchor into global coordinates and lets placement(), a pure function of rectangles, choose
 * the position. Closing deletes the popover, so whoever keeps a pointer to it must expect it to
 * vanish.
 */
#include "stats/widgets/AchPopover.h"

#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace sondrel {

namespace {
constexpr int kGap = 6;
}

AchPopover::AchPopover(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    // Without a translucent window the corners outside the rounded rectangle would be painted as
    // opaque background.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Adding the widget to the layout makes it a child of the popover, so it is deleted together with
// it. Earlier content goes once control returns to the event loop.
void AchPopover::setContent(QWidget* content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    layout()->addWidget(content);
}

QPoint AchPopover::placement(const QRect& anchor, const QSize& size, const QRect& screen, const QRect& window)
{
    // Above the anchor while that stays inside its window, else below it, else beside it; always on screen.
    const QRect bounds = window.isValid() ? (screen.isValid() ? window.intersected(screen) : window) : screen;
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.top() - kGap - size.height();
    if (bounds.isValid() && y < bounds.top()) {
        // QRect::bottom() and right() name the last pixel inside, hence the + 1 for the edge. An
        // anchor at top 100 and 40 high with a popover 200 high gives -106 above, so it moves to
        // 139 + 1 + 6 = 146 below.
        y = anchor.bottom() + 1 + kGap;
        if (y + size.height() > bounds.bottom() + 1) {
            const bool roomAtRight = anchor.right() + 1 + kGap + size.width() <= bounds.right() + 1;
            x = roomAtRight ? anchor.right() + 1 + kGap : anchor.left() - kGap - size.width();
            y = anchor.center().y() - size.height() / 2;
        }
    }
    if (screen.isValid()) {
        // The inner max keeps the upper limit from falling under the lower one when the popover is
        // larger than the screen, which std::clamp doesn't allow; the left and top edges then win.
        x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
        y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    }
    return {x, y};
}

void AchPopover::showAbove(QWidget* anchor)
{
    // The size must be settled before it is used to compute the position.
    adjustSize();
    const QRect global(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen* screen = anchor->screen();
    QWidget* window = anchor->window();
    const QRect windowArea(window->mapToGlobal(QPoint(0, 0)), window->size());
    move(placement(global, size(), screen ? screen->availableGeometry() : QRect(), windowArea));
    show();
}

void AchPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.15f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(palette().color(QPalette::Window));
    // Half a pixel of inset puts the one-pixel outline fully inside the widget, where it stays
    // sharp and uncut.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace sondrel
