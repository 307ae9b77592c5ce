#pragma once

// The rows of the track picker: the picker model's songs with their membership.

#include "playlists/TrackPickerModel.h"

#include <QAbstractListModel>

namespace sondrel {

class PickerTrackListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { memberRole = Qt::UserRole + 1, artistRole, trackIDRole };

    explicit PickerTrackListModel(TrackPickerModel& picker, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const Track* track(int row) const;

    void reloadAll();
    void reloadRow(int row);

private:
    TrackPickerModel& m_picker;
};

}  // namespace sondrel
