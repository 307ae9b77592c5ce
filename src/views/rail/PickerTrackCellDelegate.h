#pragma once

// Paints one row of the track picker: the alternate-row background on odd rows, the artwork
// thumbnail (or the note placeholder), title and artist, and the membership mark.

#include <QStyledItemDelegate>

namespace sondrel {

class ThumbnailRequests;

class PickerTrackCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kThumbnailPixels = 160;

    explicit PickerTrackCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Whether row `row` draws the alternate background.
    static bool isAlternate(int row);

Q_SIGNALS:
    void thumbnailReady();

private:
    ThumbnailRequests* m_thumbnails;
};

}  // namespace sondrel
