#pragma once

// A one-line label that truncates at the tail, in one colour, and reports a press held for 0.5 s
// (once per press, as soon as the time has passed). A short click reports nothing.

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>

namespace sondrel {

class HoldLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoldMs = 500;

    explicit HoldLabel(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // Text a little too long for the width is drawn smaller, down to this pixel size, before it is cut;
    // 0 (the default): never smaller.
    void setSmallestPixelSize(int size);
    // The font and text as drawn at the current width.
    QFont shownFont() const;
    QString elidedText() const;

Q_SIGNALS:
    void held();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    QColor m_color = Qt::white;
    Qt::Alignment m_alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    int m_smallestPixelSize = 0;
    QTimer m_hold;
};

}  // namespace sondrel
