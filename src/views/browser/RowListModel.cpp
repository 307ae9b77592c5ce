/*
 * Adapts rows held elsewhere to Qt's item views: each query calls the functions given at
 * construction, so no rows are cached here and their owner must call reset after changing them.
 */
#include "views/browser/RowListModel.h"

namespace sondrel {

RowListModel::RowListModel(std::function<int()> count, std::function<QString(int)> text, QObject* parent)
    : QAbstractListModel(parent), m_count(std::move(count)), m_text(std::move(text))
{
}

void RowListModel::reset()
{
    beginResetModel();
    endResetModel();
}

// Zero under a valid parent keeps the list flat.
int RowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count(); }

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count())
        return {};
    // The tool tip gives the whole name of a row that draws it cut.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return m_text(index.row());
    return {};
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the space outside the rows: it takes drops, while the rows
    // themselves do not.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (canDrag && canDrag(index.row()))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

}  // namespace sondrel
