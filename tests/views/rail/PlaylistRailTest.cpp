/*
 * Drives a PlaylistRailViewController against the fixture's library store and checks its list
 * items, selection, menus and sheets. Tests fill the store, show the rail, then act through
 * simulated presses, command strings or direct store changes, and read the result back from the
 * rail, the store or UserDefaults. Store changes reach a visible rail late, so tests that depend
 * on them wait with waitUntil, while selection by click is checked at once. Scripted dialogs must
 * have their answers queued before the command that asks for them.
 */
#include "views/rail/PlaylistRailViewController.h"

#include "library/LibraryFixture.h"
#include "platform/Json.h"
#include "platform/MenuSpec.h"
#include "platform/UserDefaults.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"
#include "playlists/PlaylistRailMenus.h"
#include "playlists/PlaylistRailSelection.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "views/editors/PlaylistEditorViewController.h"
#include "views/editors/SmartPlaylistEditorViewController.h"
#include "views/playlists/PlaylistBadgeView.h"
#include "views/rail/RailPlaylistItemView.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// Each test starts with the library fixture's store and no smart playlists, so smart mode shows
// its empty state unless a test adds lists.
class PlaylistRail : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        store().setSmartPlaylists({});
    }

    // Appends to the end of the store's list, so creation order is the order the tests index by.
    // The returned value is a snapshot: after a later rename its id still finds the playlist, but
    // its name is the old one.
    Playlist addPlaylist(const QString& name)
    {
        Playlist p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.symbolName = QStringLiteral("music.note");
        p.colorHex = QStringLiteral("#5E81F4");
        store().modifyPlaylists([&](QList<Playlist>& lists) { lists.append(p); });
        return p;
    }

    // Sends only the press, with no release, so an item has to select on mouse down for these
    // tests to pass. sendEvent delivers synchronously, so the result can be checked on the next
    // line.
    static void click(QWidget* item)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), item->mapToGlobal(QPointF(10, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(item, &press);
    }

    // Looks only at dialogs parented directly to the rail; one nested under a child widget would
    // not count.
    static bool presents(QWidget* rail)
    {
        for (auto* dialog : rail->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
            if (dialog->isVisible())
                return true;
        return false;
    }
};

}  // namespace

TEST_F(PlaylistRail, EmptyStateInBothModes)
{
    PlaylistRailViewController rail;
    QStringList summaries;
    // Set before show(), so that summaries sent during the first load are recorded too.
    rail.onSummaryChange = [&](const QString& text) { summaries << text; };
    rail.resize(800, 600);
    rail.show();
    rail.reload();
    EXPECT_TRUE(rail.itemViews().isEmpty());
    EXPECT_TRUE(rail.emptyLabel()->isVisible());
    EXPECT_EQ(rail.emptyLabel()->text(), QStringLiteral("Todavía no hay listas.\nCreá una con el botón +."));
    EXPECT_FALSE(rail.songList()->widget()->isVisible());
    ASSERT_FALSE(summaries.isEmpty());
    EXPECT_EQ(summaries.back(), QString());
    EXPECT_EQ(rail.summary(), QString());
    rail.setMode(CollectionMode::smart);
    rail.reload();
    EXPECT_EQ(rail.emptyLabel()->text(), QStringLiteral("Todavía no hay listas inteligentes."));
}

TEST_F(PlaylistRail, TheBuiltInSmartListsNamesAreShownWhole)
{
    ThemeManager::resetForTesting();
    auto settings = std::make_unique<ThemeManager>();
    for (const char* name : {"Mejor puntuadas", "Más salteadas", "Más reproducidas", "Sin calificar", "Nunca escuchadas"})
        for (bool selected : {false, true}) {
            // The item is never shown or resized by the test, so the label's geometry has to be
            // right as soon as configure() returns.
            RailPlaylistItemView item(LibrarySource::smart(QUuid::createUuid()));
            item.configure(QUuid::createUuid(), QString::fromUtf8(name), QStringLiteral("star.fill"),
                           QStringLiteral("#336699"), selected);
            EXPECT_EQ(item.nameLabel()->text(), QString::fromUtf8(name)) << selected;
            // The label must be at least as tall as its text needs when wrapped at the label's
            // actual width; otherwise the last line would be cut off. The text check above rules
            // out an elided name.
            EXPECT_GE(item.nameLabel()->height(), item.nameLabel()->heightForWidth(item.nameLabel()->width()))
                << selected;
        }
}

TEST_F(PlaylistRail, HiddenNamesNarrowTheItemsAfterTheNextThemeChange)
{
    ThemeManager::resetForTesting();
    auto settings = std::make_unique<ThemeManager>();
    addPlaylist(QStringLiteral("Una lista con un nombre muy largo que no entra"));
    PlaylistRailViewController rail;
    rail.resize(800, 600);
    rail.show();
    RailPlaylistItemView* item = rail.itemViews()[0];
    EXPECT_EQ(item->width(), 104);
    EXPECT_TRUE(item->nameLabel()->text().endsWith(QStringLiteral("…")));
    // The name ends at x 96 or before. QRect::right() is left + width - 1, so a label starting at
    // 8 and 88 wide gives 95.
    EXPECT_LE(item->nameLabel()->geometry().right(), 104 - 8);
    EXPECT_EQ(item->toolTip(), QStringLiteral("Una lista con un nombre muy largo que no entra"));
    // Half of the 104 item width. Converting to QRectF avoids QRect's rounding: a button at x 38
    // and 28 wide has its centre at 52, where QRect::center() would give 51.
    EXPECT_EQ(QRectF(rail.plusButton()->geometry()).center().x(), 52);
    EXPECT_EQ(rail.summary(), rail.songList()->summary());

    settings->setPlaylistRailShowNames(false);
    postThemeChangeNotifications();
    // Fetched again so the checks hold whether the rail kept the old view or replaced it.
    item = rail.itemViews()[0];
    EXPECT_EQ(item->width(), 76);
    EXPECT_TRUE(item->nameLabel()->isHidden());
    EXPECT_EQ(item->toolTip(), QStringLiteral("Una lista con un nombre muy largo que no entra"));
    // 56 in total, which leaves no height for the hidden name. The tooltip still carries the full
    // name, the one place it can be read in this state.
    EXPECT_EQ(item->height(), 4 + 48 + 4);
    // The plus button stays centred over the narrower items: 76 / 2 = 38.
    EXPECT_EQ(QRectF(rail.plusButton()->geometry()).center().x(), 38);
    settings.reset();
    ThemeManager::resetForTesting();
}

TEST_F(PlaylistRail, ClicksSelectAndAreRememberedAcrossRestarts)
{
    const Playlist a = addPlaylist(QStringLiteral("Viaje")), b = addPlaylist(QStringLiteral("Gym"));
    {
        PlaylistRailViewController rail;
        rail.resize(800, 600);
        rail.show();
        ASSERT_EQ(rail.itemViews().size(), 2);
        // With nothing remembered, the first playlist is chosen.
        EXPECT_EQ(rail.selected(), LibrarySource::playlist(a.id));
        EXPECT_EQ(rail.songList()->source(), LibrarySource::playlist(a.id));
        EXPECT_EQ(rail.itemViews()[0]->badge()->borderWidth(), 2.5);
        EXPECT_TRUE(rail.itemViews()[0]->nameLabel()->font().bold());
        EXPECT_EQ(rail.itemViews()[0]->width(), 104);

        const int before = rail.reloadCount();
        click(rail.itemViews()[0]);  // already chosen: nothing
        EXPECT_EQ(rail.reloadCount(), before);
        // The default choice is not written down; the key appears only once the user picks a
        // different list.
        EXPECT_FALSE(UserDefaults::standard().contains(PlaylistRailSelection::playlistKey));
        click(rail.itemViews()[1]);
        EXPECT_EQ(rail.selected(), LibrarySource::playlist(b.id));
        EXPECT_EQ(rail.songList()->source(), LibrarySource::playlist(b.id));
        EXPECT_EQ(rail.itemViews()[1]->badge()->borderWidth(), 2.5);
        EXPECT_EQ(rail.itemViews()[0]->badge()->borderWidth(), 0);
        EXPECT_EQ(UserDefaults::standard().stringValue(PlaylistRailSelection::playlistKey), json::uuidString(b.id));
        // The other mode's key is never applied: no smart lists, the empty state.
        rail.setMode(CollectionMode::smart);
        rail.reload();
        EXPECT_EQ(rail.selected(), std::nullopt);
    }
    // Flushed first, so that the key written by the click is there when the defaults are loaded
    // again. The first rail is already destroyed by the end of its block.
    UserDefaults::standard().synchronize();
    UserDefaults::reloadForTesting();
    PlaylistRailViewController restarted;
    restarted.show();
    // The second list comes back, not the default first one, so the choice was read from the
    // stored key. Switching the old rail to smart mode did not overwrite it.
    EXPECT_EQ(restarted.selected(), LibrarySource::playlist(b.id));
}

// Store changes reach the rail 120 ms after the last one; while hidden it only notes it is out of date.
TEST_F(PlaylistRail, DebouncedReloadAndNoRebuildWhileHidden)
{
    const Playlist a = addPlaylist(QStringLiteral("Viaje"));
    PlaylistRailViewController rail;
    rail.show();
    const int before = rail.reloadCount();
    addPlaylist(QStringLiteral("Uno"));
    store().renamePlaylist(a.id, QStringLiteral("Viaje largo"));
    // The event loop has not run since the two changes, so the delayed reload cannot have happened
    // yet.
    EXPECT_EQ(rail.reloadCount(), before);
    EXPECT_TRUE(test::waitUntil([&] { return rail.itemViews().size() == 2; }));
    // An append and a rename in quick succession are merged into a single reload.
    EXPECT_EQ(rail.reloadCount(), before + 1);
    EXPECT_EQ(rail.itemViews()[0]->nameLabel()->text(), QStringLiteral("Viaje largo"));
    EXPECT_EQ(rail.selected(), LibrarySource::playlist(a.id));  // a rename keeps the choice

    rail.hide();
    addPlaylist(QStringLiteral("Dos"));
    EXPECT_TRUE(test::waitUntil([&] { return rail.isStale(); }));
    // The store now holds three playlists, but the hidden rail keeps its two views until it is
    // shown.
    EXPECT_EQ(rail.itemViews().size(), 2);
    rail.show();
    // Showing a stale rail rebuilds it at once, with no delay to wait for.
    EXPECT_EQ(rail.itemViews().size(), 3);
    EXPECT_FALSE(rail.isStale());
}

TEST_F(PlaylistRail, MenusAndWhatTheirItemsDo)
{
    test::ScriptedDialogs dialogs;
    // Declared after the scripted dialogs, so it is destroyed before the object it refers to.
    ScopedDialogs scope(dialogs);
    const Playlist a = addPlaylist(QStringLiteral("Viaje"));
    const Playlist b = addPlaylist(QStringLiteral("Gym"));
    EXPECT_EQ(MenuSpec::outline(playlistRailMenus::contextMenu(LibrarySource::playlist(a.id))),
              (QStringList{QStringLiteral("Agregar a la cola"), QStringLiteral("Editar…"), QStringLiteral("Renombrar…"),
                           QStringLiteral("Exportar como M3U…"), QStringLiteral("-"), QStringLiteral("Eliminar lista…")}));
    // The id belongs to an ordinary playlist, yet the smart menu comes back: the kind of source
    // decides the entries, not a lookup in the store. Smart lists have no rename entry and export
    // criteria instead of M3U.
    EXPECT_EQ(MenuSpec::outline(playlistRailMenus::contextMenu(LibrarySource::smart(a.id))),
              (QStringList{QStringLiteral("Agregar a la cola"), QStringLiteral("Editar…"), QStringLiteral("Exportar criterios…"),
                           QStringLiteral("-"), QStringLiteral("Eliminar lista…")}));
    EXPECT_EQ(MenuSpec::outline(playlistRailMenus::newListMenu()),
              (QStringList{QStringLiteral("Nueva lista inteligente…"), QStringLiteral("Lista por duración…"),
                           QStringLiteral("-"), QStringLiteral("Importar criterios…")}));

    PlaylistRailViewController rail;
    rail.show();
    QMenu* menu = rail.itemViews()[1]->menuProvider();
    ASSERT_TRUE(menu);
    // Five commands and one separator, which Qt also counts as an action.
    EXPECT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(rail.selected(), LibrarySource::playlist(a.id));  // a menu does not select
    // The provider hands over a new menu that the caller has to delete.
    delete menu;

    dialogs.promptAnswers.enqueue(QStringLiteral("  Gimnasio "));
    rail.runListCommand(QStringLiteral("rename"), LibrarySource::playlist(b.id));
    // The answer is trimmed before it is stored, so "  Gimnasio " becomes "Gimnasio".
    EXPECT_EQ(store().playlists()[1].name, QStringLiteral("Gimnasio"));
    EXPECT_EQ(dialogs.prompts.back().initialText, QStringLiteral("Gym"));

    // Answers are indexes into the alert's buttons: 0 is "Eliminar", 1 is "Cancelar".
    dialogs.alertAnswers.enqueue(1);  // "Cancelar"
    rail.runListCommand(QStringLiteral("delete"), LibrarySource::playlist(a.id));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("¿Eliminar “Viaje”?"));
    EXPECT_EQ(dialogs.alerts[0].informative, QStringLiteral("Las canciones no se borran de la biblioteca."));
    EXPECT_EQ(dialogs.alerts[0].buttons, (QStringList{QStringLiteral("Eliminar"), QStringLiteral("Cancelar")}));
    EXPECT_EQ(store().playlists().size(), 2);
    dialogs.alertAnswers.enqueue(0);
    rail.runListCommand(QStringLiteral("delete"), LibrarySource::playlist(a.id));
    EXPECT_EQ(store().playlists().size(), 1);
    // The deleted list was the selected one, so the selection moves to the remaining list once the
    // delayed reload has run.
    EXPECT_TRUE(test::waitUntil([&] { return rail.selected() == LibrarySource::playlist(b.id); }));
    rail.runListCommand(QStringLiteral("delete"), LibrarySource::playlist(a.id));  // gone: nothing asked
    EXPECT_EQ(dialogs.alerts.size(), 2);

    rail.plusClicked();  // playlists mode: the editor at once
    EXPECT_TRUE(presents(&rail));
    QPointer<PlaylistEditorViewController> editor = rail.findChild<PlaylistEditorViewController*>();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->editing());
    editor->cancelTapped();
    // The QPointer turns null when the editor is really destroyed. Waiting for that makes sure the
    // findChild calls below find the next editor and not this one.
    EXPECT_TRUE(test::waitUntil([&] { return !editor; }));
    rail.runListCommand(QStringLiteral("edit"), LibrarySource::playlist(b.id));
    ASSERT_TRUE(rail.findChild<PlaylistEditorViewController*>());
    ASSERT_TRUE(rail.findChild<PlaylistEditorViewController*>()->editing());
    EXPECT_EQ(rail.findChild<PlaylistEditorViewController*>()->editing()->id, b.id);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(PlaylistRail, SmartModeNewListCommandsOpenTheirSheets)
{
    PlaylistRailViewController rail;
    rail.setMode(CollectionMode::smart);
    rail.show();
    rail.reload();
    rail.runNewListCommand(QStringLiteral("newSmart"));
    QPointer<SmartPlaylistEditorViewController> editor = rail.findChild<SmartPlaylistEditorViewController*>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->model().isNew());
    rail.runNewListCommand(QStringLiteral("newDuration"));  // already presenting: nothing
    // Still the one dialog from "newSmart"; the second command neither stacked a sheet nor
    // replaced the first.
    EXPECT_EQ(rail.findChildren<QDialog*>(Qt::FindDirectChildrenOnly).size(), 1);
    editor->cancel();
    EXPECT_TRUE(test::waitUntil([&] { return !editor; }));
}
