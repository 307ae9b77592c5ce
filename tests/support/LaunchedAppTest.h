#pragma once

// The application launched as `main` launches it (AppDelegate, then its launch sequence), with its real
// stores in a temporary folder and a silent audio sink.

#include "support/TestEnvironment.h"

#include <QStringList>

#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace sondrel {
class AppDelegate;
class MainWindowController;
}

namespace sondrel::test {

class LaunchedAppTest : public IsolatedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    AppDelegate& launch();
    MainWindowController& mainWindow();
    QMenuBar* menuBar();
    // The menu reached by the titles of the menu bar's menus and submenus, or null.
    QMenu* menu(const QStringList& path);
    // The item of that menu with this text, or null.
    QAction* action(const QStringList& menuPath, const QString& title);

    std::unique_ptr<AppDelegate> m_delegate;
};

// The action of the pop-up menu shown now whose text is `title`; null when no menu is up or it has none.
QAction* popUpAction(const QString& title);

}  // namespace sondrel::test
