/*
 * Maps command names to handlers and runs them for menus and other callers that know only the
 * name. The constructor fills the table; perform() looks a name up and calls what it finds, after
 * settings items have had their turn. The main window is asked for at each use through a function,
 * so commands can be registered before it exists. Some commands prefer a hook from the shell's
 * shared registry and fall back to the methods here, which can in turn be plugged into that
 * registry where it is empty. Tool windows hidden with the application are remembered until it is
 * active again.
 */
#include "app/AppCommands.h"

#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/PanelRegistry.h"
#include "library/AudioPanelFilter.h"
#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/Task.h"
#include "playback/PlayerManager.h"
#include "playlists/PlaylistIOFlows.h"
#include "shell/SettingsMenus.h"
#include "shell/ShellViews.h"
#include "views/library/TrackListViewController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace sondrel {

namespace {
// Null both for a missing name and for an entry holding an empty function, so callers need one
// check. The pointer leads into the registry itself and should be used at once, not kept.
const std::function<void()>* shellCommand(const QString& name)
{
    const auto& commands = ShellViews::shared().commands;
    const auto found = commands.find(name);
    return found != commands.end() && found->second ? &found->second : nullptr;
}

// Popups and tooltips are left out because they are top-level widgets too, yet not windows to
// raise or minimize. Tool windows stay in.
QList<QWidget*> visibleWindows()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible() && widget->windowType() != Qt::Popup
            && widget->windowType() != Qt::ToolTip)
            windows << widget;
    return windows;
}
}  // namespace

// Two helpers bring handlers of different shapes to the one signature the table stores.
// Registering a name twice keeps the later handler.
AppCommands::AppCommands(std::function<MainWindowController*()> mainWindow, QObject* parent)
    : QObject(parent), m_mainWindow(std::move(mainWindow))
{
    // For commands that take no value; whatever value is sent is ignored.
    const auto simple = [this](const QString& name, std::function<void()> fn) {
        m_handlers[name] = [fn = std::move(fn)](const QVariant&) { fn(); };
    };
    // For commands that need the main window. Without one the handler does nothing, but perform()
    // still returns true, because the name is known.
    const auto main = [this](const QString& name, std::function<void(MainWindowController&, const QVariant&)> fn) {
        m_handlers[name] = [this, fn = std::move(fn)](const QVariant& value) {
            if (MainWindowController* controller = m_mainWindow ? m_mainWindow() : nullptr)
                fn(*controller, value);
        };
    };

    // Player.
    simple(QStringLiteral("togglePlayPause"), [] { PlayerManager::shared().togglePlayPause(); });
    simple(QStringLiteral("nextTrack"), [] { PlayerManager::shared().next(true); });
    simple(QStringLiteral("previousTrack"), [] { PlayerManager::shared().previous(); });
    simple(QStringLiteral("toggleShuffle"), [] { PlayerManager::shared().toggleShuffle(); });
    simple(QStringLiteral("toggleRepeat"), [] { PlayerManager::shared().cycleRepeatMode(); });
    simple(QStringLiteral("addSelectionToQueue"), [this] { addSelectionToQueue(); });
    simple(QStringLiteral("addAllToQueue"), [this] { addAllToQueue(); });

    // Import and windows.
    simple(QStringLiteral("addMusic"), [this] {
        // The hook is looked up when the command runs, so one set after construction is used as
        // well.
        if (const auto& hook = ShellViews::shared().addMusic)
            hook();
        else
            addMusic();
    });
    simple(QStringLiteral("importM3U"), [this] {
        if (const auto& hook = ShellViews::shared().importM3U)
            hook();
        else
            PlaylistIO::importM3U(mainWindowWidget());
    });
    static const std::pair<const char*, const char*> panels[] = {
        {"showAbout", "about"}, {"showLibraryAdmin", "libraryAdmin"}, {"showStats", "stats"},
        {"showAchievements", "achievements"}};
    for (const auto& [action, key] : panels) {
        // Copied into a string the handler owns, so it does not refer to the loop's variables.
        const QString panelKey = QString::fromLatin1(key);
        simple(QString::fromLatin1(action), [panelKey] { PanelRegistry::shared().show(panelKey); });
    }
    simple(QStringLiteral("showPreferences"), [this] { showPreferences(); });
    simple(QStringLiteral("sendFeedback"), [this] { sendFeedback(); });
    simple(QStringLiteral("toggleMiniPlayer"), [] {
        if (const auto* hook = shellCommand(QStringLiteral("toggleMiniPlayer")))
            (*hook)();
    });
    simple(QStringLiteral("showMainWindow"), [this] { showMainWindow(); });

    // The main window's own commands.
    main(QStringLiteral("focusSearch"), [](MainWindowController& c, const QVariant&) { c.focusSearch(); });
    main(QStringLiteral("chooseViewMode"), [](MainWindowController& c, const QVariant& v) { c.chooseViewMode(v); });
    main(QStringLiteral("toggleNowPlaying"), [](MainWindowController& c, const QVariant&) { c.toggleNowPlaying(); });
    main(QStringLiteral("showDurationPlaylist"),
         [](MainWindowController& c, const QVariant&) { c.showDurationPlaylist(); });

    // Application and windows.
    simple(QStringLiteral("hide"), [this] { hideApplication(); });
    simple(QStringLiteral("terminate"), [] { QCoreApplication::quit(); });
    simple(QStringLiteral("performClose"), [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });
    simple(QStringLiteral("performMiniaturize"), [] {
        if (QWidget* window = QApplication::activeWindow())
            window->showMinimized();
    });
    simple(QStringLiteral("performZoom"), [] {
        if (QWidget* window = QApplication::activeWindow())
            window->isMaximized() ? window->showNormal() : window->showMaximized();
    });
    simple(QStringLiteral("arrangeInFront"), [] {
        // Noted before the loop, because raising each window in turn leaves the last one on top.
        // The active window is raised again at the end and so stays in front.
        QWidget* active = QApplication::activeWindow();
        for (QWidget* window : visibleWindows())
            window->raise();
        if (active) {
            active->raise();
            active->activateWindow();
        }
    });
    simple(QStringLiteral("toggleFullScreen"), [this] {
        // Falls back to the main window when no window of the application is active.
        QWidget* window = QApplication::activeWindow();
        if (!window)
            window = mainWindowWidget();
        if (window)
            window->isFullScreen() ? window->showNormal() : window->showFullScreen();
    });

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            showHiddenTools();
    });

    // Editing, answered by the focused widget when it has the slot.
    for (const char* slot : {"undo", "redo", "cut", "copy", "paste", "selectAll"})
        simple(QString::fromLatin1(slot), [this, slot] { runEditCommand(slot); });
}

// Settings items are tried first; only what they do not answer is looked up as a command.
bool AppCommands::perform(const MenuSpec& item)
{
    if (SettingsMenus::perform(item))
        return true;
    return perform(item.command, item.value);
}

// True means that a handler was found, not that it had an effect: "addSelectionToQueue" returns
// true with nothing selected, an unregistered name returns false.
bool AppCommands::perform(const QString& command, const QVariant& value)
{
    const auto found = m_handlers.find(command);
    if (found == m_handlers.end())
        return false;
    found->second(value);
    return true;
}

// Windows that are already hidden are not in visibleWindows(), so hiding twice does not list a
// tool window twice.
void AppCommands::hideApplication()
{
    for (QWidget* window : visibleWindows()) {
        if (window->windowType() == Qt::Tool) {  // no taskbar entry to bring it back from
            window->hide();
            m_hiddenTools << window;
        } else {
            window->showMinimized();
        }
    }
}

// Brings the tool windows back even when there is no main window to show.
void AppCommands::showMainWindow()
{
    if (MainWindowController* controller = m_mainWindow ? m_mainWindow() : nullptr)
        controller->showWindow();
    showHiddenTools();
}

void AppCommands::showHiddenTools()
{
    // The list is emptied before the first show(), so if showing a window activates the
    // application and leads back here, nothing is handled twice. Windows destroyed in the meantime
    // read null and are skipped.
    for (const QPointer<QWidget>& window : std::exchange(m_hiddenTools, {}))
        if (window)
            window->show();
}

// Fills only empty slots and notes each in m_plugged, so hooks set by others stay and a second
// call adds nothing. The functions capture this object, so unplugFromShell() has to run before it
// is destroyed.
void AppCommands::plugIntoShell()
{
    ShellViews& views = ShellViews::shared();
    if (!views.addMusic) {
        views.addMusic = [this] { addMusic(); };
        m_plugged << QStringLiteral("addMusic");
    }
    if (!views.importM3U) {
        views.importM3U = [this] { PlaylistIO::importM3U(mainWindowWidget()); };
        m_plugged << QStringLiteral("importM3U");
    }
    if (!shellCommand(QStringLiteral("sendFeedback"))) {
        views.commands[QStringLiteral("sendFeedback")] = [this] { sendFeedback(); };
        m_plugged << QStringLiteral("sendFeedback");
    }
}

// Goes by the recorded names alone and leaves slots that were already filled at plugging time.
// Clearing the record makes a repeated call harmless.
void AppCommands::unplugFromShell()
{
    ShellViews& views = ShellViews::shared();
    for (const QString& slot : std::as_const(m_plugged)) {
        if (slot == QLatin1String("addMusic"))
            views.addMusic = nullptr;
        else if (slot == QLatin1String("importM3U"))
            views.importM3U = nullptr;
        else
            views.commands.erase(slot);
    }
    m_plugged.clear();
}

// Null when there is no main window; callers pass it on as the parent for panels or check it
// first.
QWidget* AppCommands::mainWindowWidget() const
{
    MainWindowController* controller = m_mainWindow ? m_mainWindow() : nullptr;
    return controller ? controller->window() : nullptr;
}

void AppCommands::addMusic()
{
    FilePanelRequest panel;
    panel.title = tr("Agregar música");
    panel.confirmTitle = tr("Agregar");
    panel.allowsMultiple = true;
    panel.nameFilters = audioFilePanelFilters();
    // An empty choice ends in importPaths, which returns without importing.
    importPaths(Dialogs::shared().openFilesAndFolders(panel, mainWindowWidget()));
}

void AppCommands::importPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    // A shell flow takes over the import completely; the direct import below is only for when none
    // is set.
    if (const auto& flow = ShellViews::shared().importWithFollowUp) {
        flow(urls);
        return;
    }
    // The list is captured by value because the import can go on after this function has returned.
    spawn([urls]() -> QCoro::Task<> { co_await LibraryManager::shared().importURLs(urls); });
}

// Works on the active track list and does nothing without one or with an empty selection.
void AppCommands::addSelectionToQueue()
{
    TrackListViewController* list = TrackListViewController::active();
    if (!list)
        return;
    const QList<Track> tracks = list->selectedTracks();
    if (!tracks.isEmpty())
        PlayerManager::shared().addToQueue(tracks);
}

void AppCommands::addAllToQueue()
{
    TrackListViewController* list = TrackListViewController::active();
    if (!list)
        return;
    // Takes the tracks the list displays, not its selection.
    const QList<Track> tracks = list->displayed();
    if (!tracks.isEmpty())
        PlayerManager::shared().addToQueue(tracks);
}

// Has no fallback here: without a shell hook the command does nothing.
void AppCommands::showPreferences()
{
    if (const auto* hook = shellCommand(QStringLiteral("showPreferences")))
        (*hook)();
}

void AppCommands::sendFeedback()
{
    m_feedback.send(mainWindowWidget());
}

// The lookup needs the full signature, so "copy" becomes "copy()", while the call takes the bare
// name. Checking first means that a focused widget without the slot, such as a plain button, is
// passed over quietly instead of causing a Qt warning.
void AppCommands::runEditCommand(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

}  // namespace sondrel
