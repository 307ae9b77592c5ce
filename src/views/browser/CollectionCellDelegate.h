#pragma once

// Paints one 72-pixel row of the playlist browser: the alternate row background, the list's
// 48-pixel badge, its name and count line stacked, and the chevron at the trailing edge.

#include <QStyledItemDelegate>

namespace sondrel {

class CollectionBrowserViewController;
class PlaylistBadgeView;

class CollectionCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;

    explicit CollectionCellDelegate(const CollectionBrowserViewController* controller, QObject* parent = nullptr);
    ~CollectionCellDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const CollectionBrowserViewController* m_controller;
    PlaylistBadgeView* m_badge;  // drawn into each row, never shown
};

}  // namespace sondrel
