#include "views/playlists/PlaylistBadgeView.h"

#include "playlists/PlaylistCatalogue.h"
#include "platform/widgets/Icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sondrel {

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
        if (m_glyph.isNull()) {
            m_glyphSymbol = QStringLiteral("music.note.list");
            m_glyph = Icons::symbol(m_glyphSymbol, glyphPointSize(), SymbolWeight::medium, m_glyphTint, ratio);
        }
        setProperty("symbol", m_glyphSymbol);
    }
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
        QFont font = this->font();
        font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
        font.setPixelSize(std::max(1, int(std::lround(emojiPixelSize()))));
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(0, 0, m_side, m_side), Qt::AlignCenter, m_emoji);
    }
}

}  // namespace sondrel
