#pragma once

// Paints one 38-pixel row of the artist or album column: the selection's rounded background, the
// title (bold for the "all" row) and the song count right-aligned in monospaced digits.

#include <QStyledItemDelegate>

#include <functional>

namespace sondrel {

class ColumnRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 38;
    static constexpr int kSmallestTitleSize = 13;

    struct Row {
        QString title;
        qint64 count = 0;
        bool bold = false;
    };
    explicit ColumnRowDelegate(std::function<std::optional<Row>(int)> row, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<std::optional<Row>(int)> m_row;
};

}  // namespace sondrel
