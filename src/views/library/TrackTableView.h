#pragma once

// The song list's table: one column of uniform 84-pixel rows painted by TrackRowDelegate. Return and
// keypad Enter, Space, Backspace and Delete run the owner's actions (a mapped key without an action
// is consumed); with Ctrl, Alt or Meta held they get the default handling. Drags and drops go to the
// song list's controller, which decides what is taken.

#include <QListView>
#include <QPointer>

#include "views/library/TrackListViewController.h"

#include <functional>

namespace sondrel {

class TrackListViewController;

class TrackTableView : public QListView {
    Q_OBJECT
public:
    explicit TrackTableView(QWidget* parent = nullptr);

    std::function<void()> onSpace;
    std::function<void()> onReturn;
    std::function<void()> onDelete;

    void setController(TrackListViewController* controller) { m_controller = controller; }
    // The row a drop at `pos` lands above (the row count past the last row).
    int dropRowAt(const QPoint& pos) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool takesDrop(QDropEvent* event) const;

    QPointer<TrackListViewController> m_controller;
};

}  // namespace sondrel
