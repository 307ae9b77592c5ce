/*
 * Paints a playlist's look on a rounded square and passes left presses on to onClick. configure
 * sorts the symbol into an image or an emoji and renders the image once; paintEvent just draws
 * what was stored, or the bare square when there is neither. A changed look therefore needs
 * another configure call.
 */
#include "views/editors/SmartIconBadgeView.h"

#include "library/Playlist.h"
#include "platform/widgets/Icons.h"
#include "playlists/PlaylistCatalogue.h"
#include "settings/ThemeColors.h"
#include "views/playlists/PlaylistBadgeView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sondrel {

SmartIconBadgeView::SmartIconBadgeView(double side, QWidget* parent) : QWidget(parent), m_side(side)
{
    // Rounded up so that a fractional side is not cut: 36.5 gives a 37-pixel widget, while
    // painting uses the exact side.
    const int pixels = int(std::ceil(side));
    setFixedSize(pixels, pixels);
    setCursor(Qt::PointingHandCursor);
}

void SmartIconBadgeView::configure(const QString& symbol, const QString& colorHex)
{
    m_color = hexColor(colorHex);
    // Clears the previous look first, so that at most one of image and emoji is set afterwards.
    // The tint is not reset, and with an emoji it keeps its last value.
    m_glyph = QImage();
    m_glyphSymbol.clear();
    m_emoji.clear();
    if (!symbol.isEmpty() && playlistCatalogue::hasNonASCIIScalar(symbol)) {
        m_emoji = symbol;
    } else {
        m_glyphTint = isLightHexColor(colorHex) ? QColor(Qt::black) : QColor(Qt::white);
        if (!symbol.isEmpty())
            m_glyph = Icons::symbol(symbol, m_side * 0.45, SymbolWeight::medium, m_glyphTint, devicePixelRatioF());
        // The name is recorded once an image exists, so an empty name tells that no symbol is
        // drawn.
        if (!m_glyph.isNull())
            m_glyphSymbol = symbol;
    }
    setProperty("symbol", m_glyphSymbol);
    update();
}

void SmartIconBadgeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, m_side, m_side), m_side * 0.28, m_side * 0.28);
    painter.fillPath(square, m_color);
    if (!m_glyph.isNull()) {
        // The size in logical units, not image pixels: at a ratio of 2, an image 46 pixels wide
        // counts as 23 and starts at (52 - 23) / 2 = 14.5 on a 52 badge.
        const QSizeF size = m_glyph.deviceIndependentSize();
        painter.drawImage(QPointF((m_side - size.width()) / 2, (m_side - size.height()) / 2), m_glyph);
    } else if (!m_emoji.isEmpty()) {
        PlaylistBadgeView::paintEmoji(painter, QRectF(0, 0, m_side, m_side), m_emoji, m_side * 0.5, font(),
                                      palette().color(QPalette::WindowText));
    }
}

void SmartIconBadgeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
    // Other buttons are accepted too, so their presses do not travel on to the parent widget.
    event->accept();
}

}  // namespace sondrel
