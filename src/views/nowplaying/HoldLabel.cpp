/*
 * Draws its text and turns a long left press into held(): the press starts a single-shot timer and
 * a release stops it, so the signal comes only if the timer runs out first. Font and cut text are
 * worked out anew from the current width at each paint.
 */
#include "views/nowplaying/HoldLabel.h"

#include "shell/ViewHelpers.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace sondrel {

HoldLabel::HoldLabel(QWidget* parent) : QWidget(parent)
{
    m_hold.setSingleShot(true);
    m_hold.setInterval(kHoldMs);
    connect(&m_hold, &QTimer::timeout, this, &HoldLabel::held);
}

void HoldLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

void HoldLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void HoldLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void HoldLabel::setSmallestPixelSize(int size)
{
    m_smallestPixelSize = size;
    update();
}

QFont HoldLabel::shownFont() const
{
    return m_smallestPixelSize > 0 ? fittedFont(font(), m_text, width(), m_smallestPixelSize) : font();
}

QString HoldLabel::elidedText() const
{
    // Measured with the font paintEvent draws with; measuring with font() could cut text that fits
    // once shrunk.
    return QFontMetrics(shownFont()).elidedText(m_text, Qt::ElideRight, width());
}

void HoldLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(shownFont());
    painter.drawText(rect(), int(m_alignment), elidedText());
}

void HoldLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_hold.start();
    // Accepting the press keeps it from the parent and makes the release arrive here.
    event->accept();
}

void HoldLabel::mouseReleaseEvent(QMouseEvent* event)
{
    m_hold.stop();
    event->accept();
}

}  // namespace sondrel
