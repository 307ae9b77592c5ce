#pragma once

// An editable row of five stars (0 to 5): a click on a star sets that many, a click on the only lit
// star clears it. Reports every change made by the user through valueChanged.

#include <QWidget>

namespace sondrel {

class StarRatingControl : public QWidget {
    Q_OBJECT
public:
    explicit StarRatingControl(QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);  // clamped to 0 … 5, not reported

    QSize sizeHint() const override;

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double m_value = 0;
};

}  // namespace sondrel
