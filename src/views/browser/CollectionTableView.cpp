#include "views/browser/CollectionTableView.h"

#include "views/browser/CollectionBrowserViewController.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

namespace sondrel {

CollectionTableView::CollectionTableView(CollectionBrowserViewController* controller, QWidget* parent)
    : QListView(parent), m_controller(controller)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

int CollectionTableView::dropRowAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : model()->rowCount();
}

void CollectionTableView::startDrag(Qt::DropActions)
{
    const QModelIndex index = currentIndex();
    if (!m_controller || !index.isValid())
        return;
    QMimeData* data = m_controller->mimeDataForRow(index.row());
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

bool CollectionTableView::takesDrop(QDropEvent* event) const
{
    if (!m_controller)
        return false;
    int row = dropRowAt(event->position().toPoint());
    return m_controller->validateDrop(event->mimeData(), event->source() == this, row);
}

void CollectionTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CollectionTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (takesDrop(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CollectionTableView::dropEvent(QDropEvent* event)
{
    int row = dropRowAt(event->position().toPoint());
    const bool fromHere = event->source() == this;
    if (m_controller && m_controller->validateDrop(event->mimeData(), fromHere, row)
        && m_controller->acceptDrop(event->mimeData(), fromHere, row)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace sondrel
