/*
 * Checks the mini player at two levels: the presenter's sizes, frames, colours and title text,
 * computed without a window, and the live view and window controller. The controller, the stored
 * defaults and the theme store are shared state. A test that changes a theme setting under a live
 * view writes it to the store, posts the theme notification and then reads the view. The last test
 * checks where the window first opens, as plain arithmetic without the engine fixture.
 */
#include "NowPlayingFixture.h"

#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/MiniPlayerPresenter.h"
#include "shell/SettingsMenus.h"
#include "shell/ViewHelpers.h"
#include "shell/widgets/ProgressBarControl.h"
#include "views/miniplayer/MiniPlayerView.h"
#include "views/nowplaying/ArtworkView.h"
#include "views/nowplaying/HoldLabel.h"
#include "views/nowplaying/SymbolButton.h"

#include <QAction>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// mini() looks the controller up on each call, so it can be used again after resetForTesting(). A
// view pointer taken before a reset must not be; fetch window() anew.
class MiniPlayerTest : public NowPlayingTest {
protected:
    static MiniPlayerWindowController& mini() { return MiniPlayerWindowController::shared(); }
    static UserDefaults& defaults() { return UserDefaults::standard(); }
};

// QRect::right() and bottom() name the last pixel inside the rectangle, so the + 1 in these sums
// gives the edge just past it and lets distances be written as plain margins.
TEST_F(MiniPlayerTest, ThreeStylesAtTheirSizesAndFrames)
{
    EXPECT_EQ(MiniPlayerPresenter::contentSize(MiniPlayerStyle::expanded), QSize(372, 156));
    EXPECT_EQ(MiniPlayerPresenter::contentSize(MiniPlayerStyle::compact), QSize(340, 58));
    EXPECT_EQ(MiniPlayerPresenter::contentSize(MiniPlayerStyle::nano), QSize(260, 30));

    const MiniPlayerFrames expanded = MiniPlayerPresenter::frames(MiniPlayerStyle::expanded, 18, 16);
    EXPECT_TRUE(expanded.showsClose);
    EXPECT_EQ(expanded.close.topLeft(), QPoint(10, 8));
    EXPECT_EQ(expanded.artwork, QRect(14, 30, 112, 112));
    EXPECT_EQ(expanded.title.left(), 140);
    EXPECT_EQ(expanded.title.right() + 1, 372 - 14);
    // The artwork ends at 30 + 112 = 142, so the progress area ends at 146. Being 22 high it
    // starts at 124, and the play button ends 2 px above that, at 122.
    EXPECT_EQ(expanded.progress.bottom() + 1, expanded.artwork.bottom() + 1 + 4);
    EXPECT_EQ(expanded.progress.height(), 22);
    EXPECT_EQ(expanded.play.bottom() + 1 + 2, expanded.progress.top());
    EXPECT_EQ(expanded.artworkRadius, 12);
    EXPECT_EQ(expanded.textAlignment, Qt::AlignHCenter | Qt::AlignVCenter);

    const MiniPlayerFrames compact = MiniPlayerPresenter::frames(MiniPlayerStyle::compact, 18, 16);
    EXPECT_FALSE(compact.showsClose);
    EXPECT_EQ(compact.artwork, QRect(12, 8, 36, 36));
    EXPECT_EQ(compact.textAlignment, Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(compact.next.right() + 1, 340 - 14);
    EXPECT_LE(compact.title.right() + 1 + 10, compact.previous.left());
    EXPECT_EQ(compact.progress, QRect(1, 58 - 1 - 14, 338, 14));

    const MiniPlayerFrames nano = MiniPlayerPresenter::frames(MiniPlayerStyle::nano, 16, 14);
    EXPECT_EQ(nano.textAlignment, Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_FALSE(nano.showsArtwork || nano.showsTransport || nano.showsProgress || nano.showsArtist || nano.showsClose);
    EXPECT_EQ(nano.play.left(), 10);
    EXPECT_EQ(nano.title.left(), nano.play.right() + 1 + 8);
    EXPECT_EQ(nano.title.right() + 1, 260 - 12);

    // The view takes the chosen style's size and tells its owner; the window keeps its top-left corner.
    MiniPlayerView* view = mini().window();
    mini().toggle();
    view->move(300, 200);
    EXPECT_EQ(view->size(), QSize(372, 156));
    QList<QSize> reported;
    const auto owner = view->onSizeChange;
    view->onSizeChange = [&reported, owner](QSize size) {
        reported << size;
        owner(size);
    };
    // The window starts expanded, so the order begins with compact and ends with expanded: each
    // pass is a real change, which gives exactly three reports.
    for (const auto& [style, size] : {std::pair{MiniPlayerStyle::compact, QSize(340, 58)},
                                     std::pair{MiniPlayerStyle::nano, QSize(260, 30)},
                                     std::pair{MiniPlayerStyle::expanded, QSize(372, 156)}}) {
        store().setMiniPlayerStyle(style);
        postThemeChangeNotifications();
        // No wait comes before these checks, so the rebuild has to be finished when the
        // notification call returns.
        EXPECT_EQ(view->builtStyle(), std::optional(style));
        EXPECT_EQ(view->size(), size);
        EXPECT_EQ(view->pos(), QPoint(300, 200));
        const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
        for (const HoldLabel* label : view->findChildren<HoldLabel*>())
            EXPECT_EQ(label->alignment(), style == MiniPlayerStyle::expanded ? centred : Qt::AlignLeft | Qt::AlignVCenter);
    }
    EXPECT_EQ(reported, (QList<QSize>{{340, 58}, {260, 30}, {372, 156}}));
    EXPECT_TRUE(view->closeButton()->isVisible());
    // A theme notification with the same style restyles without rebuilding.
    postThemeChangeNotifications();
    EXPECT_EQ(reported.size(), 3);
}

// Reads the view idle, then with the player theme on, then with a real track, and last in nano.
// The window is not toggled open, so the view has to keep up without being shown.
TEST_F(MiniPlayerTest, TextsColoursAndPlayButtonFollowThePlayerAndTheStyle)
{
    MiniPlayerView* view = mini().window();
    EXPECT_EQ(view->titleText(), QStringLiteral("Sin reproducción"));
    EXPECT_EQ(view->artistText(), QString());
    EXPECT_EQ(view->artworkView()->property("symbol").toString(), QStringLiteral("music.note"));
    EXPECT_EQ(view->playPauseButton()->property("symbol").toString(), QStringLiteral("play.fill"));
    // isEnabled is a data member of the control, read without parentheses, not QWidget's
    // isEnabled() function.
    EXPECT_FALSE(view->progressBar()->isEnabled);
    EXPECT_EQ(view->progressBar()->value, 0);
    EXPECT_FALSE(view->progressBar()->showMilestone);
    EXPECT_EQ(view->fillColor(), QColor(Qt::black));

    const MiniPlayerColors off = MiniPlayerPresenter::colors(&store());
    EXPECT_EQ(off.foreground, QColor(Qt::white));
    EXPECT_EQ(off.secondary, QColor::fromRgbF(1, 1, 1, 0.65f));
    EXPECT_EQ(off.accent, QColor(Qt::white));
    EXPECT_EQ(off.trackColor, QColor::fromRgbF(1, 1, 1, 0.22f));
    store().setPlayerUsesTheme(true);
    const MiniPlayerColors on = MiniPlayerPresenter::colors(&store());
    EXPECT_EQ(on.background, playerBackgroundColor(&store()));
    EXPECT_EQ(on.foreground, playerTextColor(&store()));
    postThemeChangeNotifications();
    EXPECT_EQ(view->fillColor(), playerBackgroundColor(&store()));

    const Track track = addShortTrack(QStringLiteral("Zamba"), 100, QStringLiteral("Mercedes"));
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(waitForPlaying());
    ASSERT_TRUE(waitUntil([&] { return view->playPauseButton()->property("symbol") == QStringLiteral("pause.fill"); }));
    EXPECT_EQ(view->titleText(), displayTitle(track));
    EXPECT_EQ(view->artistText(), QStringLiteral("Mercedes"));
    EXPECT_EQ(view->windowTitle(), displayTitle(track));
    EXPECT_EQ(view->playPauseButton()->iconSize(), QSize(20, 20));
    ASSERT_TRUE(waitUntil([&] { return view->progressBar()->isEnabled && view->progressBar()->value > 0; }));

    store().setMiniPlayerStyle(MiniPlayerStyle::nano);
    postThemeChangeNotifications();
    // Nano has no artist line, so the artist joins the title after a dash. The empty Track below
    // shows that no lone dash is left when there is nothing to join.
    EXPECT_EQ(view->titleText(), displayTitle(track) + QStringLiteral(" — Mercedes"));
    EXPECT_EQ(view->playPauseButton()->iconSize(), QSize(13, 13));
    EXPECT_EQ(MiniPlayerPresenter::titleText(Track{}, MiniPlayerStyle::nano, &store()), QString());

    // A position past the end shows a full line; no duration disables it.
    view->showProgress(500, 100);
    // 500 / 100 would be 5 and is held at 1; a duration of 0, below, must give 0 and not a
    // division.
    EXPECT_EQ(view->progressBar()->value, 1.0);
    view->showProgress(10, 0);
    EXPECT_FALSE(view->progressBar()->isEnabled);
    EXPECT_EQ(view->progressBar()->value, 0);
}

// Works on the menu as data: contextMenu() describes the items as they stand at that moment and
// perform() carries one out. A list taken earlier does not follow later changes, so it is fetched
// again before a new check mark is read.
TEST_F(MiniPlayerTest, ContextMenuChoosesStyleFloatsShowsMainWindowAndCloses)
{
    MiniPlayerView* view = mini().window();
    mini().toggle();
    QList<MenuSpec> menu = view->contextMenu();
    EXPECT_EQ(MenuSpec::outline(menu), (QStringList{"Estilo", "Mantener encima de las demás ventanas", "-",
                                                    "Mostrar ventana principal", "Cerrar miniplayer"}));
    EXPECT_EQ(MenuSpec::outline(menu[0].children), (QStringList{"Expandido", "Compacto", "Nano"}));
    // checked is an optional: false marks an item that can be ticked and is not, which differs
    // from an item without any tick state.
    EXPECT_EQ(menu[0].children[0].checked, std::optional<bool>(true));
    EXPECT_EQ(menu[0].children[1].checked, std::optional<bool>(false));
    EXPECT_EQ(menu[1].checked, std::optional<bool>(true));

    view->perform(menu[0].children[1]);  // "Compacto"
    EXPECT_EQ(store().miniPlayerStyle(), MiniPlayerStyle::compact);
    // A copy of the Nano item with a style name that does not exist. It must be ignored: the style
    // stays compact and does not fall back to expanded.
    MenuSpec bogus = menu[0].children[2];
    bogus.value = QStringLiteral("gigante");
    view->perform(bogus);
    EXPECT_EQ(store().miniPlayerStyle(), MiniPlayerStyle::compact);

    // "Mantener encima…" writes the opposite and the window changes level at once, staying shown.
    EXPECT_TRUE(mini().floats());
    view->perform(menu[1]);
    EXPECT_EQ(defaults().boolValue(SettingsMenus::miniPlayerFloatsKey), std::optional<bool>(false));
    EXPECT_FALSE(mini().floats());
    EXPECT_TRUE(mini().isVisible());
    menu = view->contextMenu();
    EXPECT_EQ(menu[1].checked, std::optional<bool>(false));
    view->perform(menu[1]);
    EXPECT_TRUE(mini().floats());

    view->perform(menu.last());  // "Cerrar miniplayer"
    EXPECT_FALSE(mini().isVisible());
    EXPECT_EQ(defaults().boolValue(MiniPlayerWindowController::openKey), std::optional<bool>(false));
}

// Plays several launches in one test. resetForTesting() drops the controller as a quit would while
// the defaults stay, so what comes back has to come from storage.
TEST_F(MiniPlayerTest, OpenStateFloatingSettingAndRestoredFrame)
{
    // First launch: created hidden, nothing written.
    mini().restoreOpenState();
    EXPECT_FALSE(mini().isVisible());
    // An absent key and a stored false are different states: restoring on a first launch must not
    // write one.
    EXPECT_FALSE(defaults().contains(MiniPlayerWindowController::openKey));
    EXPECT_TRUE(mini().floats());
    mini().toggle();
    EXPECT_TRUE(mini().isVisible());
    EXPECT_EQ(defaults().boolValue(MiniPlayerWindowController::openKey), std::optional<bool>(true));
    mini().window()->move(240, 170);
    mini().saveFrame();
    mini().toggle();
    EXPECT_FALSE(mini().isVisible());
    EXPECT_EQ(defaults().boolValue(MiniPlayerWindowController::openKey), std::optional<bool>(false));

    // Quit while showing, then launch again: back at its saved place.
    mini().toggle();
    // The window is showing, so the stored flag is true. The reset must leave it so, or
    // restoreOpenState() would have nothing to reopen.
    MiniPlayerWindowController::resetForTesting();
    mini().restoreOpenState();
    EXPECT_TRUE(mini().isVisible());
    EXPECT_EQ(mini().window()->pos(), QPoint(240, 170));
    EXPECT_EQ(mini().window()->size(), QSize(372, 156));

    // Stay-on-top follows the stored setting: false → normal level; not a flag → floating.
    MiniPlayerWindowController::resetForTesting();
    // Written before mini() is next called, so no notification is posted. The next change meets a
    // controller already in use and is announced with miniPlayerFloatingChanged.
    defaults().set(SettingsMenus::miniPlayerFloatsKey, false);
    EXPECT_FALSE(mini().floats());
    defaults().set(SettingsMenus::miniPlayerFloatsKey, QStringLiteral("no"));
    NotificationCenter::shared().post(SettingsMenus::miniPlayerFloatingChanged);
    EXPECT_TRUE(mini().floats());

    // A close by the window system counts as closed.
    mini().toggle();
    // QWidget::close() does not pass through toggle(), so the flag has to be written on this path
    // too.
    mini().window()->close();
    EXPECT_EQ(defaults().boolValue(MiniPlayerWindowController::openKey), std::optional<bool>(false));
}

// No NowPlayingPane is created here, which is the condition for the notice to appear in the mini
// player. The second wait gives it 8000 ms to go away by itself.
TEST_F(MiniPlayerTest, QueuedNoticeShowsHereWhileNoPaneShows)
{
    MiniPlayerView* view = mini().window();
    mini().toggle();
    const Track a = addShortTrack(QStringLiteral("A"), 100);
    engine().addToQueue({a});
    ASSERT_TRUE(waitUntil([&] { return view->noticeText() == QStringLiteral("Agregado a Siguientes"); }));
    ASSERT_TRUE(waitUntil([&] { return view->noticeText().isEmpty(); }, 8000));
}

TEST_F(MiniPlayerTest, MainMenuShortcutsAlsoWorkFromTheMiniPlayer)
{
    // The fixture's store is released before AppDelegate is built, so store() must not be called
    // in this test: its pointer is null from here on. TearDown() resets it again, which does
    // nothing on an empty pointer.
    m_store.reset();
    ThemeManager::resetForTesting();
    AppDelegate delegate;
    MiniPlayerView* view = mini().window();
    QAction* toggle = nullptr;
    QStringList commands;
    for (QAction* action : view->actions()) {
        commands << action->property("command").toString();
        if (action->property("command") == QStringLiteral("toggleMiniPlayer"))
            toggle = action;
    }
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    EXPECT_TRUE(commands.contains(QStringLiteral("togglePlayPause")));
    EXPECT_FALSE(commands.contains(QStringLiteral("focusSearch")));  // the main window's own
    mini().toggle();
    ASSERT_TRUE(mini().isVisible());
    toggle->trigger();
    EXPECT_FALSE(mini().isVisible());
    // The delegate is a local and dies at the end of this body, before TearDown() runs. Resetting
    // here drops the mini player while the delegate still exists.
    MiniPlayerWindowController::resetForTesting();
}

}  // namespace

namespace {

// With no stored frame the window opens beside the main window, or over the part of it that holds no
// control (the now-playing artwork) when neither side has room, else in its lower right corner; always
// on the screen's free area.
TEST(MiniPlayerFirstPosition, BesideTheMainWindowElseOverItsArtworkElseInItsCorner)
{
    const QRect screen(0, 27, 1920, 1023);
    const QSize size(372, 156);
    // One row of the table. A null QRect stands for a missing main window or missing artwork.
    struct Case {
        const char* what;
        QRect main;
        QRect artwork;
        QPoint expected;
    };
    // The gap is 16. Right: 1440 + 16 = 1456, bottoms level at 930 - 156 = 774. Left: 600 - 16 -
    // 372 = 212. Over the artwork: centred, 1420 - 186 = 1234 and 345 - 78 = 267. Artwork 300 wide
    // cannot hold 372, so the corner is taken: 1820 - 372 - 16 = 1432. Without a main window the
    // screen's corner serves: 1920 - 372 - 16 = 1532. Last row: 100 - 156 - 16 = -72 lies above
    // the screen and becomes 27.
    const Case cases[] = {
        {"room at the right", QRect(200, 150, 1240, 780), QRect(900, 190, 420, 420), QPoint(1456, 774)},
        {"room at the left only", QRect(600, 150, 1240, 780), QRect(1300, 190, 420, 420), QPoint(212, 774)},
        {"no room beside: over the artwork", QRect(160, 25, 1600, 1000), QRect(1140, 65, 560, 560), QPoint(1234, 267)},
        {"no room beside, artwork too small", QRect(100, 50, 1720, 980), QRect(1500, 90, 300, 300), QPoint(1432, 858)},
        {"no room beside, no artwork", QRect(100, 50, 1720, 980), QRect(), QPoint(1432, 858)},
        {"no main window", QRect(), QRect(), QPoint(1532, 878)},
        {"kept on screen", QRect(0, -300, 1900, 400), QRect(), QPoint(1512, 27)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MiniPlayerWindowController::firstPosition(c.main, size, screen, c.artwork), c.expected) << c.what;
}

}  // namespace
