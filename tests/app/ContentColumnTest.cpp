#include "app/ContentColumnViewController.h"
#include "app/ContentTopBar.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/ThemeManager.h"
#include "shell/ShellViews.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace sondrel;

namespace {

// Views that record what the column asks of them.
struct RecordingSongList : SongListPage {
    // Held by value, so it dies with its page object. If it is placed under a parent widget, the
    // page object has to go before that parent deletes its children.
    QWidget page;
    int reloads = 0;
    int resets = 0;
    QString shownSummary = QStringLiteral("12 canciones");
    QWidget* widget() override { return &page; }
    QString summary() const override { return shownSummary; }
    void reload() override { ++reloads; }
    // A reset counts as a reload too, so tests that count reloads compare with a value taken just
    // before the step they examine.
    void reset() override
    {
        ++resets;
        ++reloads;
    }
};
struct RecordingGroups : GroupsPage {
    QWidget page;
    QWidget* widget() override { return &page; }
    QString summary() const override { return QStringLiteral("3 álbumes"); }
};
// Has a song list of its own, separate from the main one, so a test can see which of the two a
// filter or a sort order reached.
struct RecordingColumns : ColumnsPage {
    QWidget page;
    RecordingSongList list;
    QWidget* widget() override { return &page; }
    SongListPage* songList() override { return &list; }
};
struct RecordingBrowser : CollectionBrowserPage {
    QWidget page;
    int reloads = 0;
    QWidget* widget() override { return &page; }
    void reload() override { ++reloads; }
};
// Counts its own reloads apart from those of the song list inside it: rail->reloads and
// rail->list.reloads answer different questions.
struct RecordingRail : PlaylistRailPage {
    QWidget page;
    RecordingSongList list;
    int reloads = 0;
    QWidget* widget() override { return &page; }
    SongListPage* songList() override { return &list; }
    void reload() override { ++reloads; }
};

class ContentColumnTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Clears what an earlier test left before a new store is made. The store has to exist
        // before column() is first called.
        ThemeManager::resetForTesting();
        m_store = std::make_unique<ThemeManager>();
    }
    void TearDown() override
    {
        // The column goes before the settings store it works with. The shell actions are emptied
        // as well, since tests fill them with lambdas that refer to their own local variables.
        m_column.reset();
        m_store.reset();
        ShellViews::shared() = ShellViews();
        IsolatedTest::TearDown();
    }
    // Builds and shows the column on first use. The m_ pointers to the pages are null until then,
    // so a test must call this before looking at a page.
    ContentColumnViewController& column()
    {
        if (!m_column) {
            ContentColumnViewController::Children children;
            auto songList = std::make_unique<RecordingSongList>();
            auto browser = std::make_unique<RecordingBrowser>();
            auto rail = std::make_unique<RecordingRail>();
            auto groups = std::make_unique<RecordingGroups>();
            auto columns = std::make_unique<RecordingColumns>();
            // The plain pointers are taken before the pages are moved away. They stay valid only
            // as long as the column lives.
            m_songList = songList.get();
            m_browser = browser.get();
            m_rail = rail.get();
            m_groups = groups.get();
            m_columns = columns.get();
            children.songList = std::move(songList);
            children.browser = std::move(browser);
            children.rail = std::move(rail);
            children.groups = std::move(groups);
            children.columns = std::move(columns);
            m_column = std::make_unique<ContentColumnViewController>(std::move(children));
            // 900 wide is above the narrow limit, so tests start with the summary allowed; those
            // that need a narrow column resize it themselves.
            m_column->resize(900, 700);
            m_column->show();
        }
        return *m_column;
    }
    // Goes through the field's text, as typing does. QLineEdit signals a change only when the text
    // differs, so entering the same text twice reaches the column once.
    void type(const QString& text) { column().searchField()->setText(text); }
    // The result points into the given menu. With a menu made in the same expression it is valid
    // only until that statement ends, so longer use needs the menu in a variable.
    static const MenuSpec* item(const QList<MenuSpec>& menu, const QString& title) { return MenuSpec::find(menu, title); }

    std::unique_ptr<ThemeManager> m_store;
    std::unique_ptr<ContentColumnViewController> m_column;
    RecordingSongList* m_songList = nullptr;
    RecordingBrowser* m_browser = nullptr;
    RecordingRail* m_rail = nullptr;
    RecordingGroups* m_groups = nullptr;
    RecordingColumns* m_columns = nullptr;
};

TEST(ContentTopBar, VisibilityTable)
{
    using C = ContentChild;
    using S = RailSection;
    struct Case {
        S section;
        bool drilled;
        C current;
        TopBarVisibility expected;  // search, sort, viewMode, back, action
    };
    // Drilling in swaps the view mode button for the back button: the library row goes from
    // {search, sort, viewMode, –, action} to {search, sort, –, back, action}. In the playlist
    // sections the action button disappears as well.
    const Case cases[] = {
        {S::library, false, C::songList, {true, true, true, false, true}},
        {S::library, false, C::groups, {true, false, true, false, true}},
        {S::library, false, C::columns, {true, true, true, false, true}},
        {S::library, true, C::songList, {true, true, false, true, true}},
        {S::playlists, false, C::browser, {false, false, false, false, true}},
        {S::playlists, false, C::playlistRail, {true, true, false, false, true}},
        {S::playlists, true, C::songList, {true, true, false, true, false}},
        {S::smart, false, C::playlistRail, {true, true, false, false, true}},
        {S::smart, true, C::songList, {true, true, false, true, false}},
        {S::more, false, C::none, {false, false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentTopBar::visibility(c.section, c.drilled, c.current), c.expected)
            << int(c.section) << " " << c.drilled << " " << int(c.current);

    // With both flags off, the library's top level hides its summary, while a drilled-in list or
    // the playlist rail still shows one. The browser has none even with a flag on, and the last
    // case hides it with both on.
    EXPECT_FALSE(contentTopBar::summaryVisible(S::library, false, C::songList, false, false));
    EXPECT_TRUE(contentTopBar::summaryVisible(S::library, true, C::songList, false, false));
    EXPECT_TRUE(contentTopBar::summaryVisible(S::playlists, false, C::playlistRail, false, false));
    EXPECT_FALSE(contentTopBar::summaryVisible(S::playlists, false, C::browser, true, false));
    EXPECT_FALSE(contentTopBar::summaryVisible(S::library, false, C::songList, true, true));
}

TEST_F(ContentColumnTest, FirstLaunchShowsAllSongsAndAViewModeChoiceIsStored)
{
    ContentColumnViewController& c = column();
    EXPECT_EQ(c.section(), RailSection::library);
    EXPECT_EQ(c.current(), ContentChild::songList);
    // With nothing stored, the column falls back to the list of all songs.
    EXPECT_EQ(m_songList->source(), libraryAllSongs());
    EXPECT_GE(m_songList->resets, 1);
    EXPECT_EQ(c.summaryLabel()->text(), QStringLiteral("12 canciones"));
    EXPECT_EQ(c.shownControls(), (TopBarVisibility{true, true, true, false, true}));
    EXPECT_EQ(c.searchField()->placeholderText(), QStringLiteral("Buscar"));

    // Goes through the menu entry, so it covers the path from the menu to the stored mode, the
    // shown page, the summary and the button's symbol.
    c.handleMenu(*item(c.viewModeMenu(), QStringLiteral("Portadas")));
    EXPECT_EQ(UserDefaults::standard().stringValue(libraryViewMode::storedKey), QStringLiteral("covers"));
    EXPECT_EQ(c.current(), ContentChild::groups);
    EXPECT_EQ(m_groups->kind(), GroupsPage::Kind::covers);
    EXPECT_EQ(c.summaryLabel()->text(), QStringLiteral("3 álbumes"));
    EXPECT_EQ(c.viewModeButton()->property("symbol").toString(), QStringLiteral("square.grid.2x2"));

    // The mode already active does nothing, not even a write.
    UserDefaults::standard().remove(libraryViewMode::storedKey);
    c.setViewMode(LibraryViewMode::covers);
    EXPECT_FALSE(UserDefaults::standard().contains(libraryViewMode::storedKey));

    // A new column reads the stored mode.
    UserDefaults::standard().set(libraryViewMode::storedKey, QStringLiteral("columns"));
    EXPECT_EQ(libraryViewMode::stored(), LibraryViewMode::columns);
    // Stored names are matched by exact case: "Columns" is not "columns", and an unknown name
    // falls back to the list.
    UserDefaults::standard().set(libraryViewMode::storedKey, QStringLiteral("Columns"));
    EXPECT_EQ(libraryViewMode::stored(), LibraryViewMode::list);
}

TEST_F(ContentColumnTest, SearchFollowsTheShownChildAndASectionChangeClearsEveryFilter)
{
    ContentColumnViewController& c = column();
    c.setViewMode(LibraryViewMode::album);
    type(QStringLiteral("luz"));
    // Only the shown page gets the filter; the hidden song list stays unfiltered.
    EXPECT_EQ(m_groups->filterText(), QStringLiteral("luz"));
    EXPECT_TRUE(m_songList->filterText().isEmpty());

    c.setViewMode(LibraryViewMode::columns);
    // Changing the view mode keeps the text and hands it to the page that is now shown, unlike the
    // section change below.
    EXPECT_EQ(c.searchField()->text(), QStringLiteral("luz"));
    EXPECT_EQ(m_columns->filterText(), QStringLiteral("luz"));

    // Pages that are hidden by now must lose their filters too, otherwise an old search would
    // still narrow them when they are shown again.
    c.showSection(RailSection::playlists);
    EXPECT_TRUE(c.searchField()->text().isEmpty());
    EXPECT_TRUE(m_groups->filterText().isEmpty());
    EXPECT_TRUE(m_columns->filterText().isEmpty());
    EXPECT_TRUE(m_rail->list.filterText().isEmpty());
    EXPECT_EQ(c.current(), ContentChild::playlistRail);

    // A song list reloads only when its filter really changes.
    const int reloads = m_rail->list.reloads;
    type(QStringLiteral("a"));
    type(QStringLiteral("a"));
    EXPECT_EQ(m_rail->list.reloads, reloads + 1);
}

// The field's own clear button (a tool button child) fades out when the text empties.
static bool clearButtonShown(QLineEdit* field)
{
    // isVisibleTo(field) asks about the button itself, whether or not the field is on screen. The
    // opacity is needed because the button can still be visible after fading out; a button without
    // that property reads as 0 and is passed over.
    for (QToolButton* button : field->findChildren<QToolButton*>())
        if (button->isVisibleTo(field) && button->property("opacity").toDouble() > 0)
            return true;
    return false;
}

TEST_F(ContentColumnTest, ClearingTheSearchFromCodeAlsoHidesItsClearButton)
{
    ContentColumnViewController& c = column();
    // The two ways in which code empties the field: choosing a section, even the one already
    // shown, and opening a list.
    const std::function<void()> clears[] = {
        [&] { c.showSection(RailSection::library); },
        [&] { c.open(libraryAlbum(QStringLiteral("Rutas")), QStringLiteral("Rutas")); },
    };
    for (const auto& clear : clears) {
        type(QStringLiteral("luz"));
        // Waits for the button to appear first. Without this the later wait for its absence could
        // succeed before it had ever been shown.
        ASSERT_TRUE(test::waitUntil([&] { return clearButtonShown(c.searchField()); }, 3000));
        clear();
        EXPECT_TRUE(c.searchField()->text().isEmpty());
        EXPECT_TRUE(test::waitUntil([&] { return !clearButtonShown(c.searchField()); }, 3000));
    }
}

TEST_F(ContentColumnTest, BrowserHidesSearchSortAndSummaryAndOpeningAListDrillsIn)
{
    // Set before the column is built, so the playlist section opens with the browser in place of
    // the rail.
    m_store->setUseColumnPlaylistBrowser(false);
    ContentColumnViewController& c = column();
    c.showSection(RailSection::playlists);
    EXPECT_EQ(c.current(), ContentChild::browser);
    EXPECT_EQ(m_browser->mode(), CollectionMode::playlists);
    EXPECT_EQ(c.shownControls(), (TopBarVisibility{false, false, false, false, true}));
    EXPECT_TRUE(c.summaryLabel()->isHidden());
    EXPECT_EQ(c.actionButton()->toolTip(), QStringLiteral("Nueva lista"));
    EXPECT_EQ(c.actionButton()->property("symbol").toString(), QStringLiteral("plus"));

    const LibrarySource source = libraryAlbum(QStringLiteral("Rutas"));
    // Calls the callback that the column put into the browser, as the browser would when the user
    // opens a list.
    m_browser->onOpen(source, QStringLiteral("Rutas"));
    EXPECT_TRUE(c.isDrilledIn());
    EXPECT_EQ(c.current(), ContentChild::songList);
    EXPECT_EQ(m_songList->source(), source);
    EXPECT_EQ(c.backButton()->text(), QStringLiteral(" Listas"));
    EXPECT_EQ(c.shownControls(), (TopBarVisibility{true, true, false, true, false}));

    type(QStringLiteral("x"));
    // Going back returns to the page the list was opened from, drops the search typed inside the
    // list and cuts the button's title back to its leading space.
    c.backClicked();
    EXPECT_FALSE(c.isDrilledIn());
    EXPECT_EQ(c.current(), ContentChild::browser);
    EXPECT_TRUE(c.searchField()->text().isEmpty());
    EXPECT_EQ(c.backButton()->text(), QStringLiteral(" "));
}

TEST_F(ContentColumnTest, ThePlaylistSettingSwapsRailAndBrowserExceptWhileDrilledIn)
{
    ContentColumnViewController& c = column();
    c.showSection(RailSection::smart);
    EXPECT_EQ(c.current(), ContentChild::playlistRail);
    EXPECT_EQ(m_rail->mode(), CollectionMode::smart);
    // Entering the section loads the rail exactly once.
    EXPECT_EQ(m_rail->reloads, 1);

    m_store->setUseColumnPlaylistBrowser(false);
    // No application delegate runs here to turn the settings change into a notification, so the
    // test posts it itself.
    NotificationCenter::shared().post(Notifications::themeDidChange);
    EXPECT_EQ(c.current(), ContentChild::browser);
    EXPECT_EQ(m_browser->mode(), CollectionMode::smart);

    m_browser->onOpen(libraryAlbum(QStringLiteral("x")), QStringLiteral("x"));
    // The setting now asks for the rail again, but a list is open. The notification must not throw
    // the user out of it.
    m_store->setUseColumnPlaylistBrowser(true);
    NotificationCenter::shared().post(Notifications::themeDidChange);
    EXPECT_EQ(c.current(), ContentChild::songList);
    EXPECT_TRUE(c.isDrilledIn());
}

TEST_F(ContentColumnTest, SummaryFollowsTheCountSettingAndTheWidth)
{
    m_store->setShowLibraryCount(false);
    ContentColumnViewController& c = column();
    // Covers a refresh from the notification as well as the state the column was built with.
    NotificationCenter::shared().post(Notifications::themeDidChange);
    EXPECT_TRUE(c.summaryLabel()->isHidden());
    // The count setting governs the library's top level only, so an opened list shows its summary
    // although the setting is off.
    c.open(libraryAlbum(QStringLiteral("Rutas")), QStringLiteral("Rutas"));
    EXPECT_FALSE(c.summaryLabel()->isHidden());

    // 500 counts as narrow and 900 does not. The flag may follow the resize only after events have
    // run, so it is awaited before the label is checked.
    c.resize(500, 700);
    ASSERT_TRUE(test::waitUntil([&] { return c.isNarrow(); }));
    EXPECT_TRUE(c.summaryLabel()->isHidden());
    c.resize(900, 700);
    ASSERT_TRUE(test::waitUntil([&] { return !c.isNarrow(); }));
    EXPECT_FALSE(c.summaryLabel()->isHidden());
}

TEST_F(ContentColumnTest, NarrowColumnShowsTheBackButtonsWholeTitle)
{
    ContentColumnViewController& c = column();
    c.open(libraryAlbum(QStringLiteral("Rutas")), QStringLiteral("Rutas"));
    c.resize(320, 600);  // the narrowest main window's column
    ASSERT_TRUE(test::waitUntil([&] { return c.isNarrow(); }));
    test::processEventsFor(50);
    QToolButton* back = c.backButton();
    ASSERT_TRUE(back->isVisible());
    // A width of at least the size hint means the title is not cut short. The other half of the
    // check is that the action button is not pushed out: QRect::right() is x + width - 1, so a
    // button ending exactly at 320 reports 319.
    EXPECT_GE(back->width(), back->sizeHint().width());
    EXPECT_LE(c.actionButton()->geometry().right(), c.width());
}

TEST_F(ContentColumnTest, SortMenuActsOnTheShownSongList)
{
    ContentColumnViewController& c = column();
    QList<MenuSpec> menu = c.sortMenu();
    EXPECT_EQ(MenuSpec::outline(menu),
              (QStringList{"Orden original", "Título", "Artista", "Álbum", "Género", "Duración", "Calificación",
                           "Reproducciones", "Fecha de agregado", "-", "Ascendente", "Descendente"}));
    // The original order has no direction, so both direction entries are disabled until a sort key
    // is chosen.
    EXPECT_EQ(item(menu, "Orden original")->checked, true);
    EXPECT_FALSE(item(menu, "Ascendente")->enabled);
    EXPECT_FALSE(item(menu, "Descendente")->enabled);

    c.setViewMode(LibraryViewMode::columns);
    c.handleMenu(*item(c.sortMenu(), "Duración"));
    // The key goes to the list inside the columns page, which is the one shown; the main song list
    // keeps its natural order.
    EXPECT_EQ(m_columns->list.sortKey(), TrackSortKey::duration);
    EXPECT_EQ(m_songList->sortKey(), TrackSortKey::natural);
    // A menu describes the state at the time it was made, so it is fetched again to see the
    // direction entries enabled.
    menu = c.sortMenu();
    EXPECT_TRUE(item(menu, "Descendente")->enabled);
    const int reloads = m_columns->list.reloads;
    c.handleMenu(*item(menu, "Descendente"));
    EXPECT_FALSE(m_columns->list.sortAscending());
    // The direction is stored as well as applied, and the list reloads just once for it.
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("mac.sortAscending")), false);
    EXPECT_EQ(m_columns->list.reloads, reloads + 1);
}

TEST_F(ContentColumnTest, FocusSearchLeavesPlaylistSectionsOnlyAtTheirTopLevel)
{
    ContentColumnViewController& c = column();
    c.showSection(RailSection::smart);
    // At the top level of a playlist section, asking for the search moves to the library. Once a
    // list is open, as below, the search stays within that list.
    c.focusSearch();
    EXPECT_EQ(c.section(), RailSection::library);

    c.showSection(RailSection::playlists);
    c.open(libraryAlbum(QStringLiteral("x")), QStringLiteral("x"));
    c.focusSearch();
    EXPECT_EQ(c.section(), RailSection::playlists);
    EXPECT_TRUE(c.isDrilledIn());
}

TEST_F(ContentColumnTest, ActionButtonBySection)
{
    int addMusic = 0;
    QList<QWidget*> newPlaylists;
    // Both hooks write into local variables by reference and are emptied again in TearDown.
    ShellViews::shared().addMusic = [&] { ++addMusic; };
    ShellViews::shared().newPlaylist = [&](QWidget* presenter) { newPlaylists << presenter; };
    ContentColumnViewController& c = column();
    c.primaryAction();
    EXPECT_EQ(addMusic, 1);
    c.showSection(RailSection::playlists);
    c.primaryAction();
    // The column passes itself as the presenter, and the library's action before it must not have
    // called this hook.
    EXPECT_EQ(newPlaylists, QList<QWidget*>{&c});
    EXPECT_EQ(MenuSpec::outline(c.newSmartMenu()),
              (QStringList{"Nueva lista inteligente…", "Lista por duración…", "-", "Importar criterios…"}));
}

}  // namespace
