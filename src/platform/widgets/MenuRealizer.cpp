/*
 * Turns MenuSpec trees into Qt menus whose actions call a handler. fillInto() walks one level and
 * calls itself for submenus, makeAction() makes the leaf actions, and applyCommon() puts the
 * shared properties on leaves and submenu titles alike. fill() and fillMenuBar() clear what was
 * there first, while build() starts from a new menu and popUpBelow() shows one.
 */
#include "platform/widgets/MenuRealizer.h"

#include "platform/widgets/Icons.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>

namespace sondrel {

namespace {

// Menu titles are plain text: a "&" is shown, not taken for a mnemonic.
QString actionText(const QString& title)
{
    QString text = title;
    // "R&B" becomes "R&&B", which Qt draws as "R&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void applyCommon(QAction* action, const MenuSpec& item)
{
    action->setProperty("command", item.command);
    action->setProperty("tag", item.tag);
    action->setData(item.value);
    action->setEnabled(item.enabled);
    if (!item.symbol.isEmpty()) {
        // The tint is taken from the owning widget's palette once; after a palette change the menu
        // has to be filled again to match.
        const QWidget* owner = qobject_cast<QWidget*>(action->parent());
        const QColor tint = owner ? owner->palette().color(QPalette::WindowText) : QColor(Qt::black);
        Icons::apply(action, item.symbol, item.symbolSize, item.symbolWeight, tint);
    }
}

void fillInto(QMenu* menu, const QList<MenuSpec>& items, const MenuRealizer::Handler& handler)
{
    for (const MenuSpec& item : items) {
        switch (item.kind) {
        case MenuSpec::Kind::separator:
            menu->addSeparator();
            break;
        case MenuSpec::Kind::section:
            menu->addSection(item.title);
            break;
        case MenuSpec::Kind::submenu: {
            QMenu* sub = menu->addMenu(actionText(item.title));
            applyCommon(sub->menuAction(), item);
            fillInto(sub, item.children, handler);
            break;
        }
        case MenuSpec::Kind::item:
            menu->addAction(MenuRealizer::makeAction(item, handler, menu));
            break;
        }
    }
}

}  // namespace

QAction* MenuRealizer::makeAction(const MenuSpec& item, const Handler& handler, QObject* parent)
{
    auto* action = new QAction(actionText(item.title), parent);
    applyCommon(action, item);
    // An absent value leaves a plain action, while an explicit false still makes it checkable,
    // just unticked.
    if (item.checked) {
        action->setCheckable(true);
        action->setChecked(*item.checked);
    }
    if (!item.shortcut.isEmpty())
        action->setShortcut(item.shortcut);
    if (handler) {
        // The lambda holds copies of the handler and the spec, so the caller's list may go away.
        // With the action as context, the connection ends with it.
        QObject::connect(action, &QAction::triggered, action, [handler, item] { handler(item); });
    }
    return action;
}

void MenuRealizer::fill(QMenu* menu, const QList<MenuSpec>& items, const Handler& handler)
{
    menu->clear();  // deletes the actions the menu owns
    fillInto(menu, items, handler);
}

void MenuRealizer::fillMenuBar(QMenuBar* bar, const QList<MenuSpec>& menus, const Handler& handler)
{
    // Collected before the refill so that the new menus aren't among them; nested submenus are
    // deleted with their parents.
    const auto oldMenus = bar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    bar->clear();
    for (QMenu* old : oldMenus)
        old->deleteLater();
    for (const MenuSpec& spec : menus) {
        QMenu* menu = bar->addMenu(actionText(spec.title));
        applyCommon(menu->menuAction(), spec);
        fillInto(menu, spec.children, handler);
    }
}

QMenu* MenuRealizer::build(const QList<MenuSpec>& items, const Handler& handler, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Takes effect on closing: a menu that is never shown lives until its parent or the caller
    // deletes it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillInto(menu, items, handler);
    return menu;
}

QMenu* MenuRealizer::popUpBelow(QWidget* anchor, const QList<MenuSpec>& items, const Handler& handler)
{
    QMenu* menu = build(items, handler, anchor);
    // popup() returns without waiting for a choice, so the handler runs later; the returned
    // pointer must not be used once the menu has closed.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    return menu;
}

}  // namespace sondrel
