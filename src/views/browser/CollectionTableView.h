#pragma once

// The playlist browser's table: drags of plain playlists start here and drops are offered to the
// browser's controller, which takes only its own table's drags and lands a drop above the row under
// the pointer.

#include <QListView>
#include <QPointer>

namespace sondrel {

class CollectionBrowserViewController;

class CollectionTableView : public QListView {
    Q_OBJECT
public:
    CollectionTableView(CollectionBrowserViewController* controller, QWidget* parent = nullptr);

    // The row a drop at `pos` lands above (the row count past the last row).
    int dropRowAt(const QPoint& pos) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool takesDrop(QDropEvent* event) const;

    QPointer<CollectionBrowserViewController> m_controller;
};

}  // namespace sondrel
