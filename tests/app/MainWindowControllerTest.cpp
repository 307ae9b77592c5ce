/*
 * Drives a real MainWindowController and its window, and checks size, title, rail, column and
 * stored frame from the outside. The fixture builds the controller on first use, so a test can
 * prepare settings beforehand, or drop the controller to play a second launch. Commands,
 * notifications and setters on the shared library, settings and ShellViews go in, and the tests
 * read back what the window then shows. Because those objects outlive a single test, the fixture
 * resets library and theme, and tests that replace hooks reset ShellViews themselves. Effects that
 * may arrive later are awaited with waitUntil.
 */
#include "app/ContentColumnViewController.h"
#include "app/MainSplitter.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/PanelRegistry.h"
#include "app/RailViewController.h"
#include "app/RootView.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/ThemeManager.h"
#include "shell/ShellViews.h"

#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QToolButton>

using namespace sondrel;

namespace {

class MainWindowControllerTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so both resets run inside the
        // environment it provides.
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        ThemeManager::resetForTesting();
    }
    void TearDown() override
    {
        // The window goes before the shared objects it displays are reset, so no live controller
        // is left looking at a library or theme that has been replaced.
        m_controller.reset();
        LibraryManager::resetForTesting();
        ThemeManager::resetForTesting();
        IsolatedTest::TearDown();
    }
    // Builds and shows the window at the first call and returns the same controller afterwards.
    // visibleArea is replaced before showWindow so that the large area already applies when the
    // window appears. After m_controller.reset() the next call makes a new controller, and
    // references from earlier calls must not be used.
    MainWindowController& controller()
    {
        if (!m_controller) {
            m_controller = std::make_unique<MainWindowController>();
            // A desktop larger than the offscreen platform's 800 × 600 screen.
            m_controller->visibleArea = [] { return QRectF(0, 0, 1920, 1050); };
            m_controller->showWindow();
            test::waitUntil([&] { return m_controller->window()->isVisible(); });
        }
        return *m_controller;
    }
    // Goes through controller(), so asking for the size is enough to launch a window when there is
    // none.
    QSize windowSize() { return controller().window()->size(); }

    std::unique_ptr<MainWindowController> m_controller;
};

TEST_F(MainWindowControllerTest, FirstLaunchSizeAndTitle)
{
    MainWindowController& main = controller();
    EXPECT_EQ(main.window()->windowTitle(), QStringLiteral("Sondrel"));
    EXPECT_EQ(windowSize(), QSize(1240, 780));
    EXPECT_FALSE(main.isNowPlayingCollapsed());
    EXPECT_EQ(main.minimumContentSize(), QSize(724, 640));
    EXPECT_EQ(main.rail().selected(), RailSection::library);
    EXPECT_EQ(main.rail().geometry(), QRect(0, 0, 104, 780));
    EXPECT_FALSE(main.root().edgeVisible());
}

TEST_F(MainWindowControllerTest, CollapseLeaves819AndTheStripThenExpandRestores)
{
    MainWindowController& main = controller();
    // A known pane width makes the arithmetic exact: collapsing takes the pane and one pixel more,
    // 1240 - 420 - 1 = 819.
    main.split().setPaneCollapsed(false, 420);
    ASSERT_EQ(main.split().paneWidth(), 420);

    main.setNowPlayingCollapsed(true);
    ASSERT_TRUE(test::waitUntil([&] { return windowSize().width() == 819; })) << windowSize().width();
    EXPECT_TRUE(main.isNowPlayingCollapsed());
    EXPECT_TRUE(main.root().edgeVisible());
    // The strip is the last 22 pixels of the narrowed window, from 797 to 819. The height stays at
    // 780, which is above both minimum heights, 520 and 640.
    EXPECT_EQ(main.root().edge()->geometry(), QRect(819 - 22, 0, 22, 780));
    EXPECT_EQ(main.minimumContentSize(), QSize(724, 520));

    main.setNowPlayingCollapsed(false);
    // Both widths are awaited together, since one could be reached while the other is still on its
    // way.
    ASSERT_TRUE(test::waitUntil([&] { return windowSize().width() == 1240 && main.split().paneWidth() == 420; }))
        << windowSize().width() << " " << main.split().paneWidth();
    EXPECT_FALSE(main.root().edgeVisible());
    EXPECT_EQ(main.minimumContentSize(), QSize(724, 640));
}

TEST_F(MainWindowControllerTest, MoreMenuItemsAndTheirCommands)
{
    MainWindowController& main = controller();
    const QList<MenuSpec> menu = main.moreMenu();
    EXPECT_EQ(MenuSpec::outline(menu),
              (QStringList{"Agregar música…", "Importar lista M3U…", "-", "Biblioteca", "Estadísticas", "Logros",
                           "Lista por duración…", "-", "Mostrar / ocultar Now Playing", "Miniplayer", "-",
                           "Preferencias…", "Sugerencias…", "Acerca de Sondrel"}));
    const QStringList symbols{"square.and.arrow.down", "music.note.list", "externaldrive", "chart.bar", "rosette",
                              "clock", "sidebar.right", "pip", "gearshape", "envelope", "info.circle"};
    QStringList shown;
    // Separators are skipped, which leaves eleven items to pair with the eleven symbols.
    for (const MenuSpec& item : menu)
        if (item.kind == MenuSpec::Kind::item) {
            shown << item.symbol;
            EXPECT_TRUE(item.shortcut.isEmpty());
        }
    EXPECT_EQ(shown, symbols);

    QStringList ran;
    // Recording lambdas take the place of the real commands. The second one also notes its
    // presenter, which must be the content column.
    ShellViews::shared().commands[QStringLiteral("showPreferences")] = [&] { ran << "preferences"; };
    ShellViews::shared().newDurationPlaylist = [&](QWidget* presenter) {
        ran << (presenter == &main.content() ? "duration on the column" : "duration elsewhere");
    };
    main.handleMoreMenu(*MenuSpec::find(menu, QStringLiteral("Preferencias…")));
    main.handleMoreMenu(*MenuSpec::find(menu, QStringLiteral("Lista por duración…")));
    EXPECT_EQ(ran, (QStringList{"preferences", "duration on the column"}));
    main.handleMoreMenu(*MenuSpec::find(menu, QStringLiteral("Mostrar / ocultar Now Playing")));
    EXPECT_TRUE(main.isNowPlayingCollapsed());
    main.handleMoreMenu(*MenuSpec::find(menu, QStringLiteral("Estadísticas")));
    ASSERT_NE(PanelRegistry::shared().window(QStringLiteral("stats")), nullptr);
    EXPECT_EQ(main.rail().selected(), RailSection::library);
    // The lambdas hold references to locals of this test, so they have to leave the shared
    // ShellViews before it returns. The registry is emptied because it still holds the stats
    // window opened above.
    ShellViews::shared() = ShellViews();
    PanelRegistry::resetForTesting();
}

TEST_F(MainWindowControllerTest, AnImportThatAddsNothingSaysWhyInTheStatusLine)
{
    MainWindowController& main = controller();
    LibraryManager& library = LibraryManager::shared();
    library.setIsImporting(true);
    // The error is set while the import is still running and is expected in the window once it
    // ends. Only the text before the line break reaches the status line; the list of formats stays
    // out.
    library.setImportError(QStringLiteral("No se encontraron archivos de audio.\nFormatos soportados: MP3, M4A, AAC, WAV, FLAC, AIFF."));
    library.setIsImporting(false);
    EXPECT_EQ(main.subtitle(), QStringLiteral("No se encontraron archivos de audio."));
    EXPECT_EQ(main.window()->windowTitle(), QStringLiteral("No se encontraron archivos de audio. — Sondrel"));

    // A new import's progress replaces it.
    library.setImportError(std::nullopt);
    library.setImportTotal(2);
    library.setImportedCount(0);
    library.setIsImporting(true);
    EXPECT_EQ(main.subtitle(), QStringLiteral("Importando 0 de 2…"));
    library.setIsImporting(false);
    EXPECT_TRUE(main.subtitle().isEmpty());
}

TEST_F(MainWindowControllerTest, ShowAlbumAndArtistSelectTheLibraryWithoutTheRailCallback)
{
    MainWindowController& main = controller();
    // With true as the second argument, select reports through onSelect, and that is how the
    // column follows to the playlists.
    main.rail().select(RailSection::playlists, true);
    EXPECT_EQ(main.content().section(), RailSection::playlists);
    int railReports = 0;
    const auto previous = main.rail().onSelect;
    // The wrapper counts and then forwards to the callback that was there before. Without the
    // forwarding, the click at the end of the test would no longer reach the column.
    main.rail().onSelect = [&](RailSection section) {
        ++railReports;
        previous(section);
    };

    // The notification carries the album's name. Rail and column both move to the library, yet the
    // count stays 0: a reported selection would send the column to the section's top level, as the
    // click at the end does, and undo the drill-in.
    NotificationCenter::shared().post(MainWindowController::showAlbumNotification, QStringLiteral("Rutas"));
    EXPECT_EQ(main.rail().selected(), RailSection::library);
    EXPECT_EQ(main.content().section(), RailSection::library);
    EXPECT_TRUE(main.content().isDrilledIn());
    EXPECT_EQ(main.content().songList().source(), libraryAlbum(QStringLiteral("Rutas")));
    EXPECT_EQ(main.content().backButton()->text(), QStringLiteral(" Biblioteca"));
    EXPECT_EQ(railReports, 0);

    // A null QString still counts as a text and replaces the source, for an album as for an
    // artist.
    main.showAlbum(QString());
    EXPECT_EQ(main.content().songList().source(), libraryAlbum(QString()));
    main.showArtist(QString());
    EXPECT_EQ(main.content().songList().source(), libraryArtist(QString()));
    main.showArtist(42);  // not a text: ignored
    EXPECT_EQ(main.content().songList().source(), libraryArtist(QString()));

    // Clicking the highlighted button again goes back to the section's top level.
    main.rail().select(RailSection::library, true);
    EXPECT_FALSE(main.content().isDrilledIn());
}

TEST_F(MainWindowControllerTest, ViewModeAndSearchCommandsBringTheRailBackToLibrary)
{
    MainWindowController& main = controller();
    main.rail().select(RailSection::smart, true);
    main.chooseViewMode(QStringLiteral("covers"));
    EXPECT_EQ(main.content().section(), RailSection::library);
    EXPECT_EQ(main.content().viewMode(), LibraryViewMode::covers);
    EXPECT_EQ(main.rail().selected(), RailSection::library);

    main.rail().select(RailSection::playlists, true);
    // Neither an empty variant nor a wrong capital names a mode, so section and rail must stay on
    // playlists.
    main.chooseViewMode(QVariant());
    main.chooseViewMode(QStringLiteral("Covers"));
    EXPECT_EQ(main.content().section(), RailSection::playlists);
    EXPECT_EQ(main.rail().selected(), RailSection::playlists);
    main.focusSearch();
    EXPECT_EQ(main.content().section(), RailSection::library);
    EXPECT_EQ(main.rail().selected(), RailSection::library);
}

TEST_F(MainWindowControllerTest, StatusLineShowsImportProgressFollowUpAndFailedSaves)
{
    MainWindowController& main = controller();
    LibraryManager& library = LibraryManager::shared();
    EXPECT_TRUE(main.subtitle().isEmpty());
    library.setImportTotal(3);
    library.setImportedCount(1);
    library.setIsImporting(true);
    EXPECT_EQ(main.subtitle(), QStringLiteral("Importando 1 de 3…"));
    EXPECT_EQ(main.window()->windowTitle(), QStringLiteral("Importando 1 de 3… — Sondrel"));
    // Ending with the display name, the title gets no second one from the window system.
    EXPECT_TRUE(main.window()->windowTitle().endsWith(QGuiApplication::applicationDisplayName()));
    EXPECT_EQ(main.window()->windowTitle().count(QStringLiteral("Sondrel")), 1);
    library.setIsImporting(false);
    EXPECT_TRUE(main.subtitle().isEmpty());
    EXPECT_EQ(main.window()->windowTitle(), QStringLiteral("Sondrel"));

    // The test sets no handler itself, so one must be in place once controller() has run. A text
    // is shown as it is, and nullopt clears it.
    ShellViews::shared().importFollowUpStatusHandler(QStringLiteral("Completando metadata…"));
    EXPECT_EQ(main.subtitle(), QStringLiteral("Completando metadata…"));
    ShellViews::shared().importFollowUpStatusHandler(std::nullopt);
    EXPECT_TRUE(main.subtitle().isEmpty());

    // A save that cannot replace the tracks file says so in the window.
    QDir().mkpath(appSupportPath(LibraryManager::tracksFileName) + QStringLiteral("/blocked"));
    // The directory just made sits at the path of the tracks file, and being non-empty it cannot
    // be replaced by a file. The failure may show up later, hence the wait, and only the fixed
    // start of the message is compared.
    library.save();
    ASSERT_TRUE(test::waitUntil([&] { return !main.subtitle().isEmpty(); }));
    EXPECT_TRUE(main.subtitle().startsWith(QStringLiteral("No se pudo guardar tracks.json"))) << main.subtitle().toStdString();
    ShellViews::shared() = ShellViews();
}

TEST_F(MainWindowControllerTest, StatusLineTellsASettingsWriteThatFailed)
{
    MainWindowController& main = controller();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.set(QStringLiteral("userName"), QStringLiteral("Ana"));
    EXPECT_TRUE(main.subtitle().isEmpty());
    {
        test::FileSizeLimit full(16);
        defaults.set(QStringLiteral("userBio"), QString(400, u'x'));
        // Has to stay inside the block, so that the 400-character value is written while the limit
        // of 16 still holds.
        defaults.waitForWrites();
    }
    EXPECT_TRUE(main.subtitle().startsWith(QStringLiteral("No se pudo guardar Sondrel.json: "))) << main.subtitle().toStdString();
}

TEST_F(MainWindowControllerTest, OpacityIsClampedAndFollowsTheSetting)
{
    // The store exists before the controller, so 0.2 is met at launch and raised to the floor of
    // 0.4. The later change to 1.0 must reach the window that is already open.
    ThemeManager store;
    store.setWindowOpacity(0.2);
    MainWindowController& main = controller();
    EXPECT_DOUBLE_EQ(main.window()->windowOpacity(), 0.4);
    store.setWindowOpacity(1.0);
    EXPECT_DOUBLE_EQ(main.window()->windowOpacity(), 1.0);
    // The store is a local and dies before TearDown runs, so the controller that follows it is
    // dropped first.
    m_controller.reset();
}

TEST_F(MainWindowControllerTest, FrameAndSplitAreStoredWhenTheyChangeAndATinyFrameIsNotRestored)
{
    {
        MainWindowController& main = controller();
        main.window()->resize(1000, 700);
        // The geometry is stored some time after the resize, so the wait lets it land before the
        // controller goes.
        ASSERT_TRUE(test::waitUntil([] { return UserDefaults::standard().contains(MainWindowController::windowAutosaveKey); }));
        EXPECT_TRUE(UserDefaults::standard().contains(MainWindowController::splitAutosaveKey));
        m_controller.reset();
    }
    {
        // Launches a second controller, which must take its size from the stored geometry and not
        // from the default.
        EXPECT_EQ(windowSize(), QSize(1000, 700));
        m_controller.reset();
    }
    // A plain widget produces geometry in the format the controller reads back. 400 × 300 is under
    // the smallest size that is restored, 724 × 520, so the third launch falls back to 1240 × 780.
    QWidget tiny;
    tiny.resize(400, 300);
    UserDefaults::standard().set(MainWindowController::windowAutosaveKey, tiny.saveGeometry());
    EXPECT_EQ(windowSize(), QSize(1240, 780));
}

}  // namespace
