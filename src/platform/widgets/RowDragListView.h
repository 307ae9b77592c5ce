#pragma once

// A list whose rows are dragged out as one piece of data, always as a move, and which takes drops
// between its rows. The subclass says what a drag carries, which drops it takes with which action,
// and what a taken drop does.

#include <QListView>

class QMimeData;

namespace sondrel {

class RowDragListView : public QListView {
    Q_OBJECT
public:
    explicit RowDragListView(QWidget* parent = nullptr);

    // The row a drop at `pos` lands above (the row count past the last row).
    virtual int dropRowAt(const QPoint& pos) const = 0;

protected:
    // The data of a drag of the current rows; none starts no drag.
    virtual QMimeData* dragData() const = 0;
    // The action the drop would take; Qt::IgnoreAction refuses it.
    virtual Qt::DropAction dropAction(const QDropEvent* event) const = 0;
    // Lands a drop that dropAction() took; false when it could not.
    virtual bool landDrop(const QDropEvent* event) = 0;

    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Sets the event's action when the drop is taken.
    bool takesDrop(QDropEvent* event) const;
};

}  // namespace sondrel
