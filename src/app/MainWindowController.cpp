/*
 * Builds the main window from the rail, the content column and the now-playing pane, and keeps its
 * frame and minimum size in step with the pane and the screen. The constructor restores the stored
 * layout and connects everything; the first showWindow() then places the window on the screen.
 * Frame and divider changes pass through one delayed timer to the settings, while m_restoring
 * holds back both saving and growing to the minimum as the code itself sets the geometry. Menu
 * commands and notifications end in the content column, a panel or a registered hook. Import
 * progress and save problems share the window title, with m_subtitle recording whose text is
 * showing.
 */
#include "app/MainWindowController.h"

#include "app/ContentColumnViewController.h"
#include "app/MainSplitter.h"
#include "app/MainWindow.h"
#include "app/MainWindowGeometry.h"
#include "app/PanelRegistry.h"
#include "app/PlaceholderPage.h"
#include "app/RailViewController.h"
#include "app/RootView.h"
#include "library/LibraryManager.h"
#include "platform/Dialogs.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenFit.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/MenuRealizer.h"
#include "platform/widgets/WindowFit.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "shell/ShellViews.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitterHandle>
#include <QTimer>
#include <QWindow>

namespace sondrel {

namespace G = MainWindowGeometry;

namespace {
// Each resize, move or divider step starts the wait again, so a drag is written once, 400 ms after
// its last event.
constexpr int kAutosaveDelayMs = 400;

// Whether `window` is `top` or a dialog over it.
bool isWithin(const QWidget* window, const QWidget* top)
{
    // Climbs from window to owning window: a dialog opened from a widget inside `top` reaches it
    // in one step. A null window, as when the application is not active, gives false.
    for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == top)
            return true;
    }
    return false;
}
}  // namespace

MainWindowController::MainWindowController(QObject* parent)
    : QObject(parent), m_lastNowPlayingWidth(G::kInitialPaneWidth)
{
    buildWindow();
}

// The window has no parent to delete it. The root view goes with it as its central widget.
MainWindowController::~MainWindowController() { delete m_window; }

void MainWindowController::buildWindow()
{
    // 1. The four views.
    m_rail = new RailViewController;
    m_content = new ContentColumnViewController;
    // The factory may be unset or may return null; the placeholder covers both cases, so the split
    // gets its second pane either way.
    const auto& paneFactory = ShellViews::shared().nowPlayingPane;
    m_nowPlaying = paneFactory ? paneFactory() : nullptr;
    if (!m_nowPlaying)
        m_nowPlaying = new PlaceholderPage(tr("Now Playing"));
    m_nowPlaying->setObjectName(QStringLiteral("now-playing"));

    // 2. The split: content at the left, the pane at the right at 0.4 of the width.
    m_split = new MainSplitter(m_content, m_nowPlaying);

    // 3–4. The root view and the window.
    m_root = new RootView(m_rail, m_split);
    m_window = new MainWindow;
    m_window->setCentralWidget(m_root);
    m_window->setWindowTitle(QStringLiteral("Sondrel"));
    m_autosave = new QTimer(this);
    m_autosave->setSingleShot(true);
    m_autosave->setInterval(kAutosaveDelayMs);
    connect(m_autosave, &QTimer::timeout, this, [this]() { saveState(); });
    // Runs before the callbacks and connections below exist, so setting the stored geometry does
    // not reach them.
    restoreFrame();

    // 5–7. Window events and the pane's collapsed state.
    m_window->onResized = [this]() {
        enforceMinimumFrame();
        scheduleAutosave();
    };
    m_window->onMoved = [this]() { scheduleAutosave(); };
    // Saved directly, because scheduleAutosave() ignores a window that is no longer visible.
    m_window->onHidden = [this]() { saveState(); };
    m_root->onExpandNowPlaying = [this]() { setNowPlayingCollapsed(false); };
    connect(m_split, &MainSplitter::paneCollapsedChanged, this, [this]() { nowPlayingCollapseChanged(); });
    connect(m_split, &MainSplitter::layoutChanged, this, [this]() { scheduleAutosave(); });
    // The split was restored before the connections above were made, so its collapsed state is
    // applied once by hand.
    nowPlayingCollapseChanged();

    // 8. The rail's choices.
    m_rail->onSelect = [this](RailSection section) { m_content->showSection(section); };
    m_rail->onMore = [this](QWidget* anchor) { showMoreMenu(anchor); };

    // 9–11. Theme and opacity.
    applyTheme();
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        applyTheme();
    });
    if (ThemeManager* store = ThemeManager::shared()) {
        const auto followOpacity = [this, store = QPointer<ThemeManager>(store)]() {
            if (store)
                m_window->setWindowOpacity(G::clampedOpacity(store->windowOpacity()));
        };
        // The signal reports only later changes, so the current opacity is applied here first.
        followOpacity();
        connect(store, &ThemeManager::windowOpacityChanged, this, followOpacity);
    }

    // 12. Album and artist requests, import progress, the follow-up's status and failed saves.
    NotificationCenter::shared().observe(showAlbumNotification, this,
                                         [this](const QVariant& object) { showAlbum(object); });
    NotificationCenter::shared().observe(showArtistNotification, this,
                                         [this](const QVariant& object) { showArtist(object); });
    observeImportProgress();
    QPointer<MainWindowController> self(this);
    // This handler sits in a shared registry with no connection that would end together with the
    // controller, hence the guarded pointer. No text and an empty text both clear the status line.
    ShellViews::shared().importFollowUpStatusHandler = [self](const std::optional<QString>& text) {
        if (self && self->m_window)
            self->setSubtitle(text.value_or(QString()));
    };
    observeSaveFailures();
}

void MainWindowController::restoreFrame()
{
    m_restoring = true;
    UserDefaults& defaults = UserDefaults::standard();
    m_window->resize(int(G::kDefaultWidth), int(G::kDefaultHeight));
    bool restored = false;
    if (const auto frame = defaults.dataValue(windowAutosaveKey))
        restored = WindowFit::restoreFrame(m_window, *frame);
    // A stored frame counts only if it could be read and is not too small. placeOnScreen() uses
    // the same flag to choose between keeping the window where it was and centring it at the
    // default size.
    m_frameRestored = restored && !G::restoredFrameTooSmall(m_window->size());
    if (!m_frameRestored) {
        m_window->resize(int(G::kDefaultWidth), int(G::kDefaultHeight));
        if (QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    // The split starts with the pane at 0.4 of the width, unless its stored state says otherwise.
    m_root->resize(m_window->size());
    const int splitWidth = std::max(0, m_window->width() - int(G::kRailWidth));
    const int pane = std::clamp(int(splitWidth * 0.4), int(G::kPaneMinWidth), int(G::kPaneMaxWidth));
    // setSizes() shares out the splitter's current width, so the split first gets the size it will
    // have beside the rail. A split 1000 px wide gives the pane 400, if its limits allow that, and
    // the content 599, leaving 1 px for the divider.
    m_split->resize(splitWidth, m_window->height());
    m_split->setSizes({splitWidth - pane - 1, pane});
    if (const auto state = defaults.dataValue(splitAutosaveKey))
        m_split->restoreState(*state);
    m_restoring = false;
}

void MainWindowController::placeOnScreen()
{
    m_placed = true;
    // updateMinimumSizes() ends in enforceMinimumFrame(), which this flag turns into a no-op until
    // the window has its place.
    m_restoring = true;
    // The minimum first, so that it gives way before the window shrinks to the screen.
    updateMinimumSizes();
    const QRect area = availableArea();
    if (m_frameRestored)
        WindowFit::keepInside(m_window, area);
    else
        WindowFit::centre(m_window, QSize(int(G::kDefaultWidth), int(G::kDefaultHeight)), area);
    m_restoring = false;
    // The window manager's real title bar may be taller than allowed for.
    QPointer<MainWindowController> self(this);
    WindowFit::keepInsideOnceDecorated(m_window, [self] {
        if (self)
            self->updateMinimumSizes();
    });
}

void MainWindowController::followScreen()
{
    // The native window may not exist before the first show; nothing is connected then, and
    // showWindow() calls this again after show().
    QWindow* handle = m_window->windowHandle();
    if (!handle)
        return;
    // The window's signal is connected once for good, while the connection to the screen below is
    // renewed at each change of screen.
    if (!m_followingWindowScreen) {
        m_followingWindowScreen = true;
        connect(handle, &QWindow::screenChanged, this, [this] {
            followScreen();
            updateMinimumSizes();
        });
    }
    QScreen* screen = handle->screen();
    if (m_followedScreen == screen)
        return;
    // Drops all connections from the old screen to this object, so that later changes to a screen
    // the window has left do not alter its minimum.
    if (m_followedScreen)
        disconnect(m_followedScreen, nullptr, this, nullptr);
    m_followedScreen = screen;
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { updateMinimumSizes(); });
}

QRect MainWindowController::availableArea() const
{
    // An area supplied by the hook takes precedence; an unset hook or an empty answer falls back
    // to the window's own screen area.
    if (visibleArea)
        if (const auto area = visibleArea())
            return area->toRect();
    return WindowFit::availableArea(m_window);
}

int MainWindowController::menuHeight() const
{
    // Once shown, the height is measured: a window of 740 with a root view of 716 has 24 above it.
    // Before that the layout has not settled, so the menu bar's size hint stands in, and a native
    // menu bar takes no room inside the window.
    if (m_window->isVisible())
        return m_window->height() - m_root->height();
    const auto* bar = qobject_cast<const QMenuBar*>(m_window->menuWidget());
    if (!bar || bar->isHidden() || bar->isNativeMenuBar())
        return 0;
    return bar->sizeHint().height();
}

QSizeF MainWindowController::contentRoom() const
{
    const QSize room = ScreenFit::room(availableArea(), WindowFit::decoration(m_window));
    // A room 1000 px high with a 24 px menu bar leaves 976 for the root view. The height stops at
    // 0 when the menu bar needs more than there is.
    return QSizeF(room.width(), std::max(0, room.height() - menuHeight()));
}

QRectF MainWindowController::contentArea() const
{
    const QMargins frame = WindowFit::decoration(m_window);
    const QRect area = availableArea();
    // The origin skips the window's frame but not the menu bar. contentFrame() does the same: it
    // keeps the window's own y and takes the menu off the height only, so the two rectangles can
    // be compared.
    return QRectF(area.x() + frame.left(), area.y() + frame.top(), contentRoom().width(), contentRoom().height());
}

void MainWindowController::showWindow()
{
    // Back from minimized (as "Ocultar Sondrel" leaves it), still maximized or full screen if it was.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    // Placed before show(), so the window does not appear in one spot and then jump to another.
    if (!m_placed)
        placeOnScreen();
    m_window->show();
    followScreen();
    m_window->raise();
    m_window->activateWindow();
    // A question open over the window stays above it and keeps the keyboard.
    if (QWidget* question = QApplication::activeModalWidget()) {
        question->raise();
        question->activateWindow();
    }
}

// ---- now-playing pane ----

bool MainWindowController::isNowPlayingCollapsed() const { return m_split->isPaneCollapsed(); }

QSize MainWindowController::minimumContentSize() const { return m_root->minimumSize(); }

bool MainWindowController::windowMayResize() const
{
    // The window system sets the size in these states. Collapsing and expanding hand this answer
    // to the geometry functions along with the frame.
    return !m_window->isFullScreen() && !m_window->isMaximized();
}

QRectF MainWindowController::contentFrame() const
{
    // The window's client area less anything above the root view (a menu bar).
    const QRect frame = m_window->geometry();
    // A client area 740 px high with a root view of 716 gives a content frame of 716 at the same x
    // and y.
    const int above = m_window->height() - m_root->height();
    return QRectF(frame.x(), frame.y(), frame.width(), frame.height() - above);
}

void MainWindowController::setContentFrame(const QRectF& frame)
{
    // Adds back what contentFrame() took off, so setting the frame just read leaves the window as
    // it was.
    const int above = m_window->height() - m_root->height();
    m_window->setGeometry(QRectF(frame.x(), frame.y(), frame.width(), frame.height() + above).toRect());
}

void MainWindowController::setNowPlayingCollapsed(bool collapse)
{
    if (!m_window || collapse == isNowPlayingCollapsed())
        return;
    const bool resize = windowMayResize();
    const double minWidth = minimumContentSize().width();
    if (collapse) {
        const double paneWidth = m_split->paneWidth();
        const auto result = G::collapse(contentFrame(), paneWidth, minWidth, m_lastNowPlayingWidth, m_heightAdded, resize);
        // The width kept here is what a later expand starts from. The added height, which
        // expanding also sets, is handed to the next collapse.
        m_lastNowPlayingWidth = result.lastPaneWidth;
        m_heightAdded = result.heightAdded;
        // The order matters: the minimum is worked out from the split's state, and the window
        // cannot become narrower while the old minimum holds. So the pane closes first, then the
        // minimum drops, then the frame changes.
        m_split->setPaneCollapsed(true);
        updateMinimumSizes();
        if (result.frame)
            setContentFrame(*result.frame);
        return;
    }
    // Asks for the minimum of the expanded state, although the split itself is still collapsed at
    // this point.
    const QSizeF minimum = G::minimumContentSize(false, contentRoom());
    const auto result = G::expand(contentFrame(), m_lastNowPlayingWidth, contentArea(), resize, minimum.height());
    m_heightAdded = result.heightAdded;
    if (result.frame)
        setContentFrame(*result.frame);
    // The width is still the collapsed minimum read at the top. The expanded one follows when the
    // pane opens and nowPlayingCollapseChanged() runs.
    m_root->setMinimumSize(int(minWidth), int(minimum.height()));
    // Once the window has its new size, the pane gets exactly its width.
    const int paneWidth = int(result.paneWidth);
    QPointer<MainWindowController> self(this);
    // Until this queued step runs, isNowPlayingCollapsed() still answers true. Opening the pane
    // emits paneCollapsedChanged, which hides the edge and updates the minimum.
    QTimer::singleShot(0, this, [self, paneWidth]() {
        if (self)
            self->m_split->setPaneCollapsed(false, paneWidth);
    });
}

void MainWindowController::toggleNowPlaying() { setNowPlayingCollapsed(!isNowPlayingCollapsed()); }

void MainWindowController::nowPlayingCollapseChanged()
{
    const bool collapsed = isNowPlayingCollapsed();
    if (m_root->edgeVisible() != collapsed)
        m_root->setEdgeVisible(collapsed);
    updateMinimumSizes();
}

void MainWindowController::updateMinimumSizes()
{
    // The minimum depends on the room on the screen as well as on the pane, so changes of screen,
    // available area and window decoration come through here too.
    const QSizeF minimum = G::minimumContentSize(isNowPlayingCollapsed(), contentRoom());
    m_root->setMinimumSize(minimum.toSize());
    // The window's own minimum follows at once, not at the next layout pass: a resize now may go below the old one.
    if (QLayout* layout = m_window->layout())
        layout->activate();
    enforceMinimumFrame();
}

void MainWindowController::enforceMinimumFrame()
{
    // A full-screen window keeps the size the system gave it, and a frame being restored or placed
    // must not be altered halfway.
    if (m_window->isFullScreen() || m_restoring)
        return;
    // Growing the frame resizes the window, which leads back here through onResized. An empty
    // result, meaning that nothing needs to grow, ends that round.
    const auto grown = G::enforceMinimum(contentFrame(), QSizeF(minimumContentSize()));
    if (grown)
        setContentFrame(*grown);
}

// ---- commands ----

void MainWindowController::followContentSection()
{
    // The content column can reach the library without the rail having been used, for example
    // through a search or a view mode. The rail then follows; in other sections it is left alone.
    if (m_content->section() == RailSection::library && m_rail->selected() != RailSection::library)
        m_rail->select(RailSection::library, false);
}

void MainWindowController::focusSearch()
{
    m_content->focusSearch();
    followContentSection();
}

void MainWindowController::chooseViewMode(const QVariant& value)
{
    // The value comes from a menu item as a variant. Anything but a string, or a string that names
    // no view mode, is ignored without changing the section.
    if (value.typeId() != QMetaType::QString)
        return;
    const auto mode = libraryViewMode::fromRaw(value.toString());
    if (!mode)
        return;
    m_content->setViewMode(*mode);
    followContentSection();
}

void MainWindowController::showDurationPlaylist()
{
    // Without a registered presenter the command does nothing.
    if (const auto& present = ShellViews::shared().newDurationPlaylist)
        present(m_content);
}

QList<MenuSpec> MainWindowController::moreMenu() const
{
    const auto item = [](const char* title, const char* command, const char* symbol) {
        return MenuSpec::item(tr(title), QString::fromLatin1(command)).withSymbol(QString::fromLatin1(symbol), 14);
    };
    // The second string of each item is the key handleMoreMenu() dispatches on, so the two must
    // change together. toggleMiniPlayer, showPreferences and sendFeedback have no branch of their
    // own there and act only through a handler registered in ShellViews.
    return {
        item("Agregar música…", "addMusic", "square.and.arrow.down"),
        item("Importar lista M3U…", "importM3U", "music.note.list"),
        MenuSpec::separator(),
        item("Biblioteca", "showLibraryAdmin", "externaldrive"),
        item("Estadísticas", "showStats", "chart.bar"),
        item("Logros", "showAchievements", "rosette"),
        item("Lista por duración…", "showDurationPlaylist", "clock"),
        MenuSpec::separator(),
        item("Mostrar / ocultar Now Playing", "toggleNowPlaying", "sidebar.right"),
        item("Miniplayer", "toggleMiniPlayer", "pip"),
        MenuSpec::separator(),
        item("Preferencias…", "showPreferences", "gearshape"),
        item("Sugerencias…", "sendFeedback", "envelope"),
        item("Acerca de Sondrel", "showAbout", "info.circle"),
    };
}

void MainWindowController::showMoreMenu(QWidget* anchor)
{
    if (!anchor)
        return;
    QPointer<MainWindowController> self(this);
    QMenu* menu = MenuRealizer::build(moreMenu(), [self](const MenuSpec& item) {
        if (self)
            self->handleMoreMenu(item);
    }, anchor);
    // Opens 6 px to the right of the anchor, level with its top: for an anchor 48 px wide that is
    // the point (54, 0) in its coordinates.
    menu->popup(anchor->mapToGlobal(QPoint(anchor->width() + 6, 0)));
}

void MainWindowController::handleMoreMenu(const MenuSpec& item)
{
    // The order sets who wins. The two commands of this class come first and cannot be replaced; a
    // registered handler goes before the import hooks and the panels.
    const QString& command = item.command;
    if (command == QLatin1String("showDurationPlaylist"))
        return showDurationPlaylist();
    if (command == QLatin1String("toggleNowPlaying"))
        return toggleNowPlaying();
    const ShellViews& views = ShellViews::shared();
    const auto registered = views.commands.find(command);
    // An entry that holds an empty function counts as not registered, and the search goes on.
    if (registered != views.commands.end() && registered->second)
        return registered->second();
    if (command == QLatin1String("addMusic") && views.addMusic)
        return views.addMusic();
    if (command == QLatin1String("importM3U") && views.importM3U)
        return views.importM3U();
    // Maps a command to its panel's key, so showStats opens "stats". A command that matches
    // nothing here either is dropped silently.
    static const std::pair<const char*, const char*> panels[] = {
        {"showLibraryAdmin", "libraryAdmin"}, {"showStats", "stats"}, {"showAchievements", "achievements"},
        {"showAbout", "about"}};
    for (const auto& [action, key] : panels)
        if (command == QLatin1String(action))
            PanelRegistry::shared().show(QString::fromLatin1(key));
}

void MainWindowController::showAlbum(const QVariant& object)
{
    if (object.typeId() != QMetaType::QString)
        return;
    const QString name = object.toString();
    // An empty name is a valid request, for the tracks without an album; only the title shown is
    // replaced.
    openInLibrary(libraryAlbum(name), name.isEmpty() ? tr("Sin álbum") : name);
}

void MainWindowController::showArtist(const QVariant& object)
{
    if (object.typeId() != QMetaType::QString)
        return;
    const QString name = object.toString();
    openInLibrary(libraryArtist(name), name);
}

void MainWindowController::openInLibrary(const LibrarySource& source, const QString& title)
{
    m_rail->select(RailSection::library, false);
    m_content->setSection(RailSection::library);
    m_content->open(source, title);
}

// ---- status line ----

void MainWindowController::setSubtitle(const QString& text)
{
    // Kept without the application name, so that later code can compare it with the text it set
    // and clear only its own line. "Importando 3 de 10…" is stored as it is and shown as
    // "Importando 3 de 10… — Sondrel".
    m_subtitle = text;
    // The window system appends the application's display name unless the title already ends with it.
    m_window->setWindowTitle(text.isEmpty() ? QStringLiteral("Sondrel") : text + QStringLiteral(" — Sondrel"));
}

void MainWindowController::observeImportProgress()
{
    LibraryManager& library = LibraryManager::shared();
    const auto update = [this, &library]() {
        // The translated text serves as the printf format, so a translation must keep both %lld,
        // with the imported count before the total.
        if (library.isImporting())
            setSubtitle(QString::asprintf(tr("Importando %lld de %lld…").toUtf8().constData(),
                                          static_cast<long long>(library.importedCount()),
                                          static_cast<long long>(library.importTotal())));
        else
            setSubtitle(QString());
    };
    // Run once by hand, in case an import is already under way when the window is built.
    update();
    connect(&library, &LibraryManager::isImportingChanged, this, update);
    connect(&library, &LibraryManager::importedCountChanged, this, update);
    connect(&library, &LibraryManager::importTotalChanged, this, update);
    // Must be connected after `update`: slots run in the order of connection, so at the end of an
    // import the progress text is cleared first and the outcome written second. The other way
    // round, the outcome would be wiped at once.
    connect(&library, &LibraryManager::isImportingChanged, this, [this, &library]() {
        if (!library.isImporting())
            reportImportOutcome();
    });
}

QString MainWindowController::importProblemsText(qsizetype count)
{
    return count == 1 ? tr("1 archivo con problemas al importar")
                      : tr("%1 archivos con problemas al importar").arg(count);
}

void MainWindowController::reportImportOutcome()
{
    const LibraryManager& library = LibraryManager::shared();
    const QStringList warnings = library.importWarnings();
    QString line;
    // Warnings take precedence over the error, and of an error with several lines only the first
    // is shown. An import with neither leaves the title as the progress handler set it.
    if (!warnings.isEmpty())
        line = importProblemsText(warnings.size());
    else if (library.importError())
        line = library.importError()->section(QLatin1Char('\n'), 0, 0);  // "Todos los archivos ya estaban…"
    if (line.isEmpty())
        return;
    setSubtitle(line);
    QPointer<MainWindowController> self(this);
    // By the time this runs, another import or a save problem may have taken over the line. It is
    // cleared only if it still holds this outcome.
    QTimer::singleShot(int(importOutcomeSeconds * 1000), this, [self, line]() {
        if (self && self->m_subtitle == line)
            self->setSubtitle(QString());
    });
    if (!warnings.isEmpty())
        showImportProblems(warnings);
}

void MainWindowController::showImportProblems(const QStringList& warnings)
{
    // The import's own follow-up questions come first: the list waits until no dialog is up.
    auto* wait = new QTimer(this);
    wait->setInterval(200);
    // Holds its own copy of the warnings, because the library may have begun another import before
    // the list can be shown.
    connect(wait, &QTimer::timeout, this, [this, wait, warnings]() {
        // The timer repeats, so returning here means another try 200 ms later. An open menu holds
        // the list back just as a dialog does.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return;
        // Deferred, since this code is running inside the timer's own signal.
        wait->deleteLater();
        AlertRequest request;
        request.message = importProblemsText(warnings.size());
        request.informative = tr("Cada línea dice el archivo y el motivo.");
        request.style = AlertStyle::informational;
        request.accessory = [warnings]() -> QWidget* {
            auto* list = new QPlainTextEdit(warnings.join(QLatin1Char('\n')));
            list->setReadOnly(true);
            // A long path scrolls sideways instead of wrapping, which keeps each file and its
            // reason on one line.
            list->setLineWrapMode(QPlainTextEdit::NoWrap);
            list->setMinimumSize(420, 140);
            list->setMaximumHeight(260);
            return list;
        };
        Dialogs::shared().alert(request, m_window);
    });
    wait->start();
}

void MainWindowController::observeSaveFailures()
{
    // The stores have already written the console line; the window says it too. The settings may have failed
    // before the window was there to listen (they are written during launch), and are told once per reason.
    const auto text = [](const QString& fileName, const QString& errorText) {
        return tr("No se pudo guardar %1: %2").arg(fileName, errorText);
    };
    connect(&LibraryManager::shared(), &LibraryManager::saveFailed, this,
            [this, text](const QString& fileName, const QString& errorText) { setSubtitle(text(fileName, errorText)); });
    // A settings write is told where the user is: in Preferencias while it is the active window (most changes are
    // made there), else here; a write that succeeds afterwards takes the text away.
    const auto tellSettings = [this, text](const QString& fileName, const QString& errorText) {
        // Stores the new problem and keeps the previous one, which is needed below to tell whether
        // the title still shows it.
        const QString earlier = std::exchange(m_settingsProblem, text(fileName, errorText));
        PreferencesWindow* preferences = PreferencesWindow::shared();
        // A dialog opened over the preferences window counts as being in it, which is why the
        // active window is not compared directly.
        if (preferences && preferences->isVisible() && isWithin(QApplication::activeWindow(), preferences)) {
            preferences->showProblem(m_settingsProblem);
            // The problem has moved to the preferences window, so the older text leaves the title,
            // unless something else has replaced it there.
            if (!earlier.isEmpty() && m_subtitle == earlier)
                setSubtitle(QString());
        } else {
            // Clears any earlier text in the preferences window, so that the problem is not shown
            // in two places.
            if (preferences)
                preferences->showProblem(QString());
            setSubtitle(m_settingsProblem);
        }
    };
    connect(&LibraryManager::shared(), &LibraryManager::coversRecovered, this, &MainWindowController::setSubtitle);
    UserDefaults& defaults = UserDefaults::standard();
    connect(&defaults, &UserDefaults::writeFailed, this, tellSettings);
    connect(&defaults, &UserDefaults::writeRecovered, this, [this]() {
        // The comparison needs the stored text, so m_settingsProblem is cleared only at the end. A
        // title that has since changed to something else, such as import progress, stays.
        if (!m_settingsProblem.isEmpty() && m_subtitle == m_settingsProblem)
            setSubtitle(QString());
        if (PreferencesWindow* preferences = PreferencesWindow::shared())
            preferences->showProblem(QString());
        m_settingsProblem.clear();
    });
    // A failure from before the connections above sent its signal to nobody here, so the error
    // still standing is reported by hand.
    if (!defaults.writeError().isEmpty())
        tellSettings(defaults.fileName(), defaults.writeError());
}

// ---- theme and autosave ----

void MainWindowController::applyTheme()
{
    m_window->setPalette(ShellStyle::windowPalette(ShellStyle::isDark(), ShellStyle::background()));
    // Handle 1 is the one between the two panes. It reads its colour each time it paints, so a
    // repaint is enough to take on the new theme.
    if (QSplitterHandle* divider = m_split->handle(1))
        divider->update();
    m_root->update();
}

void MainWindowController::scheduleAutosave()
{
    // Events before the first show or during a restore do not count as the user's changes. start()
    // on a running timer begins the delay anew.
    if (!m_restoring && m_window->isVisible())
        m_autosave->start();
}

void MainWindowController::saveState()
{
    // This write covers whatever the timer was waiting to save, as when the window is hidden
    // within 400 ms of a move.
    m_autosave->stop();
    if (m_restoring)
        return;
    UserDefaults& defaults = UserDefaults::standard();
    // restoreFrame() reads these same two keys at the next launch, so a change to what is stored
    // here must be matched there.
    defaults.set(windowAutosaveKey, m_window->saveGeometry());
    defaults.set(splitAutosaveKey, m_split->saveState());
}

}  // namespace sondrel
