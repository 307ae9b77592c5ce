#pragma once

// The playlist browser's table: drags of plain playlists start here and drops are offered to the
// browser's controller, which takes only its own table's drags and lands a drop above the row under
// the pointer.

#include "platform/widgets/RowDragListView.h"

#include <QPointer>

namespace sondrel {

class CollectionBrowserViewController;

class CollectionTableView : public RowDragListView {
    Q_OBJECT
public:
    CollectionTableView(CollectionBrowserViewController* controller, QWidget* parent = nullptr);

    int dropRowAt(const QPoint& pos) const override;

protected:
    QMimeData* dragData() const override;
    Qt::DropAction dropAction(const QDropEvent* event) const override;
    bool landDrop(const QDropEvent* event) override;

private:
    QPointer<CollectionBrowserViewController> m_controller;
};

}  // namespace sondrel
