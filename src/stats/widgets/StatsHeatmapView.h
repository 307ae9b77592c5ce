#pragma once

#include "stats/StatsSnapshot.h"

#include <QList>
#include <QWidget>

namespace sondrel {

// The 14-week listening calendar: one rounded cell per day, darker the more plays, Sunday at the bottom
// and the oldest week at the left.
class StatsHeatmapView : public QWidget {
    Q_OBJECT
public:
    explicit StatsHeatmapView(QWidget* parent = nullptr);

    void setCells(const QList<StatsSnapshot::HeatDay>& cells, qint64 maxCount);
    const QList<StatsSnapshot::HeatDay>& cells() const { return m_cells; }
    qint64 maxCount() const { return m_maxCount; }

    // Where a cell is drawn in a map `width` wide (y from the top).
    static QRectF cellRect(const StatsSnapshot::HeatDay& cell, double width);

    QSize sizeHint() const override { return QSize(300, 109); }
    QSize minimumSizeHint() const override { return QSize(0, 109); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<StatsSnapshot::HeatDay> m_cells;
    qint64 m_maxCount = 1;
};

}  // namespace sondrel
