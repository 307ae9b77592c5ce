#pragma once

// A playlist's look: a rounded square in the playlist colour showing its symbol (tinted black on
// light colours, white on the others; "music.note.list" when the name is unknown), its emoji as text,
// or nothing for an empty icon text.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace sondrel {

class PlaylistBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit PlaylistBadgeView(double side, QWidget* parent = nullptr);

    void configure(const QString& iconText, const QColor& color);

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_side;
    QColor m_color;
    QString m_glyphSymbol;
    QColor m_glyphTint;
    QImage m_glyph;
    QString m_emoji;
};

}  // namespace sondrel
