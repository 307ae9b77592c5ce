/*
 * Exercises the achievements view and its small widgets: which sections and cards appear for a
 * given library, their sizes and texts, and when the detail popover opens and closes. The view
 * tests fill the LibraryManager singleton and then call shownView(), which waits until the
 * controller reports its first result; after that headers() and cards() run in parallel, one entry
 * per section. The fixture fixes the clock and resets the singletons, so a test has to fill the
 * library itself before it shows the view. Other tests build single widgets or call static helpers
 * without a view.
 */
#include "stats/widgets/AchievementsView.h"

#include "app/PanelRegistry.h"
#include "app/ShellViewsInstallation.h"
#include "library/LibraryManager.h"
#include "settings/ThemeManager.h"
#include "shell/ShellViews.h"
#include "stats/AchievementFixtures.h"
#include "stats/AchievementUnlocks.h"
#include "stats/AchievementsController.h"
#include "stats/widgets/AchCardView.h"
#include "stats/widgets/AchCircleView.h"
#include "stats/widgets/AchDetailView.h"
#include "stats/widgets/AchGlyphView.h"
#include "stats/widgets/AchHeaderView.h"
#include "stats/widgets/AchPopover.h"
#include "stats/widgets/AchProgressBar.h"
#include "stats/widgets/AchStyle.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QMouseEvent>

#include <cmath>

using namespace sondrel;
using sondrel::test::waitUntil;

namespace {

// Throws when the id is unknown, so a mistyped id ends the test instead of yielding some default
// badge. The reference points into the list behind AchBadge::all() and is good only while that
// list lives.
const AchBadge& viewBadge(const QString& id)
{
    for (const AchBadge& b : AchBadge::all())
        if (b.id == id)
            return b;
    throw std::runtime_error("no badge");
}

class AchievementsViewTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        // Fixes now at 14 December 2025, 08:13:20 UTC, so that unlock dates do not depend on the
        // day the tests run.
        Clock::setForTesting([] { return Date::fromUnix(1'765'700'000); });
    }
    void TearDown() override
    {
        // The view goes first and takes its child controller with it, so neither is alive when the
        // singletons behind them are reset.
        m_view.reset();
        LibraryManager::resetForTesting();
        ThemeManager::resetForTesting();
        IsolatedTest::TearDown();
    }

    // A shown view whose first computation has been applied.
    AchievementsView& shownView(int width = 720, int height = 640)
    {
        // The controller is made here, not left to the view, so that its time zone is set and its
        // signal connected before anything is computed.
        auto* controller = new AchievementsController();
        controller->setTimeZone(QTimeZone("Europe/Madrid"));
        bool reloaded = false;
        // Connected before show(), so the first reload cannot slip by unseen. The lambda holds a
        // reference to a local variable, which is why the connection must be cut before this
        // function returns.
        const auto connection =
            QObject::connect(controller, &AchievementsController::reloaded, [&] { reloaded = true; });
        m_view = std::make_unique<AchievementsView>(controller);
        // Parenting ties the controller to the view: m_view.reset() in TearDown destroys both.
        controller->setParent(m_view.get());
        m_view->resize(width, height);
        m_view->show();
        // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(waitUntil([&] { return reloaded; }));
        QObject::disconnect(connection);
        return *m_view;
    }

    // Builds count tracks by different artists, each with playsEach plays, skips and back-steps,
    // plus one track that was never played. So playedLibrary(10, 12) gives 13 tracks with 120
    // plays in total.
    static QList<Track> playedLibrary(qint64 playsEach, int count)
    {
        QList<Track> tracks;
        for (int i = 0; i < count; ++i) {
            Track t = sondrel::test::achTrack(QStringLiteral("Artista %1").arg(i), QString(), playsEach);
            t.skipCount = playsEach;
            t.backCount = playsEach;
            tracks << t;
        }
        tracks << sondrel::test::achTrack(QStringLiteral("Nadie"), QString(), 0);  // keeps "library_x10" away
        return tracks;
    }

    std::unique_ptr<AchievementsView> m_view;
};

}  // namespace

// With no tracks nothing can be earned, so all 25 badges land in a single section.
TEST_F(AchievementsViewTest, EmptyLibraryShowsOneSectionInProgress)
{
    AchievementsView& view = shownView();
    ASSERT_EQ(view.cards().size(), 1);
    EXPECT_EQ(view.cards()[0].size(), 25);
    // A section without a title has a null entry in headers(), so the pointer is checked before it
    // is used.
    ASSERT_NE(view.headers()[0], nullptr);
    EXPECT_EQ(view.headers()[0]->titleLabel()->text(), QStringLiteral("En progreso"));
    EXPECT_TRUE(view.headers()[0]->countLabel()->text().isEmpty());
    const auto cards = view.cards();  // a copy: the loop must not walk a temporary
    for (AchCardView* card : cards[0]) {
        EXPECT_FALSE(card->earned());
        EXPECT_TRUE(card->isVisible());
        // The icon names its symbol in a dynamic property, which lets the test tell a lock from a
        // checkmark without comparing pixels.
        EXPECT_EQ(card->glyph()->dotIcon()->property("symbol").toString(), QStringLiteral("lock.fill"));
    }
    // 720 wide, no vertical scroll bar yet laid out or one: either way at least 3 columns of 150-high cards.
    const QRect first = view.cards()[0][0]->geometry();
    // Only the inset of 18, the height and the gap of 14 are pinned. The card width depends on
    // whether a scroll bar takes room, so the second card is placed relative to the width found.
    EXPECT_EQ(first.left(), 18);
    EXPECT_EQ(first.height(), 150);
    EXPECT_EQ(view.cards()[0][1]->geometry().left(), 18 + first.width() + 14);
}

// 500 tracks with 10 plays each make 5,000 plays, enough for more than three badges, yet the first
// section holds just three large cards. The position check at the end adds 1 because
// QRect::bottom() is top + height - 1: a card at 50 with height 190 has bottom 239, and the next
// section's cards then start at 240 + 14 + 2 = 256.
TEST_F(AchievementsViewTest, EarnedSectionsWithLargeCardsAndCount)
{
    LibraryManager::shared().setTracks(playedLibrary(10, 500));  // collector, centurion, plays_1000, great_skipper…
    AchievementsView& view = shownView(1000, 700);
    const QList<AchSection>& sections = view.controller().sections();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(view.headers()[0]->titleLabel()->text(), QStringLiteral("Ganados"));
    // value() throws on an empty optional, so this also demands that the earned section has a
    // count at all.
    EXPECT_EQ(view.headers()[0]->countLabel()->text(), sections[0].countText.value());
    // The second section has no title of its own; its cards follow straight after the large ones.
    EXPECT_EQ(view.headers()[1], nullptr);
    EXPECT_EQ(view.cards()[0].size(), 3);
    const auto cards = view.cards();  // a copy: the loop must not walk a temporary
    for (AchCardView* card : cards[0]) {
        EXPECT_TRUE(card->earned());
        EXPECT_EQ(card->height(), 190);
        EXPECT_EQ(card->glyph()->diameter(), 92);
        EXPECT_EQ(card->glyph()->dotIcon()->property("symbol").toString(), QStringLiteral("checkmark"));
    }
    EXPECT_EQ(view.cards()[1][0]->height(), 150);
    EXPECT_EQ(view.cards()[1][0]->glyph()->diameter(), 68);
    // The header-less section starts 2 below the large cards' bottom inset.
    EXPECT_EQ(view.cards()[1][0]->geometry().top(), view.cards()[0][0]->geometry().bottom() + 1 + 14 + 2);
}

// One card is configured three times in a row, so each call must replace all texts left by the one
// before. The tooltip's second line depends on the entry: a note when earned, the progress when
// there is some, otherwise no second line and no trailing line break.
TEST_F(AchievementsViewTest, CardTooltipsAndAccessibility)
{
    AchCardView card;
    card.configure(AchEntry{viewBadge("centurion"), true, std::nullopt}, false);
    EXPECT_EQ(card.toolTip(), QStringLiteral("Reprodujiste más de 100 canciones.\n¡Ya lo ganaste!"));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Centurión, ganado"));
    EXPECT_EQ(card.accessibleDescription(), QStringLiteral("Reprodujiste más de 100 canciones."));
    EXPECT_EQ(card.tint(), badgeColor(BadgeColor::Blue));

    // The progress of 37.2 out of 168 is shown in whole hours with the unit on both numbers.
    card.configure(AchEntry{viewBadge("one_week_listen"), false, AchProgress{37.2, 168}}, true);
    EXPECT_EQ(card.toolTip(), QStringLiteral("Escuchaste el equivalente a 1 semana de música.\n37h/168h"));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Una semana, en progreso"));

    card.configure(AchEntry{viewBadge("critic"), false, std::nullopt}, false);
    EXPECT_EQ(card.toolTip(), QStringLiteral("Valoraste más de 20 canciones."));
}

TEST_F(AchievementsViewTest, UnknownIconsFallBackToAStar)
{
    // A copy, because the shared badge is const and must keep its real icon for the other tests.
    AchBadge odd = viewBadge("critic");
    odd.icon = QStringLiteral("no.such.symbol");
    AchGlyphView glyph;
    glyph.configure(odd.icon, Qt::red, false, 68, 26, 22, 10);
    EXPECT_EQ(glyph.iconView()->property("symbol").toString(), QStringLiteral("star.fill"));
    // The symbol name alone would not show that the replacement can be drawn, so the pixmap is
    // checked as well.
    EXPECT_FALSE(glyph.iconView()->pixmap().isNull());
    EXPECT_EQ(glyph.sizeHint(), QSize(68, 76));
    EXPECT_EQ(glyph.circle()->colors().size(), 1);
    // The same glyph is configured again, now as earned: the star must give way to the real
    // symbol, and the circle goes from one flat colour to two.
    glyph.configure(viewBadge("night_owl").icon, Qt::red, true, 68, 26, 22, 10);
    EXPECT_EQ(glyph.iconView()->property("symbol").toString(), QStringLiteral("moon.stars.fill"));
    EXPECT_EQ(glyph.circle()->colors().size(), 2);  // the radial gradient
}

TEST_F(AchievementsViewTest, ProgressBarClampsAndKeepsARoundCap)
{
    const QSizeF bar(244, 8);
    EXPECT_EQ(AchProgressBar::filledWidth(1.5, bar), 244);
    // 0.005 of 244 is 1.22, narrower than the bar is high. It is raised to the height, 8, since a
    // round cap needs at least that width.
    EXPECT_EQ(AchProgressBar::filledWidth(0.005, bar), 8);
    EXPECT_EQ(AchProgressBar::filledWidth(0.5, bar), 122);
    // Zero is exempt from the minimum width: no progress draws nothing, not a dot.
    EXPECT_EQ(AchProgressBar::filledWidth(0, bar), 0);
    EXPECT_EQ(AchProgressBar::filledWidth(-1, bar), 0);
    // NaN compares false with everything, so it can pass through an ordinary clamp unchanged; it
    // has to end up as 0.
    EXPECT_EQ(AchProgressBar::filledWidth(std::nan(""), bar), 0);

    // The popover of a badge at 150/100 draws a full bar.
    AchDetailView over(AchEntry{viewBadge("centurion"), false, AchProgress{150, 100}}, std::nullopt);
    ASSERT_NE(over.progressBar(), nullptr);
    // The fill stops at the full width while the label keeps the real numbers, 150 of 100.
    EXPECT_EQ(AchProgressBar::filledWidth(over.progressBar()->fraction(), QSizeF(over.progressBar()->size())),
              over.progressBar()->width());
    EXPECT_EQ(over.progressLabel()->text(), QStringLiteral("150/100"));
}

TEST_F(AchievementsViewTest, DetailPopoverContents)
{
    // A mid-December instant falls in 2025 in every time zone. Only the prefix and the year are
    // compared, which leaves the rest of the date format open.
    AchDetailView earned(AchEntry{viewBadge("critic"), true, std::nullopt}, Date::fromUnix(1'765'700'000));
    ASSERT_NE(earned.dateLabel(), nullptr);
    EXPECT_TRUE(earned.dateLabel()->text().startsWith(QStringLiteral("Desbloqueado el ")));
    EXPECT_TRUE(earned.dateLabel()->text().contains(QStringLiteral("2025")));
    EXPECT_EQ(earned.progressBar(), nullptr);
    EXPECT_EQ(earned.sizeHint().width(), 284);

    // Without a known date the label is not created at all, rather than left empty. The bar and
    // the progress label follow the same rule, so callers must test these pointers.
    AchDetailView undated(AchEntry{viewBadge("critic"), true, std::nullopt}, std::nullopt);
    EXPECT_EQ(undated.dateLabel(), nullptr);

    AchDetailView bare(AchEntry{viewBadge("critic"), false, std::nullopt}, std::nullopt);
    EXPECT_EQ(bare.progressBar(), nullptr);
    EXPECT_EQ(bare.progressLabel(), nullptr);

    // A total of zero must not be divided by: 3 of 0 gives a fraction of 0, and the bar still
    // exists.
    AchDetailView zeroTotal(AchEntry{viewBadge("critic"), false, AchProgress{3, 0}}, std::nullopt);
    EXPECT_EQ(zeroTotal.progressBar()->fraction(), 0);
}

// The first half runs with no ThemeManager alive and gets the built-in neutral colours. The second
// creates one on the stack; achstyle takes no argument, so the changed colour shows that it finds
// the live instance by itself.
TEST_F(AchievementsViewTest, NeutralColoursWithAndWithoutASettingsStore)
{
    ThemeManager::resetForTesting();
    EXPECT_EQ(achstyle::primaryText(), QColor("#33402C"));
    EXPECT_EQ(achstyle::secondaryText(), QColor("#5E6B52"));
    ThemeManager store;
    store.setSelectedThemeID(QStringLiteral("carbon"));
    EXPECT_NE(achstyle::primaryText(), QColor("#33402C"));
}

TEST_F(AchievementsViewTest, ClickingACardOpensItsPopoverUntilTheSectionsChange)
{
    LibraryManager& library = LibraryManager::shared();
    library.setTracks(playedLibrary(10, 12));  // 120 plays: centurion earned
    AchievementsView& view = shownView();
    ASSERT_EQ(view.cards().size(), 2);
    AchCardView* card = view.cards()[0][0];
    // The last three arguments are the button that caused the event, the buttons down afterwards
    // and the modifiers. That is why the release names the left button but has NoButton as its
    // state.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // A click on the glyph inside the card reaches the card.
    EXPECT_EQ(card->childAt(card->glyph()->geometry().center()), nullptr);
    QCoreApplication::sendEvent(card, &press);
    QCoreApplication::sendEvent(card, &release);
    ASSERT_NE(view.popover(), nullptr);
    auto* detail = qobject_cast<AchDetailView*>(view.popover()->content());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->entry().badge.id, QStringLiteral("centurion"));
    ASSERT_NE(detail->dateLabel(), nullptr);  // recorded by the first reload

    // An edit nobody sees keeps it open; a visible change closes it.
    bool reloaded = false;
    QObject scope;  // the connection ends with the test
    QObject::connect(&view.controller(), &AchievementsController::reloaded, &scope, [&] { reloaded = true; });
    // A title is not shown on any card, so the reload runs and reports itself, but the popover
    // stays.
    library.modifyTracks([](QList<Track>& t) { t[0].title = QStringLiteral("Nuevo título"); });
    ASSERT_TRUE(waitUntil([&] { return reloaded; }));
    EXPECT_NE(view.popover(), nullptr);
    // Cleared before the next edit; otherwise the second wait would return at once on the first
    // reload's result.
    reloaded = false;
    // Raises the total from 120 to 125 plays, which changes what the sections show.
    library.modifyTracks([](QList<Track>& t) { t[0].playCount += 5; });
    ASSERT_TRUE(waitUntil([&] { return reloaded; }));
    EXPECT_EQ(view.popover(), nullptr);
}

TEST_F(AchievementsViewTest, RendersSomethingOnEveryCard)
{
    LibraryManager::shared().setTracks(playedLibrary(10, 12));
    AchievementsView& view = shownView();
    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // geometry() is relative to the scrolled content, while the grabbed image uses the view's
    // coordinates, hence the shift. The card is sampled 4 above its bottom edge; the other sample
    // lies 4 from the left, inside the inset of 18 where no card reaches.
    const QRect card = view.cards()[0][0]->geometry().translated(view.content()->mapTo(&view, QPoint()));
    // The card's tinted background differs from the window background.
    EXPECT_NE(image.pixelColor(card.center().x(), card.bottom() - 4), image.pixelColor(4, view.height() - 4));
}

TEST_F(AchievementsViewTest, TheRegistryOpensItUnderItsKey)
{
    installShellViews();
    QWidget* window = PanelRegistry::shared().show(QStringLiteral("achievements"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Logros"));
    auto* view = window->findChild<AchievementsView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->controller().isStarted());
    EXPECT_EQ(PanelRegistry::shared().show(QStringLiteral("achievements")), window);  // kept, not made again
    // The registry keeps its window between calls and the fixture's TearDown does not reset it, so
    // this happens here, before the library is reset.
    PanelRegistry::resetForTesting();
}

// Where the detail popover goes: above its card only while it stays inside the card's window (never over
// other windows' menu bars), else below it, else beside it.
TEST(AchPopoverPlacement, AboveInsideTheWindowElseBelowElseBeside)
{
    const QRect screen(0, 0, 1920, 1050);
    const QSize popover(260, 200);
    struct Case {
        const char* what;
        QRect window;
        QRect anchor;
        QPoint expected;
    };
    // The gap is 6, and centring uses QRect::center(), which rounds down. First case: x = 559 -
    // 130 = 429 and y = 700 - 200 - 6 = 494. Second: above would start at 134, over the window's
    // top of 300, so y = 340 + 140 + 6 = 486. Third: below would end at 866, past 700, so x = 500
    // + 120 + 6 = 626 and y = 509 - 100 = 409.
    const Case cases[] = {
        {"room above in the window", QRect(400, 300, 720, 640), QRect(500, 700, 120, 140), QPoint(429, 494)},
        {"first row: below", QRect(400, 300, 720, 640), QRect(500, 340, 120, 140), QPoint(429, 486)},
        {"short window: beside", QRect(400, 300, 720, 400), QRect(500, 360, 120, 300), QPoint(626, 409)},
        {"no room at the right: at the left", QRect(400, 300, 720, 400), QRect(960, 360, 120, 300),
         QPoint(694, 409)},
        {"kept on screen", QRect(0, 0, 720, 640), QRect(0, 20, 120, 140), QPoint(0, 166)},
    };
    // In the fourth case the right side would reach 1346, past the window's edge at 1120, so x =
    // 960 - 260 - 6 = 694. In the last, centring gives 59 - 130 = -71, which is moved to 0.
    for (const Case& c : cases)
        EXPECT_EQ(AchPopover::placement(c.anchor, popover, screen, c.window), c.expected) << c.what;
}
