/*
 * Draws its text itself when eliding, cutting it to the current width at each paint, and leaves
 * wrapped or plain text to QLabel.
 */
#include "admin/widgets/LibraryAdminLabel.h"

#include <QPainter>

namespace sondrel {

LibraryAdminLabel::LibraryAdminLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // QLabel's automatic detection could otherwise render a title containing tags as rich text.
    setTextFormat(Qt::PlainText);
}

void LibraryAdminLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    // The full text's width hint must not hold the layout open, or the label would never get
    // narrow enough to elide.
    if (mode != Qt::ElideNone)
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    updateGeometry();
    update();
}

QString LibraryAdminLabel::shownText() const
{
    if (m_elide == Qt::ElideNone || wordWrap())
        return text();
    return fontMetrics().elidedText(text(), m_elide, contentsRect().width());
}

QSize LibraryAdminLabel::minimumSizeHint() const
{
    if (m_elide == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    // Three ellipses wide is the floor, so some text can remain visible.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

void LibraryAdminLabel::paintEvent(QPaintEvent* event)
{
    if (m_elide == Qt::ElideNone || wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

}  // namespace sondrel
