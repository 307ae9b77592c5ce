/*
 * Draws five stars in equal cells and turns a left click into a level. Both setValue and clicks go
 * through the same clamping, but only clicks emit valueChanged, so filling the control from code
 * reports nothing.
 */
#include "views/editors/StarRatingControl.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sondrel {

namespace {
constexpr int kStar = 18;
}

StarRatingControl::StarRatingControl(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Calificación"));
}

QSize StarRatingControl::sizeHint() const { return QSize(kStar * 5, kStar + 4); }

void StarRatingControl::setValue(double value)
{
    m_value = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 5.0);
    update();
}

void StarRatingControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont font = this->font();
    font.setPixelSize(kStar - 2);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < 5; ++i) {
        const QRectF cell(i * kStar, 0, kStar, height());
        // Rounds to whole stars: 2.4 fills two, 2.5 three.
        painter.drawText(cell, Qt::AlignCenter, i < int(std::lround(m_value)) ? QStringLiteral("★") : QStringLiteral("☆"));
    }
}

void StarRatingControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // With cells 18 wide, x = 40 gives 40 / 18 + 1 = 3. Clicking the first star while it alone is
    // filled clears the rating.
    const int star = std::clamp(int(event->position().x()) / kStar + 1, 1, 5);
    setValue(star == 1 && std::lround(m_value) == 1 ? 0 : star);
    Q_EMIT valueChanged(m_value);
}

}  // namespace sondrel
