/*
 * Passes the window's resize, move and hide events on to optional callbacks, each called after
 * Qt's own handling of the event and skipped when it is not set.
 */
#include "app/MainWindow.h"

namespace sondrel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main-window"));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (onResized)
        onResized();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (onMoved)
        onMoved();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (onHidden)
        onHidden();
}

}  // namespace sondrel
