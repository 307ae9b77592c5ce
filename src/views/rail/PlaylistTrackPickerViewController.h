#pragma once

// The sheet "Agregar canciones": a search narrows the library's songs and a click on a song adds it
// to the playlist or takes it out, stored at once. The counter and the marks follow the stored playlist.

#include "playlists/TrackPickerModel.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListView;

namespace sondrel {

class PickerTrackListModel;

class PlaylistTrackPickerViewController : public QDialog {
    Q_OBJECT
public:
    explicit PlaylistTrackPickerViewController(const QUuid& playlistID, QWidget* parent = nullptr);

    // Opens the picker as a sheet of `presenter` unless it already shows one. The sheet deletes itself once
    // closed. Returns it, or null when nothing was opened.
    static PlaylistTrackPickerViewController* present(const QUuid& playlistID, QWidget* presenter);

    const TrackPickerModel& picker() const { return m_picker; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* countLabel() const { return m_countLabel; }
    QListView* tableView() const { return m_tableView; }
    PickerTrackListModel* rows() const { return m_rows; }

    void searchChanged();
    void rowClicked(int row);
    void doneTapped();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildView();
    void refreshMembers();
    void restyle();

    TrackPickerModel m_picker;
    PickerTrackListModel* m_rows = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    QListView* m_tableView = nullptr;
};

}  // namespace sondrel
