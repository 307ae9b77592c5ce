#pragma once

// A playlist's look: a rounded square in the playlist colour showing its symbol (tinted black on
// light colours, white on the others; "music.note.list" when the name is unknown), its emoji as text,
// or nothing for an empty icon text.

#include <QColor>
#include <QImage>
#include <QWidget>

class QPainter;

namespace sondrel {

class PlaylistBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit PlaylistBadgeView(double side, QWidget* parent = nullptr);

    void configure(const QString& iconText, const QColor& color);
    // An outline drawn inside the square's edge (width 0: none).
    void setBorder(double width, const QColor& color);
    double borderWidth() const { return m_borderWidth; }

    double side() const { return m_side; }
    double cornerRadius() const { return m_side * 0.22; }
    double glyphPointSize() const { return m_side * 0.42; }
    double emojiPixelSize() const { return m_side * 0.5; }

    // What is shown: the symbol drawn (empty when none), its tint, and the emoji text (empty when none).
    QString glyphSymbol() const { return m_glyphSymbol; }
    QColor glyphTint() const { return m_glyphTint; }
    QString emojiText() const { return m_emoji; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

    // Draws an emoji icon text centred in `square` in the colour-emoji font at `pixelSize`.
    static void paintEmoji(QPainter& painter, const QRectF& square, const QString& text, double pixelSize,
                           const QFont& base, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_side;
    QColor m_color;
    QString m_glyphSymbol;
    QColor m_glyphTint;
    QImage m_glyph;
    QString m_emoji;
    double m_borderWidth = 0;
    QColor m_borderColor;
};

}  // namespace sondrel
