/*
 * Connects the table's drag and drop to the controller. The hover answer and the landing both work
 * out the row from the event's position and ask validateDrop; only a drop that passes reaches
 * acceptDrop. The controller is held by a QPointer, so once it is gone no drag starts and drops
 * are refused.
 */
#include "views/browser/CollectionTableView.h"

#include "views/browser/CollectionBrowserViewController.h"

#include <QDropEvent>

namespace sondrel {

CollectionTableView::CollectionTableView(CollectionBrowserViewController* controller, QWidget* parent)
    : RowDragListView(parent), m_controller(controller)
{
}

// Below the last row there is no index, and the row count stands for the end: with 5 rows such a
// drop gives 5.
int CollectionTableView::dropRowAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : model()->rowCount();
}

QMimeData* CollectionTableView::dragData() const
{
    const QModelIndex index = currentIndex();
    if (!m_controller || !index.isValid())
        return nullptr;
    return m_controller->mimeDataForRow(index.row());
}

// The drags this table takes are its own, which offer a move alone.
Qt::DropAction CollectionTableView::dropAction(const QDropEvent* event) const
{
    if (!m_controller)
        return Qt::IgnoreAction;
    int row = dropRowAt(event->position().toPoint());
    return m_controller->validateDrop(event->mimeData(), event->source() == this, row) ? Qt::MoveAction
                                                                                        : Qt::IgnoreAction;
}

bool CollectionTableView::landDrop(const QDropEvent* event)
{
    int row = dropRowAt(event->position().toPoint());
    const bool fromHere = event->source() == this;
    return m_controller && m_controller->validateDrop(event->mimeData(), fromHere, row)
        && m_controller->acceptDrop(event->mimeData(), fromHere, row);
}

}  // namespace sondrel
