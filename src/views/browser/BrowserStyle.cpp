/*
 * Draws and places the parts that the browser views have in common, and finds and opens their row
 * menus. Nothing is kept between calls: colours and the alternate-row setting are read from the
 * shared ThemeManager each time, with fixed colours when there is none. The paint functions save
 * and restore the painter, so a delegate can call them one after another.
 */
#include "views/browser/BrowserStyle.h"

#include "platform/widgets/Icons.h"
#include "platform/widgets/MenuRealizer.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "shell/ViewHelpers.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>

namespace sondrel::browserStyle {

// Read anew on each call, so a widget that stores the colour in its palette has to ask again after
// a theme change.
QColor primaryText()
{
    if (const ThemeManager* store = ThemeManager::shared())
        return hexColor(store->currentTheme().primaryTextHex);
    return QColor(QStringLiteral("#33402C"));
}

QColor secondaryText()
{
    if (const ThemeManager* store = ThemeManager::shared())
        return hexColor(store->currentTheme().secondaryTextHex);
    return QColor(QStringLiteral("#5E6B52"));
}

// Replaces the alpha the colour already had instead of multiplying it; `color` is a copy, so the
// caller's colour stays as it was.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

void paintRowBackground(QPainter* painter, const QRect& bounds, bool alternate, bool selected)
{
    const ThemeManager* store = ThemeManager::shared();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(bounds).adjusted(8, 3, -8, -3), 18, 18);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (alternate && (!store || store->alternatingRows()))
        painter->fillPath(shape, store ? alternateRowColor(*store) : QColor(QStringLiteral("#E5E6DD")));
    // Painted second because the tint is translucent: on an alternate row both colours show.
    if (selected)
        painter->fillPath(shape, withAlpha(ShellStyle::accent(), 0.28));
    painter->restore();
}

void paintArtwork(QPainter* painter, const QRect& square, double radius, const QImage& image,
                  const QString& placeholderSymbol, double symbolSize, double tintAlpha)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(square), radius, radius);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip rounds the corners of image and placeholder alike; restore() at the end removes it.
    painter->setClipPath(shape);
    if (!image.isNull()) {
        const QSize scaled = image.size().scaled(square.size(), Qt::KeepAspectRatio);
        // QRect::center() rounds down, hence the + 1: a 40-pixel square at 0 has its centre at 19,
        // and 19 - 40 / 2 + 1 puts a 40-pixel image back at 0.
        const QRect target(square.center().x() - scaled.width() / 2 + 1, square.center().y() - scaled.height() / 2 + 1,
                           scaled.width(), scaled.height());
        painter->drawImage(target, image);
    } else {
        const QColor secondary = secondaryText();
        painter->fillRect(square, withAlpha(secondary, 0.12));
        // The symbol is rendered in device pixels for a sharp result but placed by its
        // device-independent size.
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QImage symbol =
            Icons::symbol(placeholderSymbol, symbolSize, SymbolWeight::regular, withAlpha(secondary, tintAlpha), ratio);
        if (!symbol.isNull()) {
            const QSizeF size = symbol.deviceIndependentSize();
            painter->drawImage(QRectF(square.center().x() + 1 - size.width() / 2,
                                      square.center().y() + 1 - size.height() / 2, size.width(), size.height()),
                               symbol);
        }
    }
    painter->restore();
}

void placeEmptyLabel(QLabel* label, const QWidget* host, int maxWidth, int margin)
{
    const int width = std::min(maxWidth, std::max(0, host->width() - margin));
    // The floor of 60 also covers a label without word wrap, for which heightForWidth() gives -1.
    const int height = std::max(60, label->heightForWidth(width));
    label->setGeometry((host->width() - width) / 2, (host->height() - height) / 2, width, height);
    label->raise();
}

int rowAt(const QAbstractItemView* view, const QPoint& pos)
{
    const QModelIndex index = view->indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

void popUpRowMenu(QAbstractItemView* view, const QPoint& pos, const QList<MenuSpec>& items,
                  std::function<void(const MenuSpec&)> handler)
{
    if (items.isEmpty())
        return;
    QMenu* menu = MenuRealizer::build(items, std::move(handler), view);
    // popup() returns at once, so the handler runs later, after this function has ended.
    menu->popup(view->viewport()->mapToGlobal(pos));
}

}  // namespace sondrel::browserStyle
