#pragma once

// One cell of the playlist editor's symbol or colour grid. Symbol tiles are rounded squares (radius
// 8), colour tiles circles; a press calls onClick at once. The owner calls update(selected, colour)
// after every change of the chosen symbol or colour and after theme changes.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

namespace sondrel {

class PlaylistTileView : public QWidget {
    Q_OBJECT
public:
    enum class KindCase { symbol, color };
    struct Kind {
        KindCase kind = KindCase::symbol;
        QString text;  // a catalogue entry (maybe empty) or a colour text
    };

    PlaylistTileView(const Kind& kind, const QString& tooltip, double side, QWidget* parent = nullptr);

    std::function<void()> onClick;

    void updateTile(bool selected, const QString& chosenColorHex);

    const Kind& kind() const { return m_kind; }
    double cornerRadius() const;
    // What the last update drew.
    QString glyphSymbol() const { return m_glyphSymbol; }  // empty: no image
    QColor glyphTint() const { return m_glyphTint; }
    QColor backgroundColor() const { return m_background; }
    bool hasBorder() const { return m_kind.kind == KindCase::color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Kind m_kind;
    double m_side;
    QColor m_background;
    QColor m_border;
    QString m_glyphSymbol;
    QColor m_glyphTint;
    QImage m_glyph;
};

}  // namespace sondrel
