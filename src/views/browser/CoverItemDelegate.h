#pragma once

// Paints one cover of the grid: the square artwork (or the note placeholder) with the title 8 pixels
// below and the subtitle under it. Every item has the size the grid's width gives.

#include <QSize>
#include <QStyledItemDelegate>

namespace sondrel {

class ThumbnailRequests;
class LibraryGroupsViewController;

class CoverItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CoverItemDelegate(const LibraryGroupsViewController* controller, ThumbnailRequests* thumbnails,
                      QObject* parent = nullptr);

    void setItemSize(const QSize& size) { m_itemSize = size; }
    QSize itemSize() const { return m_itemSize; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const LibraryGroupsViewController* m_controller;
    ThumbnailRequests* m_thumbnails;
    QSize m_itemSize{204, 256};
};

}  // namespace sondrel
