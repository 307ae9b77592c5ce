/*
 * Leaves what a drag carries and what a drop does to the subclass: enter and move ask takesDrop()
 * for an action, and a drop asks again before landDrop() runs.
 */
#include "platform/widgets/RowDragListView.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace sondrel {

RowDragListView::RowDragListView(QWidget* parent) : QListView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void RowDragListView::startDrag(Qt::DropActions)
{
    QMimeData* data = dragData();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The result is ignored: unlike QListView's own startDrag(), this removes no rows after a
    // move.
    drag->exec(Qt::MoveAction);
}

bool RowDragListView::takesDrop(QDropEvent* event) const
{
    const Qt::DropAction action = dropAction(event);
    if (action == Qt::IgnoreAction)
        return false;
    event->setDropAction(action);
    return true;
}

void RowDragListView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void RowDragListView::dragMoveEvent(QDragMoveEvent* event)
{
    // accept() keeps the action takesDrop() set, where acceptProposedAction() would replace it.
    if (takesDrop(event))
        event->accept();
    else
        event->ignore();
}

void RowDragListView::dropEvent(QDropEvent* event)
{
    if (takesDrop(event) && landDrop(event))
        event->accept();
    else
        event->ignore();
}

}  // namespace sondrel
