/*
 * Sorts an icon text into one of three looks (plain square, symbol or emoji) and paints it on a
 * coloured rounded square. configure does the sorting and renders the symbol to an image, so
 * paintEvent only has to place what is ready. The border is held separately and survives a new
 * configure call.
 */
#include "views/playlists/PlaylistBadgeView.h"

#include "playlists/PlaylistCatalogue.h"
#include "platform/widgets/Icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sondrel {

// The widget is rounded up to whole pixels, while painting uses the exact side: 22.5 gives a 23 px
// widget with a 22.5 square.
PlaylistBadgeView::PlaylistBadgeView(double side, QWidget* parent) : QWidget(parent), m_side(side)
{
    const int pixels = int(std::ceil(side));
    setFixedSize(pixels, pixels);
}

QSize PlaylistBadgeView::sizeHint() const
{
    const int pixels = int(std::ceil(m_side));
    return QSize(pixels, pixels);
}

void PlaylistBadgeView::configure(const QString& iconText, const QColor& color)
{
    // Everything from the last call is cleared first, so a glyph and an emoji are never held
    // together.
    m_color = color;
    m_glyphSymbol.clear();
    m_glyph = QImage();
    m_emoji.clear();
    setProperty("symbol", QString());
    if (iconText.isEmpty()) {
        // a plain coloured square
    } else if (playlistCatalogue::hasNonASCIIScalar(iconText)) {
        m_emoji = iconText;
    } else {
        m_glyphTint = playlistCatalogue::glyphColorOn(color);
        const qreal ratio = devicePixelRatioF();
        m_glyphSymbol = iconText;
        m_glyph = Icons::symbol(iconText, glyphPointSize(), SymbolWeight::medium, m_glyphTint, ratio);
        // An unknown name yields a null image; the list symbol then takes its place, and
        // glyphSymbol reports that one.
        if (m_glyph.isNull()) {
            m_glyphSymbol = QStringLiteral("music.note.list");
            m_glyph = Icons::symbol(m_glyphSymbol, glyphPointSize(), SymbolWeight::medium, m_glyphTint, ratio);
        }
        setProperty("symbol", m_glyphSymbol);
    }
    update();
}

void PlaylistBadgeView::paintEmoji(QPainter& painter, const QRectF& square, const QString& text, double pixelSize,
                                   const QFont& base, const QColor& color)
{
    QFont font = base;
    // The base family stays second, for characters the emoji font lacks.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), base.family()});
    // QFont rejects pixel sizes of 0 or less, hence the minimum of 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, text);
}

void PlaylistBadgeView::setBorder(double width, const QColor& color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void PlaylistBadgeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, m_side, m_side), cornerRadius(), cornerRadius());
    painter.fillPath(square, m_color);
    if (!m_glyph.isNull()) {
        const QSizeF size = m_glyph.deviceIndependentSize();
        painter.drawImage(QPointF((m_side - size.width()) / 2, (m_side - size.height()) / 2), m_glyph);
    } else if (!m_emoji.isEmpty()) {
        paintEmoji(painter, QRectF(0, 0, m_side, m_side), m_emoji, emojiPixelSize(), font(),
                   palette().color(QPalette::WindowText));
    }
    if (m_borderWidth > 0) {
        // A pen straddles its path, so the path moves in by half the width: side 40 and width 2
        // give a rectangle from 1 to 39, whose stroke covers 0 to 2 at the left edge. The radius
        // shrinks equally to stay parallel to the edge.
        const double inset = m_borderWidth / 2;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(inset, inset, m_side - m_borderWidth, m_side - m_borderWidth),
                               cornerRadius() - inset, cornerRadius() - inset);
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
}

}  // namespace sondrel
