#pragma once

// A one-column list model over rows that a controller keeps: the row count and each row's
// accessible text come from functions; delegates read the rows from the controller itself.

#include <QAbstractListModel>

#include <functional>

namespace sondrel {

class RowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit RowListModel(std::function<int()> count, std::function<QString(int)> text, QObject* parent = nullptr);

    // Rows that can be dragged (none when unset).
    std::function<bool(int)> canDrag;

    // The controller's rows changed.
    void reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::function<int()> m_count;
    std::function<QString(int)> m_text;
};

}  // namespace sondrel
