/*
 * Draws a three-quarter circle that a 50 ms timer turns by 30 degrees a step, one full turn in 0.6
 * seconds, with the timer running only between start() and stop().
 */
#include "views/trackeditor/BusySpinner.h"

#include <QPainter>

namespace sondrel {

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    hide();
}

void BusySpinner::start()
{
    m_timer.start();
    show();
}

void BusySpinner::stop()
{
    m_timer.stop();
    hide();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // QPainter counts in sixteenths of a degree, counterclockwise, so the minus sign turns the arc
    // clockwise.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
}

}  // namespace sondrel
