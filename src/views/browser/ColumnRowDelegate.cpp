/*
 * Draws a title and a count for rows fetched through a callback at each paint, so the delegate
 * holds no row data that could go stale. The count is measured first and keeps its full width; the
 * title gets the rest and is shrunk, wrapped or cut to fit.
 */
#include "views/browser/ColumnRowDelegate.h"

#include "shell/ShellStyle.h"
#include "shell/ViewHelpers.h"
#include "views/browser/BrowserStyle.h"

#include <QFontDatabase>
#include <QPainter>

namespace sondrel {

ColumnRowDelegate::ColumnRowDelegate(std::function<std::optional<Row>(int)> row, QObject* parent)
    : QStyledItemDelegate(parent), m_row(std::move(row))
{
}

QSize ColumnRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void ColumnRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // No value means there is no such row, and nothing is drawn, not even a background.
    const std::optional<Row> row = m_row(index.row());
    if (!row)
        return;
    const QRect bounds = option.rect;
    browserStyle::paintRowBackground(painter, bounds, false, option.state.testFlag(QStyle::State_Selected));

    QFont countFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    countFont.setPixelSize(12);
    const QString count = QString::number(row->count);
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    // The extra pixel makes the rectangle end exactly at bounds.right() - 16. In a row from 0 to
    // 209 with a count 24 wide, it runs from 169 to 193, and the title gets 169 - 8 - 16 = 145.
    const QRect countRect(bounds.right() - 16 - countWidth, bounds.top(), countWidth + 1, bounds.height());
    const int titleLeft = bounds.left() + 16;
    const int titleWidth = std::max(0, countRect.left() - 8 - titleLeft);
    // A title a little too long is set smaller; still too long, it takes two lines when they fit the row (the
    // "Todos los …" rows of narrow lists), and only then is cut.
    const QFont titleFont = fittedFont(ShellStyle::font(row->bold, 15), row->title, titleWidth, kSmallestTitleSize);
    const QFontMetrics titleMetrics(titleFont);
    const QRect titleRect(titleLeft, bounds.top(), titleWidth, bounds.height());
    int titleFlags = Qt::AlignLeft | Qt::AlignVCenter;
    QString shownTitle = row->title;
    // Eliding returns the text unchanged when it fits, so a difference means it is too wide for
    // one line.
    if (titleMetrics.elidedText(row->title, Qt::ElideRight, titleWidth) != row->title) {
        const QRect wrapped = titleMetrics.boundingRect(titleRect, titleFlags | Qt::TextWordWrap, row->title);
        // The width is checked too because wrapping breaks between words: a single word wider than
        // the column would still stick out.
        if (wrapped.height() <= titleRect.height() && wrapped.width() <= titleWidth)
            titleFlags |= Qt::TextWordWrap;
        else
            shownTitle = titleMetrics.elidedText(row->title, Qt::ElideRight, titleWidth);
    }

    painter->save();
    painter->setFont(countFont);
    painter->setPen(browserStyle::secondaryText());
    painter->drawText(countRect, Qt::AlignRight | Qt::AlignVCenter, count);
    painter->setFont(titleFont);
    painter->setPen(browserStyle::primaryText());
    painter->drawText(titleRect, titleFlags, shownTitle);
    painter->restore();
}

}  // namespace sondrel
