/*
 * Tests the controller that lists plain or smart playlists, one per row, without its widget. Rows
 * are read through items() and countText(), menu entries are run with runCommand, and the outcome
 * is seen in the library or in lists that the fixture's callbacks fill. Library changes reach the
 * rows through the event loop, so a test either waits for them or calls reload(). Dialogs are
 * answered from a script whose answers must be queued before the command runs.
 */
#include "../library/SongListFixture.h"

#include "library/SmartPlaylist.h"
#include "support/ScriptedDialogs.h"
#include "views/browser/CollectionBrowserViewController.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <limits>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// Builds a list with a single artist rule; without a limit, every matching song counts. Symbol and
// colour are fixed so that a test can find them again in the row.
SmartPlaylist smartList(const QString& name, const QString& artist, std::optional<qint64> limit = std::nullopt)
{
    SmartPlaylist list;
    list.id = QUuid::createUuid();
    list.name = name;
    SmartRule rule;
    rule.id = QUuid::createUuid();
    rule.type = RuleType::artist;
    rule.value = artist;
    list.rules = {rule};
    list.limit = limit;
    list.symbolName = QStringLiteral("bolt.fill");
    list.colorHex = QStringLiteral("#FF8800");
    return list;
}

// Every callback appends to a list instead of acting, so the size of a list tells how often a
// service was called, and an empty one proves that it was not.
class Browser : public SongListTest {
protected:
    void TearDown() override
    {
        // The callbacks capture the fixture and the controller follows the library, so it has to
        // go before the base class tears down.
        browser.reset();
        SongListTest::TearDown();
    }
    // Mode and callbacks are set before viewDidLoad, which builds the first rows. Tests that need
    // rows straight away therefore fill the library before calling this.
    CollectionBrowserViewController& make(CollectionMode mode = CollectionMode::playlists)
    {
        browser = std::make_unique<CollectionBrowserViewController>();
        browser->setMode(mode);
        browser->onOpen = [this](const LibrarySource& source, const QString& name) { opened << std::make_pair(source, name); };
        // Has to be a reference: callbacks set on a copy would never reach the controller.
        auto& s = browser->services();
        s.addToQueue = [this](const QList<Track>& tracks) { queued << tracks; };
        s.editPlaylist = [this](const QUuid& id) { edited << id; };
        s.editSmartPlaylist = [this](const QUuid& id) { editedSmart << id; };
        s.exportPlaylist = [this](const QUuid& id) { exported << id; };
        s.exportSmartPlaylist = [this](const SmartPlaylist& list) { exportedSmart << list.id; };
        browser->viewDidLoad();
        return *browser;
    }
    // Appends at the end, so row numbers follow the order of the calls. The copy returned gives
    // the test the id to compare with.
    Playlist addPlaylist(const QString& name, const QList<QUuid>& ids)
    {
        Playlist p = songPlaylist(name, ids);
        library().modifyPlaylists([&](QList<Playlist>& all) { all.append(p); });
        return p;
    }
    // The result points into the menu member, which the next call replaces. Copy the entry if it
    // has to last longer than that.
    const MenuSpec& menuItem(int row, const QString& title)
    {
        menu = browser->contextMenu(row);
        const MenuSpec* found = MenuSpec::find(menu, title);
        EXPECT_NE(found, nullptr) << title.toStdString();
        return *found;
    }
    QStringList playlistNames()
    {
        QStringList out;
        for (const Playlist& p : library().playlists())
            out << p.name;
        return out;
    }
    // Takes ownership of the drag data; the pointer is null for a row that can't be dragged.
    std::unique_ptr<QMimeData> dragOf(int row) { return std::unique_ptr<QMimeData>(browser->mimeDataForRow(row)); }

    std::unique_ptr<CollectionBrowserViewController> browser;
    QList<MenuSpec> menu;
    QList<std::pair<LibrarySource, QString>> opened;
    QList<QList<Track>> queued;
    QList<QUuid> edited, editedSmart, exported, exportedSmart;
};

}  // namespace

TEST_F(Browser, PlaylistCountsSkipDeletedSongsAndCountRepeats)
{
    const Track a = songTrack("a", "Ana", "Uno", 30);
    const Track b = songTrack("b", "Ana", "Uno", 200);
    library().setTracks({a, b});
    // The random id belongs to no song, so three of the four entries count. The repeated song
    // counts twice in the time as well: 30 + 200 + 30 = 260 s, which is 4 whole minutes.
    const Playlist mixed = addPlaylist("Mezcla", {a.id, QUuid::createUuid(), b.id, a.id});
    const Playlist one = addPlaylist("Una", {a.id});
    const Playlist gone = addPlaylist("Vacía", {QUuid::createUuid()});
    CollectionBrowserViewController& c = make();
    ASSERT_EQ(c.items().size(), 3);
    EXPECT_EQ(c.items()[0].source, LibrarySource::playlist(mixed.id));
    EXPECT_EQ(c.items()[0].name, "Mezcla");
    EXPECT_EQ(c.count(LibrarySource::playlist(mixed.id)), 3);
    EXPECT_EQ(c.countText(0), "3 canciones · 4 min");
    EXPECT_EQ(c.countText(1), "1 canción · < 1 min");
    // With no songs left, the duration is dropped instead of showing "< 1 min".
    EXPECT_EQ(c.countText(2), "0 canciones");
    EXPECT_EQ(c.count(LibrarySource::playlist(gone.id)), 0);
    EXPECT_EQ(c.count(LibrarySource::playlist(one.id)), 1);
    EXPECT_EQ(c.emptyText(), "");
}

TEST_F(Browser, SmartCountsFollowTheLimit)
{
    QList<Track> tracks;
    for (int i = 0; i < 40; ++i)
        tracks << songTrack(QStringLiteral("t%1").arg(i), "Ana", "Uno", 60);
    tracks << songTrack("otro", "Beto", "Dos", 60);
    library().setTracks(tracks);
    // 40 songs match, but the limit applies to both numbers: 25 songs of 60 s give 25 min, not 40.
    const SmartPlaylist limited = smartList("Ana 25", "Ana", 25);
    library().setSmartPlaylists({limited, smartList("Nadie", "Zulma")});
    CollectionBrowserViewController& c = make(CollectionMode::smart);
    ASSERT_EQ(c.items().size(), 2);
    EXPECT_EQ(c.items()[0].source, LibrarySource::smart(limited.id));
    EXPECT_EQ(c.items()[0].symbol, "bolt.fill");
    EXPECT_EQ(c.items()[0].colorHex, "#FF8800");
    EXPECT_EQ(c.countText(0), "25 canciones · 25 min");
    EXPECT_EQ(c.countText(1), "0 canciones");
}

TEST_F(Browser, DurationAndCountTexts)
{
    // Minutes are cut, not rounded, so 3599 s is still 59 min. From 3600 on the hours appear, with
    // the minutes kept even when they are 0. Anything under a minute, negative or NaN gives the
    // same short text.
    const std::pair<double, const char*> cases[] = {
        {0, "< 1 min"},      {59, "< 1 min"},     {-3, "< 1 min"},        {60, "1 min"},
        {3599, "59 min"},    {3600, "1 h 0 min"}, {5400, "1 h 30 min"},
        {std::numeric_limits<double>::quiet_NaN(), "< 1 min"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CollectionBrowserViewController::playlistDurationText(seconds), QString::fromUtf8(text)) << seconds;
    EXPECT_EQ(CollectionBrowserViewController::countLine(1, QStringLiteral("< 1 min")), "1 canción · < 1 min");
    // A count of 0 hides the duration even though one is passed; in the next line it is missing
    // because there is none.
    EXPECT_EQ(CollectionBrowserViewController::countLine(0, QStringLiteral("< 1 min")), "0 canciones");
    EXPECT_EQ(CollectionBrowserViewController::countLine(2, std::nullopt), "2 canciones");
}

TEST_F(Browser, EmptyTextsPerModeHideOnceAListExists)
{
    // Starts without smart lists, so that the second half of the test can see that mode's empty
    // text.
    library().setSmartPlaylists({});
    CollectionBrowserViewController& c = make(CollectionMode::playlists);
    EXPECT_EQ(c.emptyText(), "Todavía no hay listas.\nCreá una con el botón +.");
    c.setMode(CollectionMode::smart);
    c.reload();
    EXPECT_EQ(c.emptyText(), "Todavía no hay listas inteligentes.");
    library().setSmartPlaylists({smartList("Ana", "Ana")});
    // No reload() here: the change in the library alone has to bring the row in and clear the
    // text.
    ASSERT_TRUE(waitUntil([&] { return c.emptyText().isEmpty(); }));
    EXPECT_EQ(c.items().size(), 1);
}

TEST_F(Browser, ContextMenusForPlainAndSmartLists)
{
    const Playlist plain = addPlaylist("Viaje", {});
    library().setSmartPlaylists({smartList("Ana", "Ana")});
    CollectionBrowserViewController& c = make();
    EXPECT_TRUE(c.contextMenu(1).isEmpty());  // beside the rows
    EXPECT_TRUE(c.contextMenu(-1).isEmpty());
    const QList<MenuSpec> plainMenu = c.contextMenu(0);
    // The outline reduces the menu to its titles in order, with "-" for a separator.
    EXPECT_EQ(MenuSpec::outline(plainMenu), QStringList({"Agregar a la cola", "Editar…", "Renombrar…",
                                                         "Exportar como M3U…", "-", "Eliminar lista…"}));
    for (const MenuSpec& item : plainMenu)
        EXPECT_TRUE(item.shortcut.isEmpty());
    c.runCommand(menuItem(0, "Editar…"));
    c.runCommand(menuItem(0, "Exportar como M3U…"));
    EXPECT_EQ(edited, QList<QUuid>({plain.id}));
    EXPECT_EQ(exported, QList<QUuid>({plain.id}));

    c.setMode(CollectionMode::smart);
    c.reload();
    // Smart lists have no rename entry, and their export hands over the whole list with its rules,
    // where a plain list passes only its id.
    EXPECT_EQ(MenuSpec::outline(c.contextMenu(0)),
              QStringList({"Agregar a la cola", "Editar…", "Exportar criterios…", "-", "Eliminar lista…"}));
    c.runCommand(menuItem(0, "Editar…"));
    c.runCommand(menuItem(0, "Exportar criterios…"));
    EXPECT_EQ(editedSmart, QList<QUuid>({c.items()[0].id}));
    EXPECT_EQ(exportedSmart, QList<QUuid>({c.items()[0].id}));
}

TEST_F(Browser, QueueingAndActionsOnADeletedList)
{
    const Track a = songTrack("a", "Ana", "Uno");
    library().setTracks({a});
    // The same song twice: both entries must reach the queue, so two tracks are expected below.
    addPlaylist("Con", {a.id, a.id});
    addPlaylist("Sin", {});
    CollectionBrowserViewController& c = make();
    c.runCommand(menuItem(0, "Agregar a la cola"));
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].size(), 2);
    c.runCommand(menuItem(1, "Agregar a la cola"));
    EXPECT_EQ(queued.size(), 1);  // a list without songs changes nothing

    // Copied on purpose, so that the entry outlives its playlist, as when a list is deleted while
    // its menu is open. The command has to notice that the id is gone and call no service.
    const MenuSpec edit = menuItem(0, "Editar…");
    library().deletePlaylist(c.items()[0].id);
    c.runCommand(edit);
    EXPECT_TRUE(edited.isEmpty());
}

TEST_F(Browser, RenameAndDeleteConfirmation)
{
    ScriptedDialogs dialogs;
    // Declared after the script, so it is destroyed first and the script is still alive for as
    // long as it is in use.
    ScopedDialogs scope(dialogs);
    const Playlist plain = addPlaylist("Viaje", {});
    CollectionBrowserViewController& c = make();

    // Nothing is left of this answer after trimming, so the old name must stay.
    dialogs.promptAnswers << QStringLiteral("   ");
    c.runCommand(menuItem(0, "Renombrar…"));
    ASSERT_EQ(dialogs.prompts.size(), 1);
    EXPECT_EQ(dialogs.prompts[0].message, "Renombrar lista");
    EXPECT_EQ(dialogs.prompts[0].confirmTitle, "Renombrar");
    EXPECT_EQ(dialogs.prompts[0].initialText, "Viaje");
    EXPECT_EQ(playlistNames(), QStringList({"Viaje"}));
    dialogs.promptAnswers << QStringLiteral("  Ruta 40 ");
    c.runCommand(menuItem(0, "Renombrar…"));
    EXPECT_EQ(playlistNames(), QStringList({"Ruta 40"}));
    // Rebuilds now instead of waiting for the library's notice, so the row has its new name before
    // the alert quotes it.
    c.reload();

    // The number is an index into the alert's buttons, so 1 is the second one and the playlist
    // must survive.
    dialogs.alertAnswers << 1;  // "Cancelar"
    c.runCommand(menuItem(0, "Eliminar lista…"));
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].message, "¿Eliminar “Ruta 40”?");
    EXPECT_EQ(dialogs.alerts[0].informative, "Las canciones no se borran de la biblioteca.");
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList({"Eliminar", "Cancelar"}));
    EXPECT_EQ(dialogs.alerts[0].style, AlertStyle::warning);
    EXPECT_EQ(library().playlists().size(), 1);

    dialogs.alertAnswers << 0;  // "Eliminar"
    c.runCommand(menuItem(0, "Eliminar lista…"));
    EXPECT_TRUE(library().playlists().isEmpty());
    EXPECT_EQ(dialogs.unexpected, 0);
    Q_UNUSED(plain);
}

TEST_F(Browser, DeletingASmartListKeepsTheSongs)
{
    ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    library().setTracks({songTrack("a", "Ana", "Uno")});
    library().setSmartPlaylists({smartList("Ana", "Ana")});
    CollectionBrowserViewController& c = make(CollectionMode::smart);
    dialogs.alertAnswers << 0;
    // The menu title is the same as for plain lists, but here the entry has to be removed from the
    // smart playlists.
    c.runCommand(menuItem(0, "Eliminar lista…"));
    EXPECT_TRUE(library().smartPlaylists().isEmpty());
    EXPECT_EQ(library().tracks().size(), 1);
}

TEST_F(Browser, OpeningARow)
{
    const Playlist plain = addPlaylist("Viaje", {});
    CollectionBrowserViewController& c = make();
    // The only row is 0, so this click lies past the end. It must be ignored, which leaves a
    // single opening from the next line.
    c.rowClicked(1);
    c.rowClicked(0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, LibrarySource::playlist(plain.id));
    EXPECT_EQ(opened[0].second, "Viaje");
}

TEST_F(Browser, DraggingReordersPlainPlaylistsOnly)
{
    for (const char* name : {"A", "B", "C", "D", "E"})
        addPlaylist(QString::fromLatin1(name), {});
    CollectionBrowserViewController& c = make();

    const auto drag = dragOf(0);
    ASSERT_TRUE(drag);
    // The drag carries the playlist's id as upper-case text without braces, not a row number, so a
    // drop can find its list by id.
    EXPECT_EQ(QString::fromUtf8(drag->data(CollectionBrowserViewController::orderMimeType)),
              library().playlists()[0].id.toString(QUuid::WithoutBraces).toUpper());
    int row = 3;
    EXPECT_FALSE(c.validateDrop(drag.get(), false, row));  // from another table or application
    EXPECT_TRUE(c.validateDrop(drag.get(), true, row));
    // The target is a gap counted before the move: 3 lies between C and D. Taking A out moves B
    // and C up by one, so A ends at index 2.
    ASSERT_TRUE(c.acceptDrop(drag.get(), true, 3));  // above the fourth row
    EXPECT_EQ(playlistNames(), QStringList({"B", "C", "A", "D", "E"}));
    EXPECT_EQ(c.items()[2].name, "A");

    // Row 0 is now B, which holds only because the first drop has already updated the rows. A
    // target past the end counts as the end.
    ASSERT_TRUE(c.acceptDrop(dragOf(0).get(), true, 99));  // below the last row
    EXPECT_EQ(playlistNames(), QStringList({"C", "A", "D", "E", "B"}));

    QMimeData junk;
    // First a text that is no id at all, then a well-formed id that no playlist has. Both must be
    // refused and leave the order alone.
    junk.setData(CollectionBrowserViewController::orderMimeType, "not-a-uuid");
    EXPECT_FALSE(c.acceptDrop(&junk, true, 0));
    junk.setData(CollectionBrowserViewController::orderMimeType,
                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
    EXPECT_FALSE(c.acceptDrop(&junk, true, 0));
    EXPECT_EQ(playlistNames(), QStringList({"C", "A", "D", "E", "B"}));

    // The drag made earlier still holds the id of an existing playlist, so below it is the mode
    // alone that makes the drop fail.
    library().setSmartPlaylists({smartList("Ana", "Ana")});
    c.setMode(CollectionMode::smart);
    c.reload();
    EXPECT_FALSE(dragOf(0));
    EXPECT_FALSE(c.canDrag(0));
    row = 0;
    EXPECT_FALSE(c.validateDrop(drag.get(), true, row));
    EXPECT_FALSE(c.acceptDrop(drag.get(), true, 0));
}

TEST_F(Browser, ABurstOfChangesGivesOneRebuildAndHiddenBrowsersWaitUntilShown)
{
    CollectionBrowserViewController& c = make();
    // One rebuild comes from loading and one from the library's first notice. Waiting for both
    // keeps the second from mixing with the changes below.
    ASSERT_TRUE(waitUntil([&] { return c.rebuildCount() == 2; }));
    // No events run between these two changes, so their notices can be merged into one rebuild,
    // the third.
    addPlaylist("A", {});
    addPlaylist("B", {});
    ASSERT_TRUE(waitUntil([&] { return c.rebuildCount() == 3; }));
    // Keeps the event loop going for a while, so that a late extra rebuild would still be caught.
    processEventsFor(250);
    EXPECT_EQ(c.rebuildCount(), 3);
    c.setShown(false);
    addPlaylist("C", {});
    // While hidden, the change only marks the rows as stale: there are three playlists by now but
    // still two rows.
    ASSERT_TRUE(waitUntil([&] { return c.isStale(); }));
    EXPECT_EQ(c.items().size(), 2);
    // Showing a stale browser rebuilds it within the call, so there is nothing to wait for here.
    c.setShown(true);
    EXPECT_EQ(c.items().size(), 3);
}
