/*
 * Draws a smooth line chart with a filled area, grid lines and labels. setSeries stores the data
 * and schedules a repaint; paintEvent gets the geometry from lineChartLayout in coordinates whose
 * y grows upwards, and turns each point over for QPainter. The grid is painted first, then the
 * area, then the line, so that the line stays on top.
 */
#include "stats/widgets/StatsLineChartView.h"

#include "stats/StatsChartMath.h"
#include "stats/widgets/StatsStyle.h"

#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sondrel {

StatsLineChartView::StatsLineChartView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(170);
}

void StatsLineChartView::setSeries(const QList<Date>& dates, const QList<qint64>& values)
{
    m_dates = dates;
    m_values = values;
    update();
}

QString StatsLineChartView::dateLabel(Date date)
{
    // Built once and kept, with a fixed language, so month names do not follow the system's
    // locale.
    static const QLocale locale(QLocale::Spanish, QLocale::Argentina);
    QString month = locale.monthName(date.toQDateTime().toLocalTime().date().month(), QLocale::ShortFormat);
    // Short month names can end in a full stop, which the label leaves out: "dic." becomes "dic".
    month.remove(QLatin1Char('.'));
    return QString::number(date.toQDateTime().toLocalTime().date().day()) + QLatin1Char(' ') + month;
}

void StatsLineChartView::paintEvent(QPaintEvent*)
{
    const double w = width(), h = height();
    const statscharts::LineChartLayout layout = statscharts::lineChartLayout(w, h, m_values, m_dates.size());
    // The code below relies on this exit: it takes the first and last points and divides by n - 1,
    // which needs at least two values.
    if (!layout.drawn)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The layout's y grows upwards from the bottom edge.
    const auto flip = [h](QPointF point) { return QPointF(point.x(), h - point.y()); };
    const QRectF& plot = layout.plot;
    const QColor grid = statsstyle::withAlpha(statsstyle::secondaryText(), 0.18);
    QFont labelFont = statsstyle::font(false, 10);
    painter.setFont(labelFont);
    const QFontMetricsF metrics(labelFont);

    for (qint64 t : layout.gridValues) {
        // Here plot.top() is the lower edge, as y is not yet turned over. With an axis of 8, the
        // value 2 lies a quarter of the plot's height above it.
        const double y = plot.top() + plot.height() * double(t) / double(layout.axis);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(flip(QPointF(plot.left(), y)), flip(QPointF(plot.right(), y)));
        const QString text = QString::number(t);
        const double tw = metrics.horizontalAdvance(text);
        painter.setPen(statsstyle::secondaryText());
        // Right-aligns the number so that it ends at x = 28, centred on its grid line; a text 12
        // wide starts at 16.
        painter.drawText(QRectF(28 - tw, h - y - metrics.height() / 2, tw, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, text);
    }
    const qsizetype n = m_values.size();
    for (int i : layout.labelIndexes) {
        // n points have n - 1 gaps between them: of 30 points, index 0 falls on the left edge and
        // index 29 on the right.
        const double x = plot.left() + plot.width() * double(i) / double(n - 1);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(flip(QPointF(x, plot.top())), flip(QPointF(x, plot.bottom())));
        const QString text = dateLabel(m_dates[i]);
        const double tw = metrics.horizontalAdvance(text);
        // Centred under its line, then pushed back inside the widget. In a width of 300, a label
        // 40 wide at x = 290 would start at 270 and end at 310, so it moves to 260.
        double left = x - tw / 2;
        if (left < 0)
            left = 0;
        if (left + tw > w)
            left = w - tw;
        painter.setPen(statsstyle::secondaryText());
        painter.drawText(QRectF(left, h - 3 - metrics.height(), tw, metrics.height()), Qt::AlignLeft | Qt::AlignBottom,
                         text);
    }

    QPainterPath curve(flip(layout.points.first()));
    for (const statscharts::CurveSegment& segment : layout.curve)
        curve.cubicTo(flip(segment.control1), flip(segment.control2), flip(segment.end));
    // The area is a copy of the curve, taken down to the plot's lower edge and closed; the curve
    // itself stays open so that its stroke has no sides or base.
    QPainterPath area = curve;
    area.lineTo(flip(QPointF(layout.points.last().x(), plot.top())));
    area.lineTo(flip(QPointF(layout.points.first().x(), plot.top())));
    area.closeSubpath();
    const QColor accent = statsstyle::accent();
    // Given in widget coordinates, so plot.bottom() is the upper end: the tint is strongest there
    // and fades to nothing at the base.
    QLinearGradient gradient(0, h - plot.bottom(), 0, h - plot.top());
    gradient.setColorAt(0, statsstyle::withAlpha(accent, 0.35));
    gradient.setColorAt(1, statsstyle::withAlpha(accent, 0));
    painter.fillPath(area, gradient);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(curve);
}

}  // namespace sondrel
