#pragma once

// What the playlist browser, the columns and the grouped views share: the themed text colours, the
// rounded row background of the song list's rows, an artwork square with its placeholder, the
// centred empty text and the row menu.

#include "platform/MenuSpec.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractItemView;
class QLabel;
class QPainter;
class QPoint;
class QWidget;

namespace sondrel::browserStyle {

QColor primaryText();    // "#33402C" without a settings store
QColor secondaryText();  // "#5E6B52" without a settings store
QColor withAlpha(QColor color, double alpha);

// The row shape (inset 8 × 3, radius 18): the alternate row colour on odd rows when the settings ask
// for it, then the selection tint.
void paintRowBackground(QPainter* painter, const QRect& bounds, bool alternate, bool selected);

// A rounded square with the image scaled to fill it, or the placeholder: the symbol tinted secondary
// at `tintAlpha` on secondary at 0.12.
void paintArtwork(QPainter* painter, const QRect& square, double radius, const QImage& image,
                  const QString& placeholderSymbol, double symbolSize, double tintAlpha);

// The empty text centred in `host`, at most `maxWidth` wide and `margin` narrower than the host.
void placeEmptyLabel(QLabel* label, const QWidget* host, int maxWidth, int margin);

// Pops the row menu up at `pos` in the view's viewport; nothing for no items.
void popUpRowMenu(QAbstractItemView* view, const QPoint& pos, const QList<MenuSpec>& items,
                  std::function<void(const MenuSpec&)> handler);

// The row at `pos` in the view's viewport; -1 beside the rows.
int rowAt(const QAbstractItemView* view, const QPoint& pos);

// Pops up the controller's menu for the row at `pos` (row -1 beside the rows); a chosen item goes to
// the controller's runCommand while the controller lives.
template <class Controller>
void popUpRowMenu(QAbstractItemView* view, const QPoint& pos, Controller* controller,
                  QList<MenuSpec> (Controller::*rowMenu)(int) const)
{
    QPointer<Controller> weak(controller);
    popUpRowMenu(view, pos, (controller->*rowMenu)(rowAt(view, pos)), [weak](const MenuSpec& item) {
        if (weak)
            weak->runCommand(item);
    });
}

}  // namespace sondrel::browserStyle
