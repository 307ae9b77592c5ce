/*
 * Routes the song list's keys to the owner's callbacks and its drags and drops to the controller.
 * While a drag hovers, dropAction asks the controller's validateDrop; on release, landDrop calls
 * acceptDrop. Both take their position from dropRowAt, so they start from the same insertion row.
 * Without a controller there is no drag data and drops are refused.
 */
#include "views/library/TrackTableView.h"

#include "platform/widgets/TransparentScroll.h"
#include "views/library/TrackListViewController.h"
#include "views/library/TrackRowDelegate.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace sondrel {

TrackTableView::TrackTableView(QWidget* parent) : RowDragListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(tr("Canciones"));
    clearBackground(this);
}

void TrackTableView::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are not in this mask, so keypad Enter still reaches the switch.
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

QMimeData* TrackTableView::dragData() const
{
    if (!m_controller)
        return nullptr;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    return m_controller->mimeDataForRows(rows);
}

int TrackTableView::dropRowAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    // Below the last row a drop appends; with no rows or no model that position is 0.
    if (!index.isValid())
        return model() ? model()->rowCount() : 0;
    const QRect rect = visualRect(index);
    // The result is an insertion position, not a row. If row 2 spans y 168 to 251, its centre is
    // 209: y 209 inserts before it (2) and y 210 after it (3).
    return pos.y() > rect.center().y() ? index.row() + 1 : index.row();
}

Qt::DropAction TrackTableView::dropAction(const QDropEvent* event) const
{
    if (!m_controller)
        return Qt::IgnoreAction;
    int row = dropRowAt(event->position().toPoint());
    switch (m_controller->validateDrop(event->mimeData(), event->source() == this, row)) {
    case TrackListViewController::DropKind::none: return Qt::IgnoreAction;
    case TrackListViewController::DropKind::move: return Qt::MoveAction;
    case TrackListViewController::DropKind::copy: break;
    }
    return Qt::CopyAction;
}

bool TrackTableView::landDrop(const QDropEvent* event)
{
    return m_controller
        && m_controller->acceptDrop(event->mimeData(), event->source() == this, dropRowAt(event->position().toPoint()));
}

}  // namespace sondrel
