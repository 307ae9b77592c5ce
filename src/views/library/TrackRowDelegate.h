#pragma once

// Paints one song row: the rounded row background (alternate rows, the player's track, the
// selection) and the cell (artwork, title, artist, stars, duration) in one pass, so the current-track
// look of background and text always agree. Rows are 84 pixels high.

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace sondrel {

class ThumbnailRequests;

class TrackRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 84;
    static constexpr int kThumbnailPixels = 160;

    explicit TrackRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The five star characters for a rating ("" when unrated).
    static QString starsText(std::optional<qint64> rating);
    // Where artwork of `image` size is drawn in the 64-pixel `frame`: scaled to fit, centred, never cut.
    static QRect artworkTarget(QSize image, const QRect& frame);
    // The duration's font: 13 pixels, digits of one width.
    static QFont durationFont();

Q_SIGNALS:
    // A thumbnail arrived: the rows repaint.
    void thumbnailReady();

private:
    ThumbnailRequests* m_thumbnails;
};

}  // namespace sondrel
