#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

namespace sondrel {

// An oval filling the bounds: a radial gradient of the colours (the first at the centre) with two or
// more, a plain fill with one, nothing with none.
class AchCircleView : public QWidget {
    Q_OBJECT
public:
    explicit AchCircleView(QWidget* parent = nullptr);

    const QList<QColor>& colors() const { return m_colors; }
    void setColors(QList<QColor> colors);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QColor> m_colors;
};

}  // namespace sondrel
