/*
 * Paints one rounded rectangle over the whole widget, reading the surface colour at each repaint;
 * the card's contents are child widgets, which Qt draws on top.
 */
#include "stats/widgets/StatsCardView.h"

#include "stats/widgets/StatsStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace sondrel {

StatsCardView::StatsCardView(QWidget* parent)
    : QWidget(parent)
{
}

void StatsCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, statsstyle::surface());
}

}  // namespace sondrel
