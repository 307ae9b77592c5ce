/*
 * Builds one button per section and routes their clicks: "more" goes to onMore with the button as
 * anchor, the others go through select(), which moves the highlight and then reports the section.
 * The buttons do not follow the theme themselves, so this view observes it and refreshes them.
 */
#include "app/RailViewController.h"

#include "app/RailButton.h"
#include "platform/NotificationCenter.h"
#include "shell/ShellStyle.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace sondrel {

RailViewController::RailViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rail"));
    setFixedWidth(104);
    auto* stack = new QVBoxLayout(this);
    // The one-pixel right margin keeps the buttons clear of the separator painted in that column.
    stack->setContentsMargins(0, 0, 1, 0);
    stack->setSpacing(14);
    stack->addStretch(1);
    for (RailSection section : railSection::allCases()) {
        auto* button = new RailButton(railSection::title(section), railSection::symbolName(section), this);
        button->setObjectName(QStringLiteral("rail-%1").arg(int(section)));
        QPointer<RailButton> weakButton(button);
        button->onClick = [this, section, weakButton]() {
            if (!weakButton)
                return;
            if (section == RailSection::more) {
                if (onMore)
                    onMore(weakButton);
            } else {
                select(section, true);
            }
        };
        m_buttons.insert(section, button);
        stack->addWidget(button, 0, Qt::AlignHCenter);
    }
    stack->addStretch(1);
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        themeChanged();
    });
    // The initial highlight is set silently, as the owner cannot have assigned onSelect yet.
    select(RailSection::library, false);
    themeChanged();
}

void RailViewController::select(RailSection section, bool notify)
{
    if (section == RailSection::more)
        return;
    // Stored before the callback runs, so onSelect already sees the new value through selected().
    // Choosing the current section again still reports it.
    m_selected = section;
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
        it.value()->setSelected(it.key() == section);
    if (notify && onSelect)
        onSelect(section);
}

void RailViewController::themeChanged()
{
    for (RailButton* button : std::as_const(m_buttons))
        button->refresh();
    update();
}

void RailViewController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ShellStyle::background());
    painter.fillRect(QRect(width() - 1, 0, 1, height()), ShellStyle::hairline());
}

}  // namespace sondrel
