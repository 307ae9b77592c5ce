/*
 * Builds menu descriptions as value trees, compares them, searches them by title and renders one
 * level as text. The factories fill in just what their kind needs and leave other fields at their
 * defaults.
 */
#include "platform/MenuSpec.h"

namespace sondrel {

MenuSpec MenuSpec::item(const QString& title, const QString& command, const QVariant& value)
{
    MenuSpec spec;
    spec.title = title;
    spec.command = command;
    spec.value = value;
    return spec;
}

MenuSpec MenuSpec::separator()
{
    MenuSpec spec;
    spec.kind = Kind::separator;
    return spec;
}

MenuSpec MenuSpec::section(const QString& title)
{
    MenuSpec spec;
    spec.kind = Kind::section;
    spec.title = title;
    spec.enabled = false;
    return spec;
}

MenuSpec MenuSpec::submenu(const QString& title, QList<MenuSpec> children)
{
    MenuSpec spec;
    spec.kind = Kind::submenu;
    spec.title = title;
    spec.children = std::move(children);
    return spec;
}

bool MenuSpec::operator==(const MenuSpec& o) const
{
    // Comparing children applies this operator to each nested entry in turn, so two menus are
    // equal only if their whole trees match, order included.
    return kind == o.kind && title == o.title && command == o.command && value == o.value && tag == o.tag
           && enabled == o.enabled && checked == o.checked && symbol == o.symbol && symbolSize == o.symbolSize
           && symbolWeight == o.symbolWeight && shortcut == o.shortcut && children == o.children;
}

const MenuSpec* MenuSpec::find(const QString& wanted) const
{
    if (kind != Kind::separator && title == wanted)
        return this;
    return find(children, wanted);
}

// Depth first: a submenu's children are tried before its next sibling, so the earliest duplicate
// title wins. The result points into `items` and is valid only while that list is alive and
// unmodified.
const MenuSpec* MenuSpec::find(const QList<MenuSpec>& items, const QString& wanted)
{
    for (const MenuSpec& spec : items) {
        if (const MenuSpec* hit = spec.find(wanted))
            return hit;
    }
    return nullptr;
}

QStringList MenuSpec::outline(const QList<MenuSpec>& items)
{
    QStringList lines;
    for (const MenuSpec& spec : items) {
        switch (spec.kind) {
        case Kind::separator: lines << QStringLiteral("-"); break;
        case Kind::section: lines << QLatin1Char('[') + spec.title + QLatin1Char(']'); break;
        // A submenu yields just its title; its children are not listed.
        default: lines << spec.title; break;
        }
    }
    return lines;
}

}  // namespace sondrel
