#pragma once

// The carousel's page indicator: one 6-pixel dot per page, 6 apart, the current one opaque.

#include <QColor>
#include <QWidget>

namespace sondrel {

class AboutPageDotsView : public QWidget {
    Q_OBJECT
public:
    explicit AboutPageDotsView(QWidget* parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    int index() const { return m_index; }
    void setIndex(int index);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    static constexpr int kDot = 6;
    static constexpr int kGap = 6;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count = 0;
    int m_index = 0;
    QColor m_color;
};

}  // namespace sondrel
