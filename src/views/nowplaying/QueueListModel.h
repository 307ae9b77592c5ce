#pragma once

// The up-next list's rows over the queue controller's snapshot; drags carry the controller's
// payload and drops go to the controller.

#include <QAbstractListModel>

namespace sondrel {

class QueueController;

class QueueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QueueListModel(QueueController* controller, QObject* parent = nullptr);

    // Rebuilds the rows from the controller's snapshot.
    void reset();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // A drop onto a row lands above it; a drop on empty space at the end.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    QueueController* m_controller;
};

}  // namespace sondrel
