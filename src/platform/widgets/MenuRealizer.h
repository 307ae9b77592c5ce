#pragma once

// Turns menu descriptions (MenuSpec) into QMenu/QAction trees. Each action carries its spec's
// command in the "command" property, the value as data, the tag in "tag" and the symbol name in
// "symbol"; triggering it calls the handler with the spec.

#include "platform/MenuSpec.h"

#include <functional>

class QMenu;
class QMenuBar;
class QWidget;
class QAction;

namespace sondrel {

class MenuRealizer {
public:
    using Handler = std::function<void(const MenuSpec& item)>;

    // Replaces the menu's contents.
    static void fill(QMenu* menu, const QList<MenuSpec>& items, const Handler& handler);
    // Replaces the menu bar's menus: each top-level spec is one menu (a submenu spec).
    static void fillMenuBar(QMenuBar* bar, const QList<MenuSpec>& menus, const Handler& handler);
    // A new menu that deletes itself once closed.
    static QMenu* build(const QList<MenuSpec>& items, const Handler& handler, QWidget* parent = nullptr);
    // Pops a new menu up just below the widget's leading edge, at (0, height + 4) in its coordinates.
    static QMenu* popUpBelow(QWidget* anchor, const QList<MenuSpec>& items, const Handler& handler);

    // The action made for one item spec (no separators, sections or submenus).
    static QAction* makeAction(const MenuSpec& item, const Handler& handler, QObject* parent);
};

}  // namespace sondrel
