// The shell's registry as the application fills it, and the controls that reach other parts through it,
// driven through the real buttons and menus.

#include "app/AppDelegate.h"
#include "app/ContentColumnViewController.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/RailButton.h"
#include "app/RailViewController.h"
#include "library/LibraryManager.h"
#include "playlists/SmartlistFile.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "shell/ShellViews.h"
#include "views/browser/CollectionBrowserView.h"
#include "views/miniplayer/MiniPlayerView.h"
#include "views/miniplayer/MiniPlayerWindowController.h"
#include "views/playlists/DurationPlaylistViewController.h"

#include "support/LaunchedAppTest.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>

using namespace sondrel;

namespace {

// Each test calls launch() before it touches the main window, then works the interface through
// these helpers. They look widgets up afresh on each call, since sheets, menus and buttons come
// and go as sections change.
class ShellWiringTest : public test::LaunchedAppTest {
protected:
    // A playlist of the library, shown by name.
    Playlist addPlaylist(const QString& name)
    {
        Playlist playlist;
        playlist.id = QUuid::createUuid();
        playlist.name = name;
        playlist.dateCreated = Date::now();
        playlist.dateModified = playlist.dateCreated;
        playlist.symbolName = QStringLiteral("music.note.list");
        playlist.colorHex = QStringLiteral("#336699");
        // Goes into the running application's library. The copy returned keeps the id, with which
        // a test can open the playlist later.
        LibraryManager::shared().modifyPlaylists([&](QList<Playlist>& lists) { lists << playlist; });
        return playlist;
    }

    // The duration sheets open in the application.
    static QList<DurationPlaylistViewController*> durationSheets()
    {
        QList<DurationPlaylistViewController*> sheets;
        // A closed sheet may still exist as a widget, so only visible ones count as open.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* sheet = qobject_cast<DurationPlaylistViewController*>(widget); sheet && sheet->isVisible())
                sheets << sheet;
        return sheets;
    }
    static void closeDurationSheets()
    {
        // The list is a snapshot taken before the loop, so closing a sheet cannot disturb the
        // iteration.
        for (DurationPlaylistViewController* sheet : durationSheets())
            sheet->close();
        // Gives events left queued by the closing time to run before the next sheet is asked for.
        test::processEventsFor(20);
    }

    // Chooses `title` in the pop-up menu that is up now.
    static bool choose(const QString& title)
    {
        // The menu may come up a little after the click, so it is waited for, up to 3 seconds;
        // false means the entry never appeared.
        if (!test::waitUntil([&] { return test::popUpAction(title) != nullptr; }, 3000))
            return false;
        QAction* action = test::popUpAction(title);
        // The menu goes before its action runs, so that whatever the action opens does not come up
        // under a pop-up. The action is found first, since the search needs the menu up, and it
        // has to outlive the close for the trigger to work.
        QApplication::activePopupWidget()->close();
        action->trigger();
        return true;
    }

    static void press(QWidget* widget)
    {
        // The middle of the widget, whatever its size. Only the press is sent, which is what the
        // rail's buttons act on.
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // The visible tool button of the main window with this tool tip.
    QToolButton* toolButton(const QString& toolTip)
    {
        // Hidden buttons with the same tool tip are passed over. Null when none is visible yet, so
        // a caller can poll this until the button appears.
        for (QToolButton* button : mainWindow().window()->findChildren<QToolButton*>())
            if (button->toolTip() == toolTip && button->isVisible())
                return button;
        return nullptr;
    }
};

TEST_F(ShellWiringTest, TheApplicationFillsEverySlotOfTheRegistry)
{
    launch();
    // Naming every member: a slot added to the registry fails to compile here until it is checked.
    const auto& [songList, collectionBrowser, playlistRail, groups, columns, nowPlayingPane, auxiliaryContent, addMusic,
                 importM3U, newPlaylist, newSmartPlaylist, newDurationPlaylist, importSmartCriteria, editTrackInfo,
                 editPlaylist, pickTracks, exportPlaylist, newPlaylistThen, commands, installMainMenu, menuShortcuts,
                 performMenuItem, showMainWindow, mainWindow, restoreMiniPlayer, importWithFollowUp,
                 importFollowUpStatusHandler] = ShellViews::shared();
    // Each slot is only tested for being filled; nothing is called. The auxiliaryContent and
    // commands members are left out because they are looked up by key below. A new slot needs a
    // row here as well as a name above.
    const std::pair<const char*, bool> filledSlots[] = {
        {"songList", bool(songList)},
        {"collectionBrowser", bool(collectionBrowser)},
        {"playlistRail", bool(playlistRail)},
        {"groups", bool(groups)},
        {"columns", bool(columns)},
        {"nowPlayingPane", bool(nowPlayingPane)},
        {"addMusic", bool(addMusic)},
        {"importM3U", bool(importM3U)},
        {"newPlaylist", bool(newPlaylist)},
        {"newSmartPlaylist", bool(newSmartPlaylist)},
        {"newDurationPlaylist", bool(newDurationPlaylist)},
        {"importSmartCriteria", bool(importSmartCriteria)},
        {"editTrackInfo", bool(editTrackInfo)},
        {"editPlaylist", bool(editPlaylist)},
        {"pickTracks", bool(pickTracks)},
        {"exportPlaylist", bool(exportPlaylist)},
        {"newPlaylistThen", bool(newPlaylistThen)},
        {"installMainMenu", bool(installMainMenu)},
        {"menuShortcuts", bool(menuShortcuts)},
        {"performMenuItem", bool(performMenuItem)},
        {"showMainWindow", bool(showMainWindow)},
        {"mainWindow", bool(mainWindow)},
        {"restoreMiniPlayer", bool(restoreMiniPlayer)},
        {"importWithFollowUp", bool(importWithFollowUp)},
        {"importFollowUpStatusHandler", bool(importFollowUpStatusHandler)},
    };
    for (const auto& [name, filled] : filledSlots)
        EXPECT_TRUE(filled) << name;
    // A key that is present but holds an empty value fails as well as a missing one.
    for (const char* key : {"about", "libraryAdmin", "stats", "achievements"}) {
        const auto found = auxiliaryContent.find(QString::fromLatin1(key));
        EXPECT_TRUE(found != auxiliaryContent.end() && found->second) << key;
    }
    for (const char* command : {"showPreferences", "sendFeedback", "toggleMiniPlayer"}) {
        const auto found = commands.find(QString::fromLatin1(command));
        EXPECT_TRUE(found != commands.end() && found->second) << command;
    }
}

TEST_F(ShellWiringTest, DurationSheetOpensFromTheMoreMenuAndTheSmartSection)
{
    launch();
    MainWindowController& main = mainWindow();

    press(main.rail().button(RailSection::more));
    ASSERT_TRUE(choose(QStringLiteral("Lista por duración…")));
    // Exactly one: a menu entry that opened two sheets would never satisfy this.
    ASSERT_TRUE(test::waitUntil([] { return durationSheets().size() == 1; }));
    // The sheet belongs to the content column, not to the rail whose button led to it.
    EXPECT_EQ(durationSheets().first()->parentWidget(), &main.content());
    // Closed before the second route is tried, or the sheet counted there could be this one.
    closeDurationSheets();

    press(main.rail().button(RailSection::smart));
    // Checked before the click, because the menu wanted is the one the action button offers in the
    // smart section.
    ASSERT_EQ(main.content().section(), RailSection::smart);
    main.content().actionButton()->click();
    ASSERT_TRUE(choose(QStringLiteral("Lista por duración…")));
    ASSERT_TRUE(test::waitUntil([] { return durationSheets().size() == 1; }));
    closeDurationSheets();
}

TEST_F(ShellWiringTest, ImportCriteriaFromTheSmartSectionAddsTheListsOfTheChosenFiles)
{
    launch();
    MainWindowController& main = mainWindow();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    SmartPlaylist list;
    list.id = QUuid::createUuid();
    list.name = QStringLiteral("Para correr");
    SmartRule rule;
    rule.id = QUuid::createUuid();
    rule.type = RuleType::durationLessThan;
    rule.value = QStringLiteral("300");
    list.rules = {rule};
    list.dateCreated = Date::now();
    // Written with the application's own encoder, so the import reads a file in the format the
    // application produces.
    const std::optional<QByteArray> bytes = encodeSmartlist(list);
    ASSERT_TRUE(bytes);
    const QString file = tempPath(QStringLiteral("correr.smartlist"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*bytes);
    // Closed before the import, so that the buffered bytes are in the file when it is read.
    out.close();
    // The result is compared with this count, so the test does not depend on how many smart lists
    // the library starts with.
    const qsizetype before = LibraryManager::shared().smartPlaylists().size();

    press(main.rail().button(RailSection::smart));
    // Queued before the menu entry is chosen: the panel asks for its answer while the action is
    // still running.
    dialogs.openAnswers << QStringList{file};
    main.content().actionButton()->click();
    ASSERT_TRUE(choose(QStringLiteral("Importar criterios…")));
    // No wait here or for the new list below: the panel and the import have both finished by the
    // time choose() returns.
    ASSERT_EQ(dialogs.openPanels.size(), 1);
    EXPECT_EQ(dialogs.openPanels.first().title, QStringLiteral("Importar criterios"));
    // One file holding one list adds exactly one, and it is found at the end.
    ASSERT_EQ(LibraryManager::shared().smartPlaylists().size(), before + 1);
    EXPECT_EQ(LibraryManager::shared().smartPlaylists().last().name, QStringLiteral("Para correr"));
}

TEST_F(ShellWiringTest, PlaylistsExportFromTheBrowserMenuAndThePlaylistBar)
{
    launch();
    MainWindowController& main = mainWindow();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    const Playlist playlist = addPlaylist(QStringLiteral("Viaje"));
    // Set before the section is opened, so that it comes up with the browser.
    ThemeManager::shared()->setUseColumnPlaylistBrowser(false);  // the browser instead of the rail
    press(main.rail().button(RailSection::playlists));
    auto* browser = main.window()->findChild<CollectionBrowserView*>();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(test::waitUntil([&] { return browser->isVisible(); }));
    auto* table = browser->findChild<QListView*>();
    ASSERT_TRUE(table);
    // The rows may arrive after the view shows, and the position of row 0 is needed below.
    ASSERT_TRUE(test::waitUntil([&] { return table->model() && table->model()->rowCount() >= 1; }));

    // The row's context menu.
    const QModelIndex first = table->model()->index(0, 0);
    // In the viewport's coordinates, which is why the event goes to the viewport and not to the
    // list itself.
    const QPoint at = table->visualRect(first).center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &request);
    // The answer has to be waiting when the export opens its save panel, which happens inside
    // choose().
    dialogs.saveAnswers << tempPath(QStringLiteral("viaje.m3u"));
    ASSERT_TRUE(choose(QStringLiteral("Exportar como M3U…")));
    ASSERT_EQ(dialogs.savePanels.size(), 1);
    EXPECT_EQ(dialogs.savePanels.first().title, QStringLiteral("Exportar .m3u"));
    EXPECT_TRUE(QFile::exists(tempPath(QStringLiteral("viaje.m3u"))));

    // The playlist bar over its songs.
    main.content().open(LibrarySource::playlist(playlist.id), playlist.name);
    QToolButton* exportButton = nullptr;
    // The lambda both stores the button and tests it: the wait ends once a visible one is found,
    // and the pointer is then ready for the click.
    ASSERT_TRUE(test::waitUntil([&] { return (exportButton = toolButton(QStringLiteral("Exportar como M3U…"))); }));
    // A different file name, so the file left by the first export cannot pass for this one.
    dialogs.saveAnswers << tempPath(QStringLiteral("viaje2.m3u"));
    exportButton->click();
    // The panels add up over the test: one from the context menu and one from the bar.
    ASSERT_EQ(dialogs.savePanels.size(), 2);
    EXPECT_TRUE(QFile::exists(tempPath(QStringLiteral("viaje2.m3u"))));
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(ShellWiringTest, MiniPlayerFirstOpensBesideTheMainWindow)
{
    launch();
    MainWindowController& main = mainWindow();
    press(main.rail().button(RailSection::more));
    ASSERT_TRUE(choose(QStringLiteral("Miniplayer")));
    MiniPlayerWindowController& mini = MiniPlayerWindowController::shared();
    ASSERT_TRUE(test::waitUntil([&] { return mini.isVisible(); }));
    // The main window's own screen, less what panels and docks reserve.
    const QRect available = main.window()->screen()->availableGeometry();
    // The expected place is worked out again from the same three inputs: the main window's frame,
    // the miniplayer's size and the free area.
    EXPECT_EQ(mini.window()->pos(),
              MiniPlayerWindowController::firstPosition(main.window()->frameGeometry(), mini.window()->size(), available));
    // The comparison above would also hold if the calculation itself gave the screen's corner;
    // this rules that out.
    EXPECT_NE(mini.window()->pos(), available.topLeft());
}

TEST_F(ShellWiringTest, ListsAndTheirScrollBarsTakeTheWindowsColoursOnEveryTheme)
{
    launch();
    MainWindowController& main = mainWindow();
    ThemeManager& theme = *ThemeManager::shared();
    // The two palettes must differ in this role, or a list that kept the previous theme's colours
    // would still pass.
    ASSERT_TRUE(ShellStyle::windowPalette(true, Qt::black).color(QPalette::Button)
                != ShellStyle::windowPalette(false, Qt::white).color(QPalette::Button));
    // Each of the main window's lists: the songs, the columns, the groups and the playlist browser.
    const std::function<void()> shows[] = {
        [&] { main.rail().select(RailSection::library, true); },
        [&] { main.content().setViewMode(LibraryViewMode::columns); },
        [&] { main.content().setViewMode(LibraryViewMode::album); },
        [&] {
            // The setting comes first, so the playlists section shows the browser's list.
            theme.setUseColumnPlaylistBrowser(false);
            main.rail().select(RailSection::playlists, true);
        },
    };
    // Counts the lists actually compared, as the loops would pass without checking anything if
    // none were visible.
    int checked = 0;
    for (const auto& show : shows) {
        show();
        test::processEventsFor(20);
        // Both themes are set with the view already showing, so its lists have to follow a change.
        // Each view after the first starts in sage_light, where the previous one ended, so carbon
        // is a real change for it too.
        for (const QString& themeID : {QStringLiteral("carbon"), QStringLiteral("sage_light")}) {
            theme.setSelectedThemeID(themeID);
            test::processEventsFor(20);
            // Read again after each change, as the reference for that theme.
            const QPalette window = main.window()->palette();
            for (QAbstractItemView* list : main.window()->findChildren<QAbstractItemView*>()) {
                // Lists of the views not showing now are skipped; they are checked when their own
                // turn comes.
                if (!list->isVisible())
                    continue;
                ++checked;
                // The scroll bar has a palette even when there is nothing to scroll, so the list
                // needs no minimum number of rows.
                const QPalette bar = list->verticalScrollBar()->palette();
                for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Text})
                    EXPECT_EQ(bar.color(role), window.color(role)) << themeID.toStdString() << " "
                                                                    << list->objectName().toStdString() << " " << role;
                EXPECT_EQ(list->palette().color(QPalette::Text), window.color(QPalette::Text));
            }
        }
    }
    // Four views in two themes: 4 x 2 = 8 with one visible list each, and more where a view shows
    // several.
    EXPECT_GE(checked, 8);
}

}  // namespace
