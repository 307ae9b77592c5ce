#pragma once

#include <QWidget>

namespace sondrel {

// A hairline separator, vertical or horizontal, in the secondary text colour at alpha 0.2.
class StatsRuleView : public QWidget {
    Q_OBJECT
public:
    explicit StatsRuleView(bool vertical, QWidget* parent = nullptr);
    bool isVertical() const { return m_vertical; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const bool m_vertical;
};

}  // namespace sondrel
