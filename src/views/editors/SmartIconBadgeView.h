#pragma once

// The smart playlist's look as a clickable rounded square (radius 0.28 × side): its symbol tinted
// black on light colours and white on the others (an unknown or empty name shows nothing), or its
// emoji as text. A press anywhere in it calls onClick.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

namespace sondrel {

class SmartIconBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit SmartIconBadgeView(double side, QWidget* parent = nullptr);

    std::function<void()> onClick;

    void configure(const QString& symbol, const QString& colorHex);

    double side() const { return m_side; }
    QString glyphSymbol() const { return m_glyphSymbol; }  // empty: no image
    QColor glyphTint() const { return m_glyphTint; }
    QString emojiText() const { return m_emoji; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double m_side;
    QColor m_color;
    QString m_glyphSymbol;
    QColor m_glyphTint;
    QImage m_glyph;
    QString m_emoji;
};

}  // namespace sondrel
