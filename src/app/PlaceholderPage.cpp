/*
 * Paints a themed background with a centred title, reading the colours afresh at each paint, so a
 * theme change needs only a repaint.
 */
#include "app/PlaceholderPage.h"

#include "platform/NotificationCenter.h"
#include "shell/ShellStyle.h"

#include <QPainter>

namespace sondrel {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setObjectName(QStringLiteral("placeholder"));
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) { update(); });
}

void PlaceholderPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ShellStyle::background());
    QColor text = ShellStyle::secondaryText();
    // This replaces the colour's own alpha instead of scaling it, so the title is drawn at 60%
    // opacity.
    text.setAlphaF(0.6);
    painter.setPen(text);
    painter.setFont(ShellStyle::font(false, 15));
    painter.drawText(rect(), Qt::AlignCenter, m_title);
}

}  // namespace sondrel
