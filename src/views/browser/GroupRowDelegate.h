#pragma once

// Paints one group row, 76 pixels high: the row background, the 56-pixel artwork (or the kind's
// placeholder), the title and subtitle stacked, and the chevron at the trailing edge.

#include <QStyledItemDelegate>

namespace sondrel {

class ThumbnailRequests;
class LibraryGroupsViewController;

class GroupRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;

    GroupRowDelegate(const LibraryGroupsViewController* controller, ThumbnailRequests* thumbnails,
                     QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const LibraryGroupsViewController* m_controller;
    ThumbnailRequests* m_thumbnails;
};

}  // namespace sondrel
