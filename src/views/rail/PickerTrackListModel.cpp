/*
 * Feeds the picker's list view straight from the picker model, keeping no copy of songs or
 * membership, so whoever changes the picker must then call one of the reload methods for the view
 * to notice.
 */
#include "views/rail/PickerTrackListModel.h"

#include "shell/ViewHelpers.h"

#include <QCoreApplication>

namespace sondrel {

PickerTrackListModel::PickerTrackListModel(TrackPickerModel& picker, QObject* parent)
    : QAbstractListModel(parent), m_picker(picker)
{
}

int PickerTrackListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: Qt may ask for the children of a valid parent too, and zero tells it that
    // songs have none.
    return parent.isValid() ? 0 : int(m_picker.tracks().size());
}

const Track* PickerTrackListModel::track(int row) const
{
    return row >= 0 && row < m_picker.tracks().size() ? &m_picker.tracks()[row] : nullptr;
}

QVariant PickerTrackListModel::data(const QModelIndex& index, int role) const
{
    // A null track covers an invalid index, whose row is -1, and a row past the end of the current
    // tracks.
    const Track* t = track(index.row());
    if (!t)
        return {};
    const bool member = m_picker.isMember(t->id);
    switch (role) {
    case Qt::DisplayRole: return displayTitle(*t);
    case artistRole: return t->artist;
    case memberRole: return member;
    case trackIDRole: return t->id;
    case Qt::AccessibleTextRole: return displayTitle(*t) + QStringLiteral(", ") + t->artist;
    case Qt::AccessibleDescriptionRole:
        return member ? QCoreApplication::translate("TrackPicker", "En la lista")
                      : QCoreApplication::translate("TrackPicker", "No está en la lista");
    default: return {};
    }
}

void PickerTrackListModel::reloadAll()
{
    beginResetModel();
    endResetModel();
}

void PickerTrackListModel::reloadRow(int row)
{
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
}

}  // namespace sondrel
