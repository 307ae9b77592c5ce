/*
 * Draws a selectable button from two labels over a rounded pill and reports presses through
 * onClick. Selecting does not happen here on a click: the owner decides and calls setSelected(),
 * which reruns refresh(). That method derives colours, icon and font from the selection state and
 * the current theme, so the owner must also call it after a theme change.
 */
#include "app/RailButton.h"

#include "platform/widgets/Icons.h"
#include "settings/ThemeColors.h"
#include "shell/ShellStyle.h"
#include "shell/ViewHelpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sondrel {

namespace {
constexpr int kWidth = 80;
constexpr int kHeight = 74;
constexpr int kSideMargin = 4;
constexpr int kSmallestTitleSize = 9;

// The accent at 16% opacity, shared by the painted pill and the contrast calculation in refresh(),
// so that both work from the same fill.
QColor selectionFill()
{
    QColor fill = ShellStyle::accent();
    fill.setAlphaF(0.16);
    return fill;
}
}  // namespace

RailButton::RailButton(const QString& title, const QString& symbol, QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_label(new QLabel(this)), m_title(title), m_symbol(symbol)
{
    setFixedSize(kWidth, kHeight);
    // The button can be reached with the Tab key, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setAccessibleDescription(QString());
    setAttribute(Qt::WA_Hover);
    m_icon->setAlignment(Qt::AlignCenter);
    m_label->setAlignment(Qt::AlignCenter);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    stack->setSpacing(6);
    stack->addStretch(1);
    stack->addWidget(m_icon, 0, Qt::AlignHCenter);
    stack->addWidget(m_label, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    refresh();
}

void RailButton::setSelected(bool selected)
{
    m_selected = selected;
    refresh();
}

void RailButton::refresh()
{
    // The selected section in the accent, as far as it reads on its tinted pill: the title as text, the symbol as
    // a symbol.
    const QColor pill = composited(selectionFill(), ShellStyle::background());
    // When the button is not selected, symbol and title share the secondary text colour and no
    // contrast adjustment is made.
    const QColor tint = m_selected ? readableOn(ShellStyle::accent(), pill, kSymbolContrast) : ShellStyle::secondaryText();
    // With a hair to spare: the pill is painted with its fill's alpha rounded to 8-bit channels.
    const QColor title = m_selected ? readableOn(ShellStyle::accent(), pill, kTextContrast + 0.05) : tint;
    Icons::apply(m_icon, m_symbol, 24, m_selected ? SymbolWeight::semibold : SymbolWeight::regular, tint);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, title);
    m_label->setPalette(palette);
    // The font depends on the selection state, so the title has to be fitted and elided again.
    updateTitle();
    update();
}

QString RailButton::shownTitle() const { return m_label->text(); }

void RailButton::updateTitle()
{
    // A title a little too long for the font's 11 pixels is set smaller before it is cut.
    const int available = kWidth - 2 * kSideMargin;
    // The room is 80 - 2 * 4 = 72 pixels, and the size limit passed for shrinking is 9.
    const QFont font = fittedFont(ShellStyle::font(m_selected, 11), m_title, available, kSmallestTitleSize);
    m_label->setFont(font);
    const QString shown = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, available);
    m_label->setText(shown);
    // The tooltip carries the full title only when the shown one was cut; otherwise it is cleared.
    setToolTip(shown == m_title ? QString() : m_title);
    m_label->setMaximumWidth(available);
}

void RailButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // The base class ignores the press, which lets it travel on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    if (onClick)
        onClick();
}

void RailButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onClick)
            onClick();
        // Returning here keeps the key event accepted, so the parent does not handle it too.
        return;
    }
    QWidget::keyPressEvent(event);
}

void RailButton::paintEvent(QPaintEvent*)
{
    // Without a selection nothing is painted, and the rail's background shows through.
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, selectionFill());
}

void RailButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTitle();
}

}  // namespace sondrel
