#pragma once

// The up-next list: Return and Enter play, Backspace and Delete remove (all four consumed even
// without a handler), drops accepted only from this very list.

#include <QListView>

#include <functional>

namespace sondrel {

class QueueListView : public QListView {
    Q_OBJECT
public:
    explicit QueueListView(QWidget* parent = nullptr);

    std::function<void()> onReturn;
    std::function<void()> onDelete;

    QList<int> selectedRows() const;
    // The row a drop at this point lands above: the row under it, the next one in its lower half,
    // the count below the last row.
    int dropRowAt(const QPoint& position) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace sondrel
