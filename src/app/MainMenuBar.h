#pragma once

// Puts the main menu into a window's menu bar and keeps it current: every menu and submenu is built
// again from the settings store each time it is about to open, so check marks always show the
// current settings and the theme submenu lists the current custom themes.

#include "app/MainMenu.h"
#include "platform/widgets/MenuRealizer.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QMainWindow;
class QMenu;

namespace sondrel {

class MainMenuBar : public QObject {
    Q_OBJECT
public:
    MainMenuBar(QMainWindow* window, std::function<MainMenu::State()> state, MenuRealizer::Handler handler);

    // Builds every menu anew.
    void rebuild();
    // Builds one menu anew from its path of titles ("Visualización", "Tema").
    void refresh(QMenu* menu, const QStringList& path);
    // Enables or disables the items only the main window answers (focus changes call this).
    void setMainWindowItemsEnabled(bool enabled);
    static bool isMainWindowCommand(const QString& command);

private:
    void watchSubmenus(QMenu* menu, const QStringList& path);

    QPointer<QMainWindow> m_window;
    std::function<MainMenu::State()> m_state;
    MenuRealizer::Handler m_handler;
};

}  // namespace sondrel
