#include "views/library/TrackTableView.h"

#include "platform/widgets/TransparentScroll.h"
#include "views/library/TrackListViewController.h"
#include "views/library/TrackRowDelegate.h"

#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace sondrel {

TrackTableView::TrackTableView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAccessibleName(tr("Canciones"));
    clearBackground(this);
}

void TrackTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QListView::keyPressEvent(event);
        return;
    }
    std::function<void()>* action = nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        action = &onReturn;
        break;
    case Qt::Key_Space:
        action = &onSpace;
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        action = &onDelete;
        break;
    default:
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    if (*action)
        (*action)();
}

void TrackTableView::startDrag(Qt::DropActions)
{
    if (!m_controller)
        return;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    QMimeData* data = m_controller->mimeDataForRows(rows);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

int TrackTableView::dropRowAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return model() ? model()->rowCount() : 0;
    const QRect rect = visualRect(index);
    return pos.y() > rect.center().y() ? index.row() + 1 : index.row();
}

bool TrackTableView::takesDrop(QDropEvent* event) const
{
    if (!m_controller)
        return false;
    int row = dropRowAt(event->position().toPoint());
    const bool fromHere = event->source() == this;
    const auto kind = m_controller->validateDrop(event->mimeData(), fromHere, row);
    if (kind == TrackListViewController::DropKind::none)
        return false;
    event->setDropAction(kind == TrackListViewController::DropKind::move ? Qt::MoveAction : Qt::CopyAction);
    return true;
}

void TrackTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrop(event))
        event->accept();
    else
        event->ignore();
}

void TrackTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (takesDrop(event))
        event->accept();
    else
        event->ignore();
}

void TrackTableView::dropEvent(QDropEvent* event)
{
    if (!m_controller || !takesDrop(event)) {
        event->ignore();
        return;
    }
    const bool fromHere = event->source() == this;
    if (m_controller->acceptDrop(event->mimeData(), fromHere, dropRowAt(event->position().toPoint())))
        event->accept();
    else
        event->ignore();
}

}  // namespace sondrel
