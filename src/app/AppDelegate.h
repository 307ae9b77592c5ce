#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

namespace sondrel {

class AppCommands;
class MainMenuBar;
class MainWindowController;
class SingleInstance;
class ThemeManager;
class ThemeNotificationBridge;

// The object that lives from the first instant of the process to the last: it owns the settings store
// and the main window, runs the launch sequence, and turns the desktop's events (activation, a second
// launch, files to open, quitting) into the application's behaviour.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Names, icon and window behaviour of the application object; call once after creating it.
    static void configureApplication();
    // Qt's own texts (file panels, standard buttons, colour dialog) in Spanish, from the system's Qt
    // translations; done once. False, with a console line, when they are not installed.
    static bool installQtTranslations();

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate* shared();  // null before construction and after destruction

    ThemeManager& theme() const { return *m_theme; }
    MainWindowController* mainWindowController() const { return m_mainWindowController.get(); }
    AppCommands& commands() const { return *m_commands; }
    MainMenuBar* mainMenuBar() const { return m_mainMenuBar; }
    bool isLaunched() const { return m_launched; }

    // The launch sequence: settings bridge, appearance, main menu, headphone watcher, main window,
    // mini player, playback session, activation, sync request.
    void applicationDidFinishLaunching();
    // Every activation asks the sync client for a pass.
    void applicationDidBecomeActive();
    // A later launch in the session: its show request brings the main window up (as MPRIS Raise does),
    // then its files go to openFiles.
    void acceptSecondLaunches(SingleInstance& instance);
    // Quitting writes the library's track and playlist files.
    void applicationWillTerminate();

    int syncRequestCount() const { return m_syncRequests; }

public Q_SLOTS:
    // Files or folders the desktop asks the application to open: the "Agregar música…" import flow.
    // Files that come while an earlier import still asks its question wait for it, in order.
    void openFiles(const QStringList& paths);
    // Activates the application and shows the main window.
    void showMainWindow();

private:
    void requestSyncPass();
    // One alert for the settings and library files the launch could not read whole.
    void reportDamagedFiles();
    // The alert for a backup restore the last run left unfinished (cut short by a crash or a kill).
    void reportUnfinishedRestore();
    // The main menu in the main window's menu bar, sending its items to the commands.
    void installMainMenu(MainWindowController& controller);

    std::unique_ptr<ThemeManager> m_theme;
    std::unique_ptr<ThemeNotificationBridge> m_themeBridge;
    std::unique_ptr<MainWindowController> m_mainWindowController;
    std::unique_ptr<AppCommands> m_commands;
    MainMenuBar* m_mainMenuBar = nullptr;  // owned by the main window
    bool m_ownsMenuHook = false;
    bool m_launched = false;
    int m_syncRequests = 0;
    QList<QStringList> m_pendingOpens;
    bool m_openingFiles = false;
};

}  // namespace sondrel
