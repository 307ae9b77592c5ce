/*
 * Turns keys and drops on the queue list into calls on its handlers and its model. Return and
 * Delete keys go to the onReturn and onDelete callbacks, which the owner sets. Drags are checked
 * against this list as their source at enter, move and drop, and dropEvent() does the whole drop
 * itself, with dropRowAt() choosing the row.
 */
#include "views/nowplaying/QueueListView.h"

#include <QDragEnterEvent>
#include <QKeyEvent>

#include <algorithm>

namespace sondrel {

QueueListView::QueueListView(QWidget* parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDragDropOverwriteMode(false);
    // The view may then take one row's height for all of them, so the delegate must give every row
    // the same height.
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Makes a right click emit customContextMenuRequested, which the owner answers with its menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

QList<int> QueueListView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows << index.row();
    // The selection model gives indexes in no set order; callers take first() as the topmost
    // selected row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QueueListView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onReturn)
            onReturn();
        event->accept();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (onDelete)
            onDelete();
        event->accept();
        return;
    default: QListView::keyPressEvent(event);
    }
}

void QueueListView::dragEnterEvent(QDragEnterEvent* event)
{
    // The source is null for a drag from another application, so that is refused as well.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QListView::dragEnterEvent(event);
}

void QueueListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QListView::dragMoveEvent(event);
}

int QueueListView::dropRowAt(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    // Below the last row the answer is the row count, which means the end; without a model it is
    // 0.
    if (!index.isValid())
        return model() ? model()->rowCount() : 0;
    // For row 2 spanning y 80 to 119 the centre is 99: a drop at y 99 gives 2, one at y 100 gives
    // 3.
    return position.y() > visualRect(index).center().y() ? index.row() + 1 : index.row();
}

void QueueListView::dropEvent(QDropEvent* event)
{
    if (event->source() != this || !model()) {
        event->ignore();
        return;
    }
    // The row is passed explicitly with no parent, so the half of the row under the pointer
    // decides, not the model's own fallback for row -1.
    const bool moved =
        model()->dropMimeData(event->mimeData(), Qt::MoveAction, dropRowAt(event->position().toPoint()), 0, {});
    if (moved) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // The base dropEvent() is not called, so the end of the drag is done here: scrolling stops,
    // the dragging state is left and the drop indicator is painted away.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

}  // namespace sondrel
