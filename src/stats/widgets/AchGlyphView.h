#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace sondrel {

class AchCircleView;

// A badge's round glyph with a status dot overlapping its lower edge: a tick when earned, a lock otherwise.
class AchGlyphView : public QWidget {
    Q_OBJECT
public:
    explicit AchGlyphView(QWidget* parent = nullptr);

    void configure(const QString& icon, const QColor& color, bool earned, double diameter, double iconPointSize,
                   double dotDiameter, double dotIconPointSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    AchCircleView* circle() const { return m_circle; }
    AchCircleView* dot() const { return m_dot; }
    QLabel* iconView() const { return m_iconView; }
    QLabel* dotIcon() const { return m_dotIcon; }
    double diameter() const { return m_diameter; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    AchCircleView* m_circle;
    QLabel* m_iconView;
    AchCircleView* m_dot;
    QLabel* m_dotIcon;
    double m_diameter = 68;
    double m_dotDiameter = 22;
};

}  // namespace sondrel
