/*
 * Draws a row of dots from a count, a current index and a colour. The setters store the value and
 * ask for a repaint; a new count also changes the preferred width.
 */
#include "prefs/widgets/AboutPageDotsView.h"

#include <QPainter>

#include <algorithm>

namespace sondrel {

AboutPageDotsView::AboutPageDotsView(QWidget* parent) : QWidget(parent)
{
    m_color = palette().color(QPalette::WindowText);
    m_color.setAlphaF(0.6f);
}

void AboutPageDotsView::setCount(int count)
{
    m_count = count;
    updateGeometry();
    update();
}

void AboutPageDotsView::setIndex(int index)
{
    m_index = index;
    update();
}

void AboutPageDotsView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize AboutPageDotsView::sizeHint() const
{
    // Five dots need 5 × 6 + 4 × 6 = 54 pixels; with no dots the width is held at 1.
    return {std::max(kDot * m_count + kGap * std::max(m_count - 1, 0), 1), kDot};
}

void AboutPageDotsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double top = (height() - kDot) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        QColor fill = m_color;
        // Replaces the alpha of the stored colour. An index outside the count leaves all dots
        // faint.
        fill.setAlphaF(i == m_index ? 1.0f : 0.3f);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF((kDot + kGap) * i, top, kDot, kDot));
    }
}

}  // namespace sondrel
