#pragma once

#include <QColor>
#include <QWidget>

namespace sondrel {

// One horizontal bar of a distribution: a rounded track with the share `fraction` (0 … 1) filled.
class StatsBarView : public QWidget {
    Q_OBJECT
public:
    StatsBarView(double fraction, const QColor& fillColor, double thickness, double radius, double rowHeight,
                 QWidget* parent = nullptr);

    double fraction() const { return m_fraction; }
    QColor fillColor() const { return m_fillColor; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    QColor m_fillColor;
    const double m_thickness;
    const double m_radius;
    const double m_rowHeight;
};

}  // namespace sondrel
