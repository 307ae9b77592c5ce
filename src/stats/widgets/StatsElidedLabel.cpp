/*
 * Takes over QLabel's painting to draw a shortened copy of the text. The cut is worked out at each
 * paint from the current width, so text() keeps the full string and widening the label brings it
 * back.
 */
#include "stats/widgets/StatsElidedLabel.h"

#include <QPainter>

namespace sondrel {

StatsElidedLabel::StatsElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString StatsElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Zero width lets a layout squeeze the label below its text; the height is still QLabel's.
QSize StatsElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void StatsElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

}  // namespace sondrel
