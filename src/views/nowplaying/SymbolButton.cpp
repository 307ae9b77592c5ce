/*
 * Stores a button face as the QAbstractButton's own icon, icon size and label, then paints that
 * icon without any frame.
 */
#include "views/nowplaying/SymbolButton.h"

#include "platform/widgets/Icons.h"

#include <QPainter>

namespace sondrel {

SymbolButton::SymbolButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void SymbolButton::setFace(const ButtonFace& face, SymbolWeight weight)
{
    m_tint = face.tint;
    setIconSize(QSize(int(face.size), int(face.size)));
    Icons::apply(this, face.symbol, face.size, weight, face.tint);
    // A face with no tooltip keeps the earlier label, so the accessible name isn't blanked.
    if (!face.tooltip.isEmpty())
        setLabel(face.tooltip);
}

void SymbolButton::setLabel(const QString& text)
{
    setToolTip(text);
    setAccessibleName(text);
}

// Leaves 2 px around the icon: a 20 px icon asks for 24 by 24.
QSize SymbolButton::sizeHint() const { return iconSize() + QSize(4, 4); }

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Disabled is tested first, so it wins over pressed.
    if (!isEnabled())
        painter.setOpacity(0.35);
    else if (isDown())
        painter.setOpacity(0.6);
    const QSize size = iconSize();
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    icon().paint(&painter, target, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

}  // namespace sondrel
