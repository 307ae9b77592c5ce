#pragma once

// The song list's table: one column of uniform 84-pixel rows painted by TrackRowDelegate. Return and
// keypad Enter, Space, Backspace and Delete run the owner's actions (a mapped key without an action
// is consumed); with Ctrl, Alt or Meta held they get the default handling. Drags and drops go to the
// song list's controller, which decides what is taken.

#include "platform/widgets/RowDragListView.h"
#include "views/library/TrackListViewController.h"

#include <QPointer>

#include <functional>

namespace sondrel {

class TrackListViewController;

class TrackTableView : public RowDragListView {
    Q_OBJECT
public:
    explicit TrackTableView(QWidget* parent = nullptr);

    std::function<void()> onSpace;
    std::function<void()> onReturn;
    std::function<void()> onDelete;

    void setController(TrackListViewController* controller) { m_controller = controller; }
    int dropRowAt(const QPoint& pos) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* dragData() const override;
    Qt::DropAction dropAction(const QDropEvent* event) const override;
    bool landDrop(const QDropEvent* event) override;

private:
    QPointer<TrackListViewController> m_controller;
};

}  // namespace sondrel
