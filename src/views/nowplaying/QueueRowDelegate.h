#pragma once

// Paints an up-next row: the 38-px cover (96-px thumbnail from the shared cache, or a placeholder),
// title over artist, and the duration at the right. Each paint reads the row's own track, so an
// image that arrives late only ever lands on the row of its own track.

#include <QStyledItemDelegate>

namespace sondrel {

class QueueController;

class QueueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kArtworkPixels = 96;

    QueueRowDelegate(QueueController* controller, QWidget* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QueueController* m_controller;
    QWidget* m_view;
};

}  // namespace sondrel
