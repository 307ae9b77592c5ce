#pragma once

// A menu as plain data: every menu of the application (menu bar, pop-up and context menus) is built
// as a list of these by pure functions, compared in tests, and realised into widgets in one place
// (MenuRealizer).

#include "platform/Symbols.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace sondrel {

struct MenuSpec {
    enum class Kind { item, separator, section, submenu };

    Kind kind = Kind::item;
    QString title;
    QString command;              // what the item does; handed to the realiser's handler
    QVariant value;               // the represented value (a raw value text, a UUID text, …)
    int tag = 0;
    bool enabled = true;
    std::optional<bool> checked;  // set: the item shows an on/off state
    QString symbol;               // symbol name, empty for none
    double symbolSize = 14;
    SymbolWeight symbolWeight = SymbolWeight::regular;
    QKeySequence shortcut;
    QList<MenuSpec> children;     // submenu items

    // ---- builders ----
    static MenuSpec item(const QString& title, const QString& command, const QVariant& value = {});
    static MenuSpec separator();
    static MenuSpec section(const QString& title);
    static MenuSpec submenu(const QString& title, QList<MenuSpec> children);

    MenuSpec& withValue(const QVariant& v) { value = v; return *this; }
    MenuSpec& withTag(int t) { tag = t; return *this; }
    MenuSpec& withEnabled(bool on) { enabled = on; return *this; }
    MenuSpec& withChecked(bool on) { checked = on; return *this; }
    MenuSpec& withSymbol(const QString& name, double size = 14, SymbolWeight weight = SymbolWeight::regular)
    {
        symbol = name;
        symbolSize = size;
        symbolWeight = weight;
        return *this;
    }
    MenuSpec& withShortcut(const QKeySequence& keys) { shortcut = keys; return *this; }

    // Deep equality of every field (tests compare whole trees).
    bool operator==(const MenuSpec& other) const;

    // ---- queries for tests and callers ----
    // The first item (depth first) with this title, or nullptr.
    const MenuSpec* find(const QString& title) const;
    static const MenuSpec* find(const QList<MenuSpec>& items, const QString& title);
    // Titles of the direct children ("-" for a separator, "[title]" for a section header).
    static QStringList outline(const QList<MenuSpec>& items);
};

}  // namespace sondrel
