/*
 * Fills the widget with the colour its role has at paint time, so the repaint on themeDidChange is
 * enough to pick up a new theme.
 */
#include "shell/widgets/ThemedView.h"

#include "platform/NotificationCenter.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace sondrel {

ThemedView::ThemedView(Role role, QWidget* parent) : QWidget(parent), m_role(role)
{
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) { update(); });
}

QColor ThemedView::colorFor(Role role)
{
    switch (role) {
    case Role::background: return themeBackgroundColor(ThemeManager::shared());
    case Role::surface: return themeSurfaceColor(ThemeManager::shared());
    case Role::black: return Qt::black;
    case Role::clear: return Qt::transparent;
    }
    return Qt::transparent;
}

void ThemedView::paintEvent(QPaintEvent*)
{
    const QColor color = colorFor(m_role);
    // A clear role paints nothing, and whatever lies behind the widget shows through.
    if (color.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), color);
}

void ThemedView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The native window handle is null until the window has been created; the window system
        // then carries out the whole move.
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
    }
    event->accept();  // never handed on to the parent
}

}  // namespace sondrel
