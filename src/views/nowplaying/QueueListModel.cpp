/*
 * Serves the queue controller's upcoming() tracks as a flat list and keeps no copy of them, so
 * reset() must run whenever that list changes or the view goes on showing old rows. A drag leaves
 * as row numbers packed by the controller's mimeData(). A drop comes back through dropMimeData(),
 * which settles the destination row and leaves the reordering to the controller's drop().
 */
#include "views/nowplaying/QueueListModel.h"

#include "shell/QueueController.h"
#include "shell/ViewHelpers.h"

#include <QMimeData>

#include <algorithm>

namespace sondrel {

QueueListModel::QueueListModel(QueueController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller)
{
}

void QueueListModel::reset()
{
    beginResetModel();
    endResetModel();
}

int QueueListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no rows under a row, so a valid parent answers 0.
    return parent.isValid() ? 0 : int(m_controller->upcoming().size());
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const
{
    // An index past the end of the controller's list gives an empty value instead of reading
    // outside it.
    if (!index.isValid() || index.row() >= m_controller->upcoming().size())
        return {};
    const Track& track = m_controller->upcoming()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return displayTitle(track);
    default: return {};
    }
}

Qt::ItemFlags QueueListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the empty space of the list; it must accept drops for a drop at
    // the end to be offered.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList QueueListModel::mimeTypes() const { return {QueueController::rowMimeType}; }

QMimeData* QueueListModel::mimeData(const QModelIndexList& indexes) const
{
    // Each row goes in once and in ascending order, whatever order the rows were selected in.
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows << index.row();
    std::sort(rows.begin(), rows.end());
    return m_controller->mimeData(rows);
}

bool QueueListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    return data && data->hasFormat(QueueController::rowMimeType);
}

bool QueueListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent)
{
    if (action != Qt::MoveAction)
        return false;
    int destination = row;
    // Qt passes row -1 for a drop on an item or on empty space. Onto row 3 the destination is 3;
    // on empty space under 10 rows it is 10.
    if (destination < 0)
        destination = parent.isValid() ? parent.row() : rowCount();
    return m_controller->drop(data, destination);
}

}  // namespace sondrel
