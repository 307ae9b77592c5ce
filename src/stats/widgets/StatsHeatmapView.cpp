/*
 * Draws the heat map from a list of day cells, each carrying its week, weekday and count. setCells
 * stores the list with the count that the shading is measured against and schedules a repaint;
 * paintEvent then asks cellRect for each place, so column widths follow the widget while the
 * height stays fixed.
 */
#include "stats/widgets/StatsHeatmapView.h"

#include "stats/StatsChartMath.h"
#include "stats/widgets/StatsStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace sondrel {

StatsHeatmapView::StatsHeatmapView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(109);
}

void StatsHeatmapView::setCells(const QList<StatsSnapshot::HeatDay>& cells, qint64 maxCount)
{
    m_cells = cells;
    m_maxCount = maxCount;
    update();
}

QRectF StatsHeatmapView::cellRect(const StatsSnapshot::HeatDay& cell, double width)
{
    using namespace statscharts;
    const double w = heatCellWidth(width);
    // Height of all rows with gaps only between them, so the lowest row ends exactly here and each
    // later weekday sits one cell and one gap higher.
    const double bottom = kHeatRows * kHeatCell + (kHeatRows - 1) * kHeatGap;
    // Rows run from the bottom: weekday 0 (Sunday) lowest.
    const double y = bottom - cell.weekday * (kHeatCell + kHeatGap) - kHeatCell;
    return QRectF((w + kHeatGap) * cell.week, y, w, kHeatCell);
}

void StatsHeatmapView::paintEvent(QPaintEvent*)
{
    // A map 40 pixels wide or less stays blank; cellRect has no such limit of its own.
    if (width() <= 40)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = statsstyle::accent();
    for (const StatsSnapshot::HeatDay& cell : m_cells) {
        QPainterPath path;
        path.addRoundedRect(cellRect(cell, width()), 3, 3);
        painter.fillPath(path, statsstyle::withAlpha(accent, statscharts::heatAlpha(cell.count, m_maxCount)));
    }
}

}  // namespace sondrel
