/*
 * Fills its rectangle with a rounded shape in its role's colour, and accepts mouse presses so that
 * Qt does not pass them on to the parent widget.
 */
#include "admin/widgets/LibraryAdminCard.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace sondrel {

LibraryAdminCard::LibraryAdminCard(QWidget* parent) : ThemedView(Role::surface, parent) {}

void LibraryAdminCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, colorFor(role()));
}

void LibraryAdminCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace sondrel
