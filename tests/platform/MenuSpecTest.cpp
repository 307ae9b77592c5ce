/*
 * Tests menus described as plain MenuSpec values and their realisation as Qt menus. One sample
 * tree is first compared, outlined and searched without any widget, then handed to MenuRealizer,
 * which turns it into QActions whose data and properties carry the spec's value, command, symbol
 * and tag. Triggering an action passes its spec to the handler given at filling, and filling again
 * replaces what was there.
 */
#include "platform/MenuSpec.h"
#include "platform/widgets/MenuRealizer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace sondrel;

namespace {
// Gives five top-level entries: section, two sort items, separator and submenu. Both sort items
// get a checked state, true only for the one whose key equals `current`, so changing `current`
// changes the tree.
QList<MenuSpec> sortMenu(const QString& current)
{
    QList<MenuSpec> items{MenuSpec::section(QStringLiteral("Ordenar por"))};
    for (const QString& key : {QStringLiteral("title"), QStringLiteral("artist")})
        items << MenuSpec::item(key == QLatin1String("title") ? QStringLiteral("Título") : QStringLiteral("Artista"),
                                QStringLiteral("sortBy"), key)
                     .withChecked(key == current);
    items << MenuSpec::separator()
          << MenuSpec::submenu(QStringLiteral("Más"),
                               {MenuSpec::item(QStringLiteral("Rock & Pop"), QStringLiteral("open"))
                                    .withSymbol(QStringLiteral("music.note.list"))
                                    .withEnabled(false)
                                    .withTag(3)});
    return items;
}
}  // namespace

TEST(MenuSpec, BuildersGiveComparableTrees)
{
    EXPECT_EQ(sortMenu(QStringLiteral("title")), sortMenu(QStringLiteral("title")));
    EXPECT_NE(sortMenu(QStringLiteral("title")), sortMenu(QStringLiteral("artist")));
    const auto items = sortMenu(QStringLiteral("artist"));
    // The outline stays at the top level: "Rock & Pop" inside the submenu is absent. Sections
    // appear in brackets and separators as "-".
    EXPECT_EQ(MenuSpec::outline(items),
              (QStringList{QStringLiteral("[Ordenar por]"), QStringLiteral("Título"), QStringLiteral("Artista"),
                           QStringLiteral("-"), QStringLiteral("Más")}));
    const MenuSpec* artist = MenuSpec::find(items, QStringLiteral("Artista"));
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(artist->checked, std::optional<bool>(true));
    // Unlike the outline, the search goes down into submenus.
    const MenuSpec* nested = MenuSpec::find(items, QStringLiteral("Rock & Pop"));
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(nested->enabled);
    EXPECT_EQ(MenuSpec::find(items, QStringLiteral("Nada")), nullptr);
}

TEST(MenuRealizer, ActionsCarryTheSpecAndTriggerTheHandler)
{
    QMenu menu;
    QList<MenuSpec> triggered;
    // The handler keeps a copy of each spec it receives, so the test can inspect them after the
    // trigger.
    MenuRealizer::fill(&menu, sortMenu(QStringLiteral("title")), [&](const MenuSpec& s) { triggered << s; });
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions[0]->isSeparator());  // section header
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Ordenar por"));
    EXPECT_TRUE(actions[1]->isCheckable());
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[2]->isChecked());
    // The spec's value travels in the action's data and its command in a property, so one command,
    // "sortBy", can serve both keys.
    EXPECT_EQ(actions[2]->data().toString(), QStringLiteral("artist"));
    EXPECT_EQ(actions[2]->property("command").toString(), QStringLiteral("sortBy"));
    EXPECT_TRUE(actions[3]->isSeparator());
    QMenu* sub = actions[4]->menu();
    ASSERT_NE(sub, nullptr);
    // value(0) gives a null pointer for an empty submenu, which the next assertion reports instead
    // of reading out of range.
    QAction* nested = sub->actions().value(0);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->text(), QStringLiteral("Rock && Pop"));  // no mnemonic taken from "&"
    EXPECT_FALSE(nested->isEnabled());
    EXPECT_EQ(nested->property("symbol").toString(), QStringLiteral("music.note.list"));
    EXPECT_FALSE(nested->icon().isNull());
    EXPECT_EQ(nested->property("tag").toInt(), 3);

    // trigger() runs the connected handler before returning, so the result can be checked at once,
    // with no event loop.
    actions[2]->trigger();
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered[0].value.toString(), QStringLiteral("artist"));

    // Refilling replaces the contents.
    MenuRealizer::fill(&menu, {MenuSpec::item(QStringLiteral("Solo"), QStringLiteral("x"))}, {});
    // The old five actions are gone, so the pointers in `actions` must not be used from here on.
    EXPECT_EQ(menu.actions().size(), 1);
}

TEST(MenuRealizer, MenuBarGetsOneMenuPerTopLevelSpecWithShortcuts)
{
    QMenuBar bar;
    const QList<MenuSpec> menus{
        MenuSpec::submenu(QStringLiteral("Sondrel"),
                          {MenuSpec::item(QStringLiteral("Preferencias…"), QStringLiteral("showPreferences"))
                               .withShortcut(QKeySequence(QStringLiteral("Ctrl+,")))}),
        MenuSpec::submenu(QStringLiteral("Archivo"), {MenuSpec::item(QStringLiteral("Nueva lista"), QStringLiteral("new"))})};
    MenuRealizer::fillMenuBar(&bar, menus, {});
    MenuRealizer::fillMenuBar(&bar, menus, {});  // a second realisation replaces the first
    const auto top = bar.actions();
    // Two and not four: the second filling did not append to the first.
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), QStringLiteral("Sondrel"));
    ASSERT_NE(top[0]->menu(), nullptr);
    // The shortcut set on the spec must reach the action inside the menu, even after the second
    // filling.
    EXPECT_EQ(top[0]->menu()->actions().value(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
}
