/*
 * Puts the menu data on the main window's menu bar and keeps it current. The bar is filled at
 * construction, and each submenu then refills itself from a new MainMenu::build when it is about
 * to show. A focus change only switches the enabled state of the main window's commands, because
 * their shortcuts work without any menu being opened.
 */
#include "app/MainMenuBar.h"

#include <QAction>
#include <QGuiApplication>
#include <QWindow>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace sondrel {

namespace {
// Titles as the realiser wrote them ("&" doubled); the specs hold the plain title.
QString plainTitle(const QAction* action)
{
    QString text = action->text();
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Descends one submenu level per title and takes the first match. Gives null for an empty path or
// a missing title. The result points into menus and is valid only while that list lives.
const MenuSpec* specAt(const QList<MenuSpec>& menus, const QStringList& path)
{
    const QList<MenuSpec>* level = &menus;
    const MenuSpec* found = nullptr;
    for (const QString& title : path) {
        found = nullptr;
        for (const MenuSpec& spec : *level)
            if (spec.kind == MenuSpec::Kind::submenu && spec.title == title) {
                found = &spec;
                break;
            }
        if (!found)
            return nullptr;
        level = &found->children;
    }
    return found;
}
}  // namespace

MainMenuBar::MainMenuBar(QMainWindow* window, std::function<MainMenu::State()> state, MenuRealizer::Handler handler)
    : QObject(window), m_window(window), m_state(std::move(state)), m_handler(std::move(handler))
{
    rebuild();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this]() {
        if (m_window)
            setMainWindowItemsEnabled(m_state().mainWindowActive);
    });
}

bool MainMenuBar::isMainWindowCommand(const QString& command)
{
    // Must match the items MainMenu::build enables by mainWindowActive.
    return command == QLatin1String("focusSearch") || command == QLatin1String("chooseViewMode")
           || command == QLatin1String("toggleNowPlaying");
}

void MainMenuBar::setMainWindowItemsEnabled(bool enabled)
{
    if (!m_window)
        return;
    // The search covers all descendants, so nested items are reached too. An action without the
    // property yields an empty string, which matches no command.
    for (QAction* action : m_window->menuBar()->findChildren<QAction*>())
        if (isMainWindowCommand(action->property("command").toString()))
            action->setEnabled(enabled);
}

void MainMenuBar::rebuild()
{
    if (!m_window)
        return;
    QMenuBar* bar = m_window->menuBar();
    MenuRealizer::fillMenuBar(bar, MainMenu::build(m_state()), m_handler);
    for (QAction* action : bar->actions())
        if (QMenu* menu = action->menu())
            watchSubmenus(menu, {plainTitle(action)});
}

// Each level adds its own title to the path, which is how refresh later finds the same submenu in
// a new build.
void MainMenuBar::watchSubmenus(QMenu* menu, const QStringList& path)
{
    QPointer<QMenu> weak(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, weak, path]() {
        if (weak)
            refresh(weak, path);
    });
    for (QAction* action : menu->actions())
        if (QMenu* sub = action->menu())
            watchSubmenus(sub, path + QStringList{plainTitle(action)});
}

void MainMenuBar::refresh(QMenu* menu, const QStringList& path)
{
    // Held in a local because spec points into it until the fill is done.
    const QList<MenuSpec> menus = MainMenu::build(m_state());
    const MenuSpec* spec = specAt(menus, path);
    if (!spec)
        return;
    // The submenus of the previous build go with their items.
    const auto oldSubmenus = menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    // The old submenus are collected before this call; afterwards the new ones could no longer be
    // told apart from them.
    MenuRealizer::fill(menu, spec->children, m_handler);
    for (QMenu* old : oldSubmenus)
        old->deleteLater();
    // The menu itself keeps its connection, so only the new submenus are watched; watching it
    // again would refresh it twice per opening.
    for (QAction* action : menu->actions())
        if (QMenu* sub = action->menu())
            watchSubmenus(sub, path + QStringList{plainTitle(action)});
}

}  // namespace sondrel
