/*
 * Shows one selectable symbol or colour as a small tile. updateTile turns the selection state and
 * the theme into a background, border, tint and ready-made glyph image, and paintEvent draws just
 * those. Nothing here tracks selection or theme, so a tile has no look until updateTile has run
 * and keeps an old one until it runs again.
 */
#include "views/playlists/PlaylistTileView.h"

#include "playlists/PlaylistCatalogue.h"
#include "library/Playlist.h"
#include "platform/widgets/Icons.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"
#include "views/editors/EditorStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace sondrel {

PlaylistTileView::PlaylistTileView(const Kind& kind, const QString& tooltip, double side, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_side(side)
{
    const int pixels = int(std::ceil(side));
    setFixedSize(pixels, pixels);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

double PlaylistTileView::cornerRadius() const { return m_kind.kind == KindCase::color ? m_side * 0.5 : 8; }

void PlaylistTileView::updateTile(bool selected, const QString& chosenColorHex)
{
    const QColor secondary = themeSecondaryTextColor(ThemeManager::shared());
    m_glyphSymbol.clear();
    m_glyph = QImage();
    double pointSize = 15;
    SymbolWeight weight = SymbolWeight::regular;
    if (m_kind.kind == KindCase::color) {
        // A colour tile keeps its own colour whether selected or not; the tick alone marks the
        // selection.
        m_background = hexColor(m_kind.text);
        m_border = editorStyle::withAlpha(secondary, 0.3);
        if (selected) {
            m_glyphSymbol = QStringLiteral("checkmark");
            m_glyphTint = isLightHexColor(m_kind.text) ? QColor(Qt::black) : QColor(Qt::white);
            pointSize = 13;
            weight = SymbolWeight::bold;
        }
    } else {
        // A selected symbol tile takes on the chosen playlist colour, with black or white on top
        // depending on how light it is.
        m_background = selected ? hexColor(chosenColorHex) : editorStyle::withAlpha(secondary, 0.14);
        // An invalid colour is what tells paintEvent to skip the outline.
        m_border = QColor();
        // The entry with empty text is shown as a "nosign" symbol, fainter than the others (0.5
        // against 0.9) while unselected.
        m_glyphSymbol = m_kind.text.isEmpty() ? QStringLiteral("nosign") : m_kind.text;
        if (selected)
            m_glyphTint = isLightHexColor(chosenColorHex) ? QColor(Qt::black) : QColor(Qt::white);
        else
            m_glyphTint = editorStyle::withAlpha(secondary, m_kind.text.isEmpty() ? 0.5 : 0.9);
    }
    if (!m_glyphSymbol.isEmpty()) {
        m_glyph = Icons::symbol(m_glyphSymbol, pointSize, weight, m_glyphTint, devicePixelRatioF());
        if (m_glyph.isNull())
            m_glyphSymbol.clear();  // no fallback in tiles
    }
    setProperty("symbol", m_glyphSymbol);
    update();
}

void PlaylistTileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in on each side, so the 1 px outline isn't cut off by the widget's edge. For a
    // circle of side 28 the box is 27 wide, and Qt limits the radius of 14 to 13.5.
    const QRectF bounds(0.5, 0.5, m_side - 1, m_side - 1);
    shape.addRoundedRect(bounds, cornerRadius(), cornerRadius());
    painter.fillPath(shape, m_background);
    if (m_border.isValid()) {
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(shape);
    }
    if (!m_glyph.isNull()) {
        const QSizeF size = m_glyph.deviceIndependentSize();
        painter.drawImage(QPointF((m_side - size.width()) / 2, (m_side - size.height()) / 2), m_glyph);
    }
}

void PlaylistTileView::mousePressEvent(QMouseEvent* event)
{
    // Acts on press, not on release. The test for onClick is needed because calling an empty
    // std::function throws.
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
    // Every button is accepted, so no press travels on to the parent widget.
    event->accept();
}

}  // namespace sondrel
