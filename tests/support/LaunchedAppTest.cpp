/*
 * Runs the whole application inside a test. SetUp puts a silent sink and a fixed light appearance
 * in place, launch() then builds the delegate, and the accessors reach window and menus through
 * it, so they need launch() first. TearDown undoes this, starting with the delegate.
 */
#include "support/LaunchedAppTest.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "platform/QueuePlayer.h"
#include "platform/SystemAppearance.h"

#include "support/ApplicationServices.h"

#include <gst/gst.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace sondrel::test {

void LaunchedAppTest::SetUp()
{
    IsolatedTest::SetUp();
    // With sync=true the fake sink consumes audio at clock speed, so playback takes as long as it
    // would when heard.
    QueuePlayer::setSinkFactory([]() { return gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr); });
    resetApplicationServices();
    SystemAppearance::setSourceForTesting([] { return std::optional<ColorScheme>(ColorScheme::light); });
    SystemAppearance::shared().refresh();
}

void LaunchedAppTest::TearDown()
{
    // The application goes first, while the replaced sink and appearance are still there for it.
    m_delegate.reset();
    resetApplicationServices();
    SystemAppearance::setSourceForTesting({});
    QueuePlayer::setSinkFactory({});
    IsolatedTest::TearDown();
}

AppDelegate& LaunchedAppTest::launch()
{
    m_delegate = std::make_unique<AppDelegate>();
    m_delegate->applicationDidFinishLaunching();
    return *m_delegate;
}

MainWindowController& LaunchedAppTest::mainWindow() { return *m_delegate->mainWindowController(); }

QMenuBar* LaunchedAppTest::menuBar() { return m_delegate->mainWindowController()->window()->menuBar(); }

// Goes down one level per title, comparing the full action text, including any "&" mnemonic. An
// empty path gives null.
QMenu* LaunchedAppTest::menu(const QStringList& path)
{
    QList<QAction*> actions = menuBar()->actions();
    QMenu* found = nullptr;
    for (const QString& title : path) {
        found = nullptr;
        for (QAction* action : actions)
            if (action->menu() && action->text() == title)
                found = action->menu();
        if (!found)
            return nullptr;
        actions = found->actions();
    }
    return found;
}

QAction* LaunchedAppTest::action(const QStringList& menuPath, const QString& title)
{
    if (QMenu* m = menu(menuPath))
        for (QAction* a : m->actions())
            if (a->text() == title)
                return a;
    return nullptr;
}

QAction* popUpAction(const QString& title)
{
    // The cast also gives null for a pop-up that is not a menu, such as a combo box's list.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

}  // namespace sondrel::test
