// Renders the application's windows with a small demo library into PNG files, for review.
// Usage: sondrel-screenshots [output folder]   (the offscreen platform is used unless one is set)
//
// Each scene prepares the running application and names the widget to capture; add scenes to the
// list in scenes() as windows are built.

#include "DemoLibrary.h"

#include "admin/LibraryAdminController.h"
#include "admin/widgets/DuplicatesReviewSheet.h"
#include "admin/widgets/LibraryAdminView.h"
#include "app/AppDelegate.h"
#include "app/ContentColumnViewController.h"
#include "app/LibraryViewMode.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/PanelRegistry.h"
#include "app/RailViewController.h"
#include "library/LibraryManager.h"
#include "playback/PlayerManager.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/MenuRealizer.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "prefs/widgets/ThemeEditorView.h"
#include "settings/ThemeManager.h"
#include "stats/widgets/AchPopover.h"
#include "stats/widgets/AchievementsView.h"
#include "stats/widgets/StatsView.h"
#include "sync/CloudSyncManager.h"
#include "views/miniplayer/MiniPlayerView.h"
#include "views/miniplayer/MiniPlayerWindowController.h"
#include "views/nowplaying/NowPlayingPane.h"
#include "views/nowplaying/QueuePopover.h"
#include "library/LibraryManager.h"
#include "views/editors/PlaylistEditorViewController.h"
#include "views/editors/SmartAppearancePickerViewController.h"
#include "views/editors/SmartPlaylistEditorViewController.h"
#include "views/rail/PlaylistTrackPickerViewController.h"
#include "views/trackeditor/TrackInfoEditorViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <functional>

using namespace sondrel;

namespace {

struct Scene {
    QString name;
    // Prepares the application and returns the widget to capture (null: the main window).
    std::function<QWidget*(MainWindowController&)> prepare;
};

void settle(int milliseconds = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// The preferences window on one of its tabs.
QWidget* preferencesTab(int index)
{
    PreferencesWindow* window = PreferencesWindow::showShared();
    window->selectTab(index);
    return window;
}

// Puts the first demo tracks into the player as a stored session, paused 75 s into the first.
void loadDemoSession()
{
    const QList<Track> tracks = LibraryManager::shared().tracks().mid(0, 6);
    if (tracks.isEmpty() || PlayerManager::shared().currentTrack())
        return;
    QVariantList ids;
    for (const Track& track : tracks)
        ids << track.id.toString(QUuid::WithoutBraces).toUpper();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(QStringLiteral("session.trackID"), ids.first());
    defaults.set(QStringLiteral("session.queueIDs"), ids);
    defaults.set(QStringLiteral("session.index"), 0);
    defaults.set(QStringLiteral("session.time"), 75.0);
    PlayerManager::shared().restoreSession(LibraryManager::shared().tracks());
}

NowPlayingPane* nowPlayingPane(MainWindowController& main)
{
    main.window()->resize(1240, 780);
    main.setNowPlayingCollapsed(false);
    loadDemoSession();
    return main.window()->findChild<NowPlayingPane*>();
}

QWidget* miniPlayer(MiniPlayerStyle style)
{
    loadDemoSession();
    ThemeManager::shared()->setMiniPlayerStyle(style);
    MiniPlayerWindowController& mini = MiniPlayerWindowController::shared();
    if (!mini.isVisible())
        mini.toggle();
    settle(200);
    return mini.window();
}

// The statistics window scrolled so that `section` is in view.
QWidget* showStatsSection(statspage::Section section, bool atBottom)
{
    QWidget* window = PanelRegistry::shared().show(QStringLiteral("stats"));
    auto* view = window->findChild<StatsView*>();
    settle();
    if (QWidget* target = view ? view->sectionWidget(section) : nullptr) {
        auto* scroll = view->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(atBottom ? scroll->verticalScrollBar()->maximum() : target->y() - 20);
    }
    return window;
}

// Closes the sheets a scene opened over the main window.
void closeSheets(MainWindowController& main)
{
    for (QDialog* sheet : main.window()->findChildren<QDialog*>())
        sheet->close();
}

QList<Scene> scenes()
{
    return {
        {QStringLiteral("playlist-editor"),
         [](MainWindowController& main) -> QWidget* {
             const QList<Playlist>& lists = LibraryManager::shared().playlists();
             if (lists.isEmpty())
                 return nullptr;
             return PlaylistEditorViewController::present(lists.first(), main.window());
         }},
        {QStringLiteral("smart-playlist-editor"),
         [](MainWindowController& main) -> QWidget* {
             closeSheets(main);
             const QList<SmartPlaylist>& lists = LibraryManager::shared().smartPlaylists();
             auto* sheet = SmartPlaylistEditorViewController::present(
                 lists.isEmpty() ? std::nullopt : std::optional<SmartPlaylist>(lists.first()), main.window());
             if (sheet) {
                 for (int kind : {0, 7, 9})
                     sheet->addRuleChosen(kind);
             }
             return sheet;
         }},
        {QStringLiteral("smart-appearance-picker"),
         [](MainWindowController& main) -> QWidget* {
             auto* sheet = main.window()->findChild<SmartPlaylistEditorViewController*>();
             if (!sheet)
                 return nullptr;
             sheet->toggleAppearancePopover();
             return sheet->appearancePicker() ? sheet->appearancePicker()->window() : nullptr;
         }},
        {QStringLiteral("track-picker"),
         [](MainWindowController& main) -> QWidget* {
             closeSheets(main);
             const QList<Playlist>& lists = LibraryManager::shared().playlists();
             if (lists.isEmpty())
                 return nullptr;
             return PlaylistTrackPickerViewController::present(lists.first().id, main.window());
         }},
        {QStringLiteral("main-window-playlist-rail"),
         [](MainWindowController& main) -> QWidget* {
             closeSheets(main);
             main.rail().select(RailSection::playlists, true);
             return nullptr;
         }},
        {QStringLiteral("main-window"),
         [](MainWindowController& main) -> QWidget* {
             main.rail().select(RailSection::library, true);
             main.content().setViewMode(LibraryViewMode::list);
             return nullptr;
         }},
        {QStringLiteral("main-window-now-playing-collapsed"),
         [](MainWindowController& main) -> QWidget* {
             main.setNowPlayingCollapsed(true);
             return nullptr;
         }},
        {QStringLiteral("main-window-playlists"),
         [](MainWindowController& main) -> QWidget* {
             // One playlist's songs under its bar, opened from the playlist browser.
             main.setNowPlayingCollapsed(false);
             ThemeManager::shared()->setUseColumnPlaylistBrowser(false);
             main.rail().select(RailSection::playlists, true);
             const QList<Playlist>& lists = LibraryManager::shared().playlists();
             if (!lists.isEmpty())
                 main.content().open(LibrarySource::playlist(lists.first().id), lists.first().name);
             return nullptr;
         }},
        {QStringLiteral("main-window-album-drilled"),
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setUseColumnPlaylistBrowser(true);
             main.showAlbum(QStringLiteral("Luz de invierno"));
             return nullptr;
         }},
        {QStringLiteral("main-window-narrow"),
         [](MainWindowController& main) -> QWidget* {
             main.window()->resize(724, 640);
             return nullptr;
         }},
        {QStringLiteral("main-window-dark"),
         [](MainWindowController& main) -> QWidget* {
             main.window()->resize(1240, 780);
             main.rail().select(RailSection::smart, true);
             ThemeManager::shared()->setSelectedThemeID(QStringLiteral("carbon"));
             return nullptr;
         }},
        {QStringLiteral("smart-appearance-picker-dark"),
         [](MainWindowController& main) -> QWidget* {
             auto* sheet = SmartPlaylistEditorViewController::present(std::nullopt, main.window());
             if (!sheet)
                 return nullptr;
             sheet->toggleAppearancePopover();
             return sheet->appearancePicker() ? sheet->appearancePicker()->window() : nullptr;
         }},
        {QStringLiteral("more-menu"),
         [](MainWindowController& main) -> QWidget* {
             QMenu* menu = MenuRealizer::build(main.moreMenu(), [](const MenuSpec&) {});
             menu->popup(QPoint(120, 200));
             return menu;
         }},
        {QStringLiteral("statistics-window"),
         [](MainWindowController&) -> QWidget* { return PanelRegistry::shared().show(QStringLiteral("stats")); }},
        {QStringLiteral("statistics-charts"),
         [](MainWindowController&) -> QWidget* { return showStatsSection(statspage::Section::last30Days, false); }},
        {QStringLiteral("statistics-top-tracks"),
         [](MainWindowController&) -> QWidget* { return showStatsSection(statspage::Section::topThisMonth, false); }},
        {QStringLiteral("statistics-lists-light"),
         [](MainWindowController&) -> QWidget* {
             ThemeManager::shared()->setSelectedThemeID(QStringLiteral("sage_light"));
             return showStatsSection(statspage::Section::leastPlayed, true);
         }},
        {QStringLiteral("achievements-window"),
         [](MainWindowController&) -> QWidget* {
             return PanelRegistry::shared().show(QStringLiteral("achievements"));
         }},
        {QStringLiteral("achievements-detail"),
         [](MainWindowController&) -> QWidget* {
             auto* view = PanelRegistry::shared().show(QStringLiteral("achievements"))->findChild<AchievementsView*>();
             if (!view)
                 return nullptr;
             view->showDetail(0, 0);
             return view->popover();
         }},
        {QStringLiteral("about-window"),
         [](MainWindowController&) -> QWidget* { return PanelRegistry::shared().show(QStringLiteral("about")); }},
        {QStringLiteral("about-window-bottom"),
         [](MainWindowController&) -> QWidget* {
             QWidget* window = PanelRegistry::shared().show(QStringLiteral("about"));
             if (auto* scroll = window->findChild<QScrollArea*>())
                 scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
             return window;
         }},
        {QStringLiteral("about-window-dark"),
         [](MainWindowController&) -> QWidget* {
             ThemeManager::shared()->setSelectedThemeID(QStringLiteral("carbon"));
             QWidget* window = PanelRegistry::shared().show(QStringLiteral("about"));
             if (auto* scroll = window->findChild<QScrollArea*>())
                 scroll->verticalScrollBar()->setValue(0);
             return window;
         }},
        {QStringLiteral("preferences-general"),
         [](MainWindowController&) {
             ThemeManager::shared()->setSelectedThemeID(QStringLiteral("sage_light"));
             return preferencesTab(0);
         }},
        {QStringLiteral("preferences-themes"), [](MainWindowController&) { return preferencesTab(1); }},
        {QStringLiteral("preferences-appearance"), [](MainWindowController&) { return preferencesTab(2); }},
        {QStringLiteral("preferences-now-playing"), [](MainWindowController&) { return preferencesTab(3); }},
        {QStringLiteral("preferences-playback"), [](MainWindowController&) { return preferencesTab(4); }},
        {QStringLiteral("preferences-cloud"), [](MainWindowController&) { return preferencesTab(5); }},
        {QStringLiteral("preferences-cloud-on"),
         [](MainWindowController&) -> QWidget* {
             CloudSyncManager::shared().setIsEnabled(true);
             CloudSyncManager::shared().refreshStats();
             return preferencesTab(5);
         }},
        {QStringLiteral("theme-editor"),
         [](MainWindowController&) -> QWidget* {
             CloudSyncManager::shared().setIsEnabled(false);
             auto* editor = ThemeEditorView::present(std::nullopt, {}, preferencesTab(1));
             editor->adjustSize();
             return editor;
         }},
        {QStringLiteral("library-covers"),
         [](MainWindowController& main) -> QWidget* {
             closeSheets(main);
             ThemeManager::shared()->setSelectedThemeID(QStringLiteral("sage_light"));
             main.window()->resize(1240, 780);
             main.rail().select(RailSection::library, true);
             main.content().setViewMode(LibraryViewMode::covers);
             return nullptr;
         }},
        {QStringLiteral("library-albums"),
         [](MainWindowController& main) -> QWidget* {
             main.content().setViewMode(LibraryViewMode::album);
             return nullptr;
         }},
        {QStringLiteral("library-artists"),
         [](MainWindowController& main) -> QWidget* {
             main.content().setViewMode(LibraryViewMode::artist);
             return nullptr;
         }},
        {QStringLiteral("library-genres"),
         [](MainWindowController& main) -> QWidget* {
             main.content().setViewMode(LibraryViewMode::genre);
             return nullptr;
         }},
        {QStringLiteral("library-columns"),
         [](MainWindowController& main) -> QWidget* {
             main.content().setViewMode(LibraryViewMode::columns);
             return nullptr;
         }},
        {QStringLiteral("playlist-browser"),
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setUseColumnPlaylistBrowser(false);
             main.rail().select(RailSection::playlists, true);
             return nullptr;
         }},
        {QStringLiteral("playlist-browser-smart"),
         [](MainWindowController& main) -> QWidget* {
             main.rail().select(RailSection::smart, true);
             return nullptr;
         }},
        {QStringLiteral("now-playing-pane"),
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setSelectedThemeID(QStringLiteral("everforest_light"));
             return nowPlayingPane(main);
         }},
        {QStringLiteral("now-playing-pane-themed"),
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setNowPlayingUsesTheme(true);
             return nowPlayingPane(main);
         }},
        {QStringLiteral("now-playing-pane-xl"),
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setNowPlayingStyle(NowPlayingStyle::xl);
             ThemeManager::shared()->setNpProgressBelowControls(false);
             return nowPlayingPane(main);
         }},
        {QStringLiteral("queue-popover"),
         [](MainWindowController& main) -> QWidget* {
             ThemeManager::shared()->setNowPlayingStyle(NowPlayingStyle::standard);
             ThemeManager::shared()->setNowPlayingUsesTheme(false);
             ThemeManager::shared()->setNpProgressBelowControls(true);
             NowPlayingPane* pane = nowPlayingPane(main);
             if (!pane)
                 return nullptr;
             pane->showQueue();
             return pane->popover();
         }},
        {QStringLiteral("mini-player-expanded"),
         [](MainWindowController&) -> QWidget* { return miniPlayer(MiniPlayerStyle::expanded); }},
        {QStringLiteral("mini-player-compact"),
         [](MainWindowController&) -> QWidget* { return miniPlayer(MiniPlayerStyle::compact); }},
        {QStringLiteral("mini-player-nano"),
         [](MainWindowController&) -> QWidget* { return miniPlayer(MiniPlayerStyle::nano); }},
        {QStringLiteral("track-editor"),
         [](MainWindowController& main) -> QWidget* {
             auto* editor = new TrackInfoEditorViewController(LibraryManager::shared().tracks().value(7), main.window());
             editor->setAttribute(Qt::WA_DeleteOnClose);
             editor->show();
             return editor;
         }},
        {QStringLiteral("track-editor-file"),
         [](MainWindowController& main) -> QWidget* {
             auto* editor = main.window()->findChild<TrackInfoEditorViewController*>();
             if (!editor)
                 return nullptr;
             if (auto* scroll = editor->findChild<QScrollArea*>())
                 scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
             return editor;
         }},
        {QStringLiteral("track-editor-artist-covers"),
         [](MainWindowController& main) -> QWidget* {
             auto* editor = main.window()->findChild<TrackInfoEditorViewController*>();
             if (!editor)
                 return nullptr;
             editor->pickArtworkFromArtist(editor->webArtworkButton());
             return editor->artistPicker();
         }},
        {QStringLiteral("library-admin-window"),
         [](MainWindowController&) -> QWidget* {
             // Two songs imported twice, for the duplicates figure and review.
             LibraryManager::shared().modifyTracks([](QList<Track>& tracks) {
                 for (qsizetype i = 0; i < 2 && i < tracks.size(); ++i) {
                     Track copy = tracks[i];
                     copy.id = QUuid::createUuid();
                     copy.album.clear();
                     copy.artworkData.reset();
                     copy.rating.reset();
                     copy.playCount = 1;
                     tracks << copy;
                 }
             });
             QWidget* window = PanelRegistry::shared().show(QStringLiteral("libraryAdmin"));
             if (auto* view = window->findChild<LibraryAdminView*>())
                 view->controller().setStatus(QStringLiteral("Backup guardado: Sondrel-Backup-2026-03-05.json"));
             return window;
         }},
        {QStringLiteral("library-admin-duplicates"),
         [](MainWindowController&) -> QWidget* {
             auto* view = PanelRegistry::shared().show(QStringLiteral("libraryAdmin"))->findChild<LibraryAdminView*>();
             if (!view)
                 return nullptr;
             view->reviewDuplicates();
             return view->duplicatesSheet();
         }},
    };
}

// The window with a pop-up drawn where it stands, on a canvas that shows any part of it past the window.
QWidget* withPopup(QWidget* window, QWidget* popup)
{
    const QPixmap back = window->grab();
    const QPixmap front = popup->grab();
    const QPoint offset = popup->geometry().topLeft() - window->geometry().topLeft();
    const QRect canvas = QRect(QPoint(0, 0), back.size()).united(QRect(offset, front.size()));
    QPixmap image(canvas.size());
    image.fill(Qt::magenta);  // what lies outside the window
    QPainter painter(&image);
    painter.drawPixmap(-canvas.topLeft(), back);
    painter.drawPixmap(offset - canvas.topLeft(), front);
    painter.end();
    auto* label = new QLabel;
    label->setAttribute(Qt::WA_DeleteOnClose);
    label->setPixmap(image);
    label->resize(image.size());
    return label;
}

// The places whose texts and icons follow the theme, in a dark, a vivid dark and a light theme: the smart list's
// appearance pop-up, the queue pop-up, the administration window's danger zone and the pane's shuffle button.
QList<Scene> themedScenes()
{
    QList<Scene> list;
    const QList<std::pair<QString, QString>> themes{{QStringLiteral("neon_tokyo"), QStringLiteral("tokyo-night")},
                                                    {QStringLiteral("dracula"), QStringLiteral("dracula")},
                                                    {QStringLiteral("paper"), QStringLiteral("paper")}};
    for (const auto& [id, suffix] : themes) {
        const QString themeID = id;
        list << Scene{QStringLiteral("smart-appearance-picker-") + suffix, [themeID](MainWindowController& main) {
                          closeSheets(main);
                          ThemeManager::shared()->setSelectedThemeID(themeID);
                          auto* sheet = SmartPlaylistEditorViewController::present(std::nullopt, main.window());
                          if (!sheet)
                              return static_cast<QWidget*>(nullptr);
                          sheet->toggleAppearancePopover();
                          return sheet->appearancePicker() ? sheet->appearancePicker()->window() : nullptr;
                      }};
        list << Scene{QStringLiteral("queue-popover-") + suffix, [](MainWindowController& main) -> QWidget* {
                          closeSheets(main);
                          PlayerManager::shared().setIsShuffle(true);
                          NowPlayingPane* pane = nowPlayingPane(main);
                          if (!pane)
                              return nullptr;
                          pane->showQueue();
                          settle(200);
                          return pane->popover() ? withPopup(main.window(), pane->popover()) : nullptr;
                      }};
        list << Scene{QStringLiteral("library-admin-danger-zone-") + suffix, [](MainWindowController& main) {
                          if (NowPlayingPane* pane = main.window()->findChild<NowPlayingPane*>(); pane && pane->popover())
                              pane->popover()->hide();
                          QWidget* window = PanelRegistry::shared().show(QStringLiteral("libraryAdmin"));
                          if (auto* scroll = window->findChild<QScrollArea*>())
                              scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                          return window;
                      }};
    }
    return list;
}

}  // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    // A desktop of the usual size rather than the offscreen platform's 800 × 600: windows keep inside their screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString screen = home.filePath(QStringLiteral("screen.json"));
        QFile file(screen);
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1080}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toUtf8());
    }
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, path.toUtf8());
    }
    // No session bus: the screenshots must not reach the desktop's services.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-bus").toUtf8());

    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    UserDefaults::reloadForTesting();
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(output);

    demo::DemoLibraryOptions options;
    options.historyDays = 98;
    options.audioFiles = true;  // the songs are playable, not dimmed
    if (!demo::writeDemoLibrary(options)) {
        QTextStream(stderr) << "could not write the demo library\n";
        return 1;
    }

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    MainWindowController& main = *delegate.mainWindowController();
    // A desktop of the usual size rather than the offscreen platform's 800 × 600.
    main.visibleArea = [] { return QRectF(0, 0, 1920, 1050); };
    settle(500);

    int failures = 0;
    for (const Scene& scene : scenes() + themedScenes()) {
        QWidget* target = scene.prepare(main);
        if (!target)
            target = main.window();
        settle();
        const QString path = QDir(output).filePath(scene.name + QStringLiteral(".png"));
        const QPixmap image = target->grab();
        if (image.isNull() || !image.save(path)) {
            QTextStream(stderr) << "could not save " << path << "\n";
            ++failures;
            continue;
        }
        QTextStream(stdout) << path << "\n";
        if (auto* menu = qobject_cast<QMenu*>(target))
            menu->close();
        if (auto* sheet = qobject_cast<ThemeEditorView*>(target))
            sheet->close();
    }
    return failures == 0 ? 0 : 1;
}
