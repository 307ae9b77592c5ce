/*
 * Paints the flat or gradient oval that AchGlyphView uses for both its large circle and its small
 * status dot. A new colour list only schedules a repaint, and the shape follows the current bounds
 * each time.
 */
#include "stats/widgets/AchCircleView.h"

#include <QPainter>
#include <QRadialGradient>

namespace sondrel {

AchCircleView::AchCircleView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AchCircleView::setColors(QList<QColor> colors)
{
    m_colors = std::move(colors);
    update();
}

void AchCircleView::paintEvent(QPaintEvent*)
{
    if (m_colors.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF oval = QRectF(rect());
    if (m_colors.size() == 1) {
        painter.setBrush(m_colors.front());
    } else {
        // Stops are spread evenly, so three colours land at 0, 0.5 and 1. The divisor would be
        // zero for a single colour, which is why that case takes the plain brush above.
        QRadialGradient gradient(oval.center(), std::max(oval.width(), oval.height()) / 2);
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            gradient.setColorAt(double(i) / double(m_colors.size() - 1), m_colors[i]);
        painter.setBrush(gradient);
    }
    painter.drawEllipse(oval);
}

}  // namespace sondrel
