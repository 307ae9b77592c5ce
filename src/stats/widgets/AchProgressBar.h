#pragma once

#include <QColor>
#include <QWidget>

namespace sondrel {

// A thin capsule: the track in the secondary-text colour, the part done in the tint, its width the
// fraction held to 1 and never narrower than the bar is high.
class AchProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit AchProgressBar(QWidget* parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

    // Width of the filled capsule in a bar of `size`; 0 when nothing is filled.
    static double filledWidth(double fraction, QSizeF size);

    QSize sizeHint() const override { return QSize(100, 8); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
    QColor m_tint;
};

}  // namespace sondrel
