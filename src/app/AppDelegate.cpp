#include "app/AppDelegate.h"

#include "app/AppCommands.h"
#include "app/LibraryServices.h"
#include "app/MainMenu.h"
#include "app/MainMenuBar.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/ShellViewsInstallation.h"
#include "app/SingleInstance.h"
#include "library/LibraryManager.h"
#include "library/UnfinishedRestore.h"
#include "platform/Dialogs.h"
#include "platform/GStreamer.h"
#include "platform/Log.h"
#include "platform/Mpris.h"
#include "platform/SystemAppearance.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "playback/HeadphoneWatcher.h"
#include "playback/NowPlayingCache.h"
#include "playback/PlayerManager.h"
#include "settings/ThemeManager.h"
#include "shell/FeedbackMail.h"
#include "shell/ShellViews.h"
#include "shell/ThemeNotificationBridge.h"
#include "sync/CloudSyncManager.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

namespace sondrel {

namespace {
QPointer<AppDelegate>& sharedDelegate()
{
    static QPointer<AppDelegate> delegate;
    return delegate;
}

// Every item of the tree that carries a shortcut.
void collectShortcuts(const QList<MenuSpec>& items, QList<MenuSpec>& out)
{
    for (const MenuSpec& item : items) {
        if (item.kind == MenuSpec::Kind::submenu)
            collectShortcuts(item.children, out);
        else if (item.kind == MenuSpec::Kind::item && !item.shortcut.isEmpty() && item.enabled)
            out << item;
    }
}
}  // namespace

void AppDelegate::configureApplication()
{
    QApplication::setApplicationName(QStringLiteral("Sondrel"));
    QApplication::setApplicationVersion(FeedbackMail::buildVersion());
    QApplication::setApplicationDisplayName(QStringLiteral("Sondrel"));
    QApplication::setDesktopFileName(QStringLiteral("sondrel"));
    QApplication::setWindowIcon(NowPlayingCache::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    installQtTranslations();
}

bool AppDelegate::installQtTranslations()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_es"), folder)) {
        delete translator;
        Log::warning(QStringLiteral("No se encontraron las traducciones de Qt (qtbase_es) en %1").arg(folder));
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), m_theme(std::make_unique<ThemeManager>())
{
    sharedDelegate() = this;
    installLibraryServices();
    installShellViews();
    m_commands = std::make_unique<AppCommands>([this]() { return m_mainWindowController.get(); });
    m_commands->plugIntoShell();
    if (!ShellViews::shared().installMainMenu) {
        m_ownsMenuHook = true;
        ShellViews::shared().installMainMenu = [this](MainWindowController& controller) {
            installMainMenu(controller);
        };
    }
    ShellViews& views = ShellViews::shared();
    views.menuShortcuts = [] {
        MainMenu::State state;
        state.store = ThemeManager::shared();
        state.mainWindowActive = false;
        QList<MenuSpec> items;
        collectShortcuts(MainMenu::build(state), items);
        return items;
    };
    views.performMenuItem = [this](const MenuSpec& item) { m_commands->perform(item); };
    views.showMainWindow = [this] { showMainWindow(); };
    views.mainWindow = [this]() -> QWidget* {
        return m_mainWindowController ? m_mainWindowController->window() : nullptr;
    };
}

AppDelegate::~AppDelegate()
{
    // The shell's hooks point at this delegate's commands.
    m_commands->unplugFromShell();
    if (m_ownsMenuHook)
        ShellViews::shared().installMainMenu = nullptr;
    ShellViews& views = ShellViews::shared();
    views.menuShortcuts = nullptr;
    views.performMenuItem = nullptr;
    views.showMainWindow = nullptr;
    views.mainWindow = nullptr;
}

void AppDelegate::installMainMenu(MainWindowController& controller)
{
    QPointer<MainWindow> window(controller.window());
    const auto state = [this, window]() {
        MainMenu::State state;
        state.store = m_theme.get();
        state.mainWindowActive = window && window->isActiveWindow();
        return state;
    };
    AppCommands* commands = m_commands.get();
    m_mainMenuBar = new MainMenuBar(window, state, [commands](const MenuSpec& item) { commands->perform(item); });
}

AppDelegate* AppDelegate::shared() { return sharedDelegate().data(); }

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    // 1. Bursts of settings changes reach the views as "themeDidChange" and "titleCaseStyleChanged".
    m_themeBridge = std::make_unique<ThemeNotificationBridge>(*m_theme);
    // 2–3. The system's light or dark appearance, now and from now on.
    m_theme->followSystemAppearance(SystemAppearance::shared());

    // 5. Headphones unplugged while playing pause the music.
    HeadphoneWatcher::shared().start();

    // 6. The main window (4. its menu).
    m_mainWindowController = std::make_unique<MainWindowController>();
    if (const auto& installMenu = ShellViews::shared().installMainMenu)
        installMenu(*m_mainWindowController);
    m_mainWindowController->showWindow();

    // 7. The mini player, back when it was open at the last quit.
    if (const auto& restoreMiniPlayer = ShellViews::shared().restoreMiniPlayer)
        restoreMiniPlayer();

    // 8. The last playback session, paused. Without one, the first playback finds the audio framework ready.
    PlayerManager& player = PlayerManager::shared();
    prepareGStreamer();
    if (!player.currentTrack())
        player.restoreSession(LibraryManager::shared().tracks());

    // The desktop's "raise" shows the main window. Artwork files that runs killed while playing left behind go.
    Mpris::removeArtworkOfEndedRuns();
    connect(&Mpris::shared(), &Mpris::raiseRequested, this, &AppDelegate::showMainWindow);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    m_launched = true;

    // 9. Activate; 11. ask the sync client for a pass without waiting for it (listening for the other devices'
    // changes first when sync is on).
    connect(&CloudSyncManager::shared(), &CloudSyncManager::notificationRegistrationFailed, this,
            [](const QString& description) {
                Log::warning(QStringLiteral("Notificaciones remotas (la nube): ") + Log::escapeControl(description));
            });
    if (CloudSyncManager::shared().isEnabled())
        CloudSyncManager::shared().registerForNotifications();
    m_mainWindowController->window()->activateWindow();
    requestSyncPass();

    // Files the load could not read whole, and a restore the last run did not finish, are told once the window is
    // up.
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (self)
            self->reportDamagedFiles();
        if (self)
            self->reportUnfinishedRestore();
    });
}

void AppDelegate::reportDamagedFiles()
{
    QStringList messages;
    if (const std::optional<QString> settings = UserDefaults::standard().loadProblem())
        messages << *settings;
    for (const LibraryManager::DamagedFile& file : LibraryManager::shared().damagedFiles())
        messages << file.message();
    if (messages.isEmpty() || !m_mainWindowController)
        return;
    AlertRequest alert;
    alert.message = messages.join(QStringLiteral("\n\n"));
    alert.style = AlertStyle::warning;
    Dialogs::shared().alert(alert, m_mainWindowController->window());
}

void AppDelegate::reportUnfinishedRestore()
{
    // Taken away first: told once, whatever becomes of the alert.
    const std::optional<QString> backupPath = UnfinishedRestore::take();
    if (!backupPath || !m_mainWindowController)
        return;
    Log::warning(UnfinishedRestore::message(*backupPath));
    AlertRequest alert;
    alert.message = UnfinishedRestore::message(*backupPath);
    alert.informative = UnfinishedRestore::informativeText();
    alert.style = AlertStyle::warning;
    Dialogs::shared().alert(alert, m_mainWindowController->window());
}

void AppDelegate::applicationDidBecomeActive() { requestSyncPass(); }

void AppDelegate::requestSyncPass()
{
    ++m_syncRequests;
    spawn([]() -> QCoro::Task<> {
        co_await CloudSyncManager::shared().syncIfDue();
    });
}

void AppDelegate::showMainWindow() { m_commands->showMainWindow(); }

void AppDelegate::applicationWillTerminate()
{
    // A file that cannot be written is reported on the console by the store; no window is left to show it.
    LibraryManager& library = LibraryManager::shared();
    library.save();
    library.waitForSaves();
    // Settings whose last write failed are all still in memory: one more try, in case there is room again.
    UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.waitForWrites() || !defaults.writeError().isEmpty())
        defaults.synchronize();
}

void AppDelegate::acceptSecondLaunches(SingleInstance& instance)
{
    connect(&instance, &SingleInstance::showRequested, this, &AppDelegate::showMainWindow);
    connect(&instance, &SingleInstance::openRequested, this, &AppDelegate::openFiles);
}

void AppDelegate::openFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_pendingOpens << paths;
    // The import's question is a modal dialog: files handed over meanwhile arrive inside it.
    if (m_openingFiles)
        return;
    m_openingFiles = true;
    QPointer<AppDelegate> self(this);
    while (self && !self->m_pendingOpens.isEmpty())
        AppCommands::importPaths(self->m_pendingOpens.takeFirst());
    if (self)
        m_openingFiles = false;
}

}  // namespace sondrel
