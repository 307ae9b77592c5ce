/*
 * Paints a theme as a miniature card and passes clicks and menu choices to its callbacks. The
 * theme is fixed at construction; only the selection changes later, and that repaints the border.
 * All positions in paintEvent are derived from the fixed widget size.
 */
#include "prefs/widgets/ThemeSwatchView.h"

#include "prefs/widgets/ThemeGalleryCellView.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace sondrel {

ThemeSwatchView::ThemeSwatchView(AppTheme theme, QWidget* parent) : QWidget(parent), m_theme(std::move(theme))
{
    setFixedSize(118, 64);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(m_theme.displayName());
    setToolTip(m_theme.displayName());
}

void ThemeSwatchView::setSelected(bool selected)
{
    // update() only schedules a repaint, so several changes in a row can end in a single one.
    m_selected = selected;
    update();
}

QColor ThemeSwatchView::accentColor() const
{
    if (m_theme.accentHex)
        return hexColor(*m_theme.accentHex);
    // The shared manager can be null, and the fixed colour below covers that case.
    if (const ThemeManager* store = ThemeManager::shared())
        return hexColor(store->customAccentHex());
    return hexColor(QStringLiteral("#4F46E5"));
}

void ThemeSwatchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Laid out from the bottom left as drawn: y runs upwards from the view's bottom edge.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The 2 pixel inset turns 118 by 64 into a card of 114 by 60 and leaves room for the border,
    // whose thickest pen reaches 1.5 pixels outside the path.
    QPainterPath card;
    card.addRoundedRect(r, 12, 12);
    painter.fillPath(card, hexColor(m_theme.backgroundHex));

    // With the card's bottom at 62, the bar spans y 38 to 54 and x 10 to 108.
    const QRectF bar(r.left() + 8, r.bottom() - 8 - 16, r.width() - 16, 16);
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 6, 6);
    painter.fillPath(barPath, hexColor(m_theme.surfaceHex));
    QPainterPath dot;
    // The dot spans y 42 to 50, which centres it in the bar at 46.
    dot.addEllipse(QRectF(bar.left() + 5, bar.bottom() - 4 - 8, 8, 8));
    painter.fillPath(dot, accentColor());

    QFont font = this->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(hexColor(m_theme.primaryTextHex));
    // The name takes y 14 to 30, clear of the bar, and is shortened with an ellipsis beyond 94
    // pixels.
    const QRectF nameRect(r.left() + 10, r.top() + 28 - 16, r.width() - 20, 16);
    const QString name = QFontMetrics(font).elidedText(m_theme.displayName(), Qt::ElideRight, int(nameRect.width()));
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);

    if (m_selected) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    } else {
        QColor border = hexColor(m_theme.secondaryTextHex);
        // An unselected card gets a thin line at 35 percent opacity, against the solid 3 pixel
        // highlight of a selected one.
        border.setAlphaF(0.35f);
        painter.setPen(QPen(border, 1));
    }
    // Only the outline is drawn over the finished content; a brush would paint over it.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card);
}

void ThemeSwatchView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

void ThemeSwatchView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // The builder returns null when both callbacks are empty. Otherwise the menu deletes itself on
    // closing.
    if (QMenu* menu = themeContextMenu(onEdit, onDelete, this)) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
}

}  // namespace sondrel
