/*
 * Checks the plain states that NowPlayingPresenter computes for the now-playing pane: texts,
 * stars, progress, button faces, palette, style and the rating after a click. No widget is built;
 * each test passes values in, along with the fixture's store, and compares the fields that come
 * back. A palette is computed first and then handed to the button functions, so their tints can be
 * compared with its colours. A returned state does not follow later changes to the store, so tests
 * that change a setting ask the presenter again.
 */
#include "NowPlayingFixture.h"

#include "settings/ThemeColors.h"
#include "shell/NowPlayingPresenter.h"
#include "shell/ViewHelpers.h"

using namespace sondrel;
using namespace sondrel::test;

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own while
// they use its store().
class NowPlayingPresenterTest : public NowPlayingTest {};

// Each call creates a new id, so two samples match in their texts but are never the same track.
// Without an argument the track is unrated.
Track sample(std::optional<qint64> rating = std::nullopt)
{
    Track track;
    track.id = QUuid::createUuid();
    track.title = QStringLiteral("de música ligera");
    track.artist = QStringLiteral("Soda Stereo");
    track.album = QStringLiteral("Canción Animal");
    track.duration = 211;
    track.rating = rating;
    return track;
}

// With no track the result has to be the same with a store and without one, so both cases run
// through the same checks.
TEST_F(NowPlayingPresenterTest, NothingLoadedShowsSinReproduccionWithEmptyDisabledStars)
{
    // The casts give both list elements one type; a bare nullptr next to a pointer would leave the
    // loop's list type impossible to deduce.
    for (const ThemeManager* s : {static_cast<const ThemeManager*>(nullptr), static_cast<const ThemeManager*>(&store())}) {
        const NowPlayingTrackState state = NowPlayingPresenter::track(std::nullopt, s);
        EXPECT_EQ(state.title, QStringLiteral("Sin reproducción"));
        EXPECT_EQ(state.artist, QString());
        EXPECT_FALSE(state.ratingEnabled);
        for (const QString& symbol : state.starSymbols)
            EXPECT_EQ(symbol, QStringLiteral("star"));
    }
    // A length of 0 must not lead to a division of 0 by 0: the bar is disabled at value 0 and both
    // labels still have text.
    const NowPlayingProgressState progress = NowPlayingPresenter::progress(0, 0, &store());
    EXPECT_FALSE(progress.enabled);
    EXPECT_EQ(progress.value, 0);
    EXPECT_FALSE(progress.milestone);  // left where it was
    EXPECT_EQ(progress.elapsed, QStringLiteral("0:00"));
    EXPECT_EQ(progress.remaining, QStringLiteral("-0:00"));
}

TEST_F(NowPlayingPresenterTest, ATrackShowsItsStyledTitleArtistAndRating)
{
    const NowPlayingTrackState state = NowPlayingPresenter::track(sample(3), &store());
    // The expected title comes from a second sample with another id and no rating, so neither of
    // these may affect the styled title.
    EXPECT_EQ(state.title, displayTitle(sample(), &store()));
    EXPECT_EQ(state.artist, QStringLiteral("Soda Stereo"));
    EXPECT_TRUE(state.ratingEnabled);
    EXPECT_EQ(state.rating, 3);
    // Stars fill from the left up to the rating: 3 gives three filled and two empty. Copying them
    // into a QStringList compares symbols, order and count at once.
    EXPECT_EQ(QStringList(state.starSymbols.begin(), state.starSymbols.end()),
              (QStringList{"star.fill", "star.fill", "star.fill", "star", "star"}));
}

TEST_F(NowPlayingPresenterTest, PlayingAndPausedFacesAndTheStateButtons)
{
    EXPECT_EQ(NowPlayingPresenter::playButton(true).symbol, QStringLiteral("pause.fill"));
    EXPECT_EQ(NowPlayingPresenter::playButton(true).tooltip, QStringLiteral("Pausar"));
    EXPECT_EQ(NowPlayingPresenter::playButton(false).symbol, QStringLiteral("play.fill"));
    EXPECT_EQ(NowPlayingPresenter::playButton(false).tooltip, QStringLiteral("Reproducir"));
    EXPECT_TRUE(NowPlayingPresenter::playButton(false).bold);

    const NowPlayingPalette p = NowPlayingPresenter::palette(&store());
    EXPECT_EQ(p.accent, hexColor(store().accentHex()));
    // Off is the pane's white dimmed on its black, as far as on stands twice as far from it and it still reads.
    EXPECT_TRUE(p.inactive.red() == p.inactive.green() && p.inactive.green() == p.inactive.blue()) << qPrintable(p.inactive.name());
    // 0.55 * 255 + 1 is 141.25, cut to 141, so the grey may be at most 141. Testing red alone is
    // enough because the check before it requires all three channels to be equal.
    EXPECT_LE(p.inactive.red(), int(0.55 * 255 + 1));
    EXPECT_GE(contrastRatio(p.inactive, p.background), kSymbolContrast);
    EXPECT_GE(contrastRatio(p.on, p.inactive), 2.0);
    EXPECT_EQ(NowPlayingPresenter::shuffleButton(true, p).tint, p.on);
    EXPECT_EQ(NowPlayingPresenter::shuffleButton(false, p).tint, p.inactive);
    struct Case {
        RepeatMode mode;
        const char* symbol;
        bool lit;
    };
    // Off and all share one symbol, so the tint is the only thing that tells them apart; repeating
    // one track has its own symbol and is lit as well.
    for (const Case& c : {Case{RepeatMode::off, "repeat", false}, Case{RepeatMode::all, "repeat", true},
                          Case{RepeatMode::one, "repeat.1", true}}) {
        const ButtonFace face = NowPlayingPresenter::repeatButton(c.mode, p);
        EXPECT_EQ(face.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(face.tint, c.lit ? p.on : p.inactive);
    }
    EXPECT_EQ(NowPlayingPresenter::sleepButton(true, p).symbol, QStringLiteral("moon.fill"));
    EXPECT_EQ(NowPlayingPresenter::sleepButton(true, p).tint, p.on);
    EXPECT_EQ(NowPlayingPresenter::sleepButton(false, p).symbol, QStringLiteral("moon"));
    EXPECT_EQ(NowPlayingPresenter::sleepButton(false, p).tint, p.inactive);
}

TEST_F(NowPlayingPresenterTest, ProgressMarkerAndTimeLabels)
{
    // The marker's limits depend on the track length. On a length of 200 a marker at 0.5 stays put
    // and one at 0.01 is moved in to 0.025, while on a length of 4 even 0.5 ends up at 0.95.
    EXPECT_DOUBLE_EQ(NowPlayingPresenter::milestone(4, 0.5), 0.95);
    EXPECT_DOUBLE_EQ(NowPlayingPresenter::milestone(200, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(NowPlayingPresenter::milestone(200, 0.01), 0.025);

    // 135 of 200 seconds is 0.675, with 65 seconds left, shown as -1:05. The marker at 0.5 is
    // still reported although playback has passed it.
    NowPlayingProgressState state = NowPlayingPresenter::progress(135, 200, &store());
    EXPECT_TRUE(state.enabled);
    EXPECT_DOUBLE_EQ(state.value, 0.675);
    EXPECT_EQ(state.milestone, std::optional<double>(0.5));
    EXPECT_EQ(state.elapsed, QStringLiteral("2:15"));
    EXPECT_EQ(state.remaining, QStringLiteral("-1:05"));
    // A position past the end is held at the end: 260 of 200 gives -0:00 and a value of 1.0, not a
    // negative time or 1.3.
    EXPECT_EQ(NowPlayingPresenter::remainingTimeText(260, 200, &store()), QStringLiteral("-0:00"));
    EXPECT_DOUBLE_EQ(NowPlayingPresenter::progress(260, 200, &store()).value, 1.0);
    // With the setting off, the right label shows the whole length, 200 seconds as 3:20, without a
    // minus sign. A null store gives the remaining time, and an unknown length of 0 gives -0:00
    // even while the setting is off.
    store().setProgressRightShowsRemaining(false);
    EXPECT_EQ(NowPlayingPresenter::remainingTimeText(135, 200, &store()), QStringLiteral("3:20"));
    EXPECT_EQ(NowPlayingPresenter::remainingTimeText(135, 200, nullptr), QStringLiteral("-1:05"));
    EXPECT_EQ(NowPlayingPresenter::remainingTimeText(135, 0, &store()), QStringLiteral("-0:00"));
}

TEST_F(NowPlayingPresenterTest, EachNowPlayingElementSettingHidesItsControl)
{
    using Flag = bool NowPlayingStyleState::*;
    // Pairs a store property, set by name, with a pointer to the state field it controls, so one
    // loop can test them all. A misspelt property name would leave its flag true and fail the
    // test.
    struct Case {
        const char* property;
        Flag flag;
    };
    const Case cases[] = {
        {"npShowRating", &NowPlayingStyleState::showStars},
        {"npShowAddToPlaylist", &NowPlayingStyleState::showPlaylist},
        {"npShowEditInfo", &NowPlayingStyleState::showInfo},
        {"npShowBack", &NowPlayingStyleState::showBack},
        {"npShowNext", &NowPlayingStyleState::showNext},
        {"npShowSecondaryRow", &NowPlayingStyleState::showSecondaryRow},
        {"npShowShuffle", &NowPlayingStyleState::showShuffle},
        {"npShowRepeat", &NowPlayingStyleState::showRepeat},
        {"npShowQueue", &NowPlayingStyleState::showQueue},
        {"npShowSleepTimer", &NowPlayingStyleState::showSleep},
        {"progressShowTimeLabels", &NowPlayingStyleState::showTimeLabels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        store().setProperty(c.property, false);
        const NowPlayingStyleState state = NowPlayingPresenter::style(&store());
        // Reads the whole table for each setting: only the entry whose address is that of the
        // current case may be false, which shows that one setting does not hide another's control.
        for (const Case& other : cases)
            EXPECT_EQ(state.*(other.flag), &other != &c) << other.property;
        // Switched back on before the next pass, which expects every flag but its own to be true.
        store().setProperty(c.property, true);
    }
    // The scrub bar's order follows its own switch.
    EXPECT_TRUE(NowPlayingPresenter::style(&store()).progressBelow);
    store().setNpProgressBelowControls(false);
    EXPECT_FALSE(NowPlayingPresenter::style(&store()).progressBelow);
    // Without a store the style pass does nothing.
    EXPECT_FALSE(NowPlayingPresenter::style(nullptr).applies);
}

TEST_F(NowPlayingPresenterTest, ThemeColoursApplyOnlyInTheStandardStyle)
{
    // This setting stays on for the whole test, so the later change to XL shows that the style
    // alone is enough to switch the theme colours off.
    store().setNowPlayingUsesTheme(true);
    const AppTheme theme = store().currentTheme();
    NowPlayingPalette p = NowPlayingPresenter::palette(&store());
    NowPlayingStyleState s = NowPlayingPresenter::style(&store());
    EXPECT_TRUE(p.themeColors);
    EXPECT_TRUE(s.rootUsesTheme);
    EXPECT_EQ(p.title, hexColor(theme.primaryTextHex));
    EXPECT_EQ(p.playSymbol, hexColor(theme.backgroundHex));
    EXPECT_EQ(s.scrub.fillColor, p.accent);
    // The button describes the style a click would lead to, not the current one: XL is offered
    // here, and the standard style once XL is set.
    EXPECT_EQ(s.styleButton.symbol, QStringLiteral("arrow.up.left.and.arrow.down.right"));
    EXPECT_EQ(s.styleButton.tooltip, QStringLiteral("Estilo XL"));
    EXPECT_FALSE(s.backdropVisible);
    EXPECT_EQ(s.artworkOpacity, 1);

    store().setNowPlayingStyle(NowPlayingStyle::xl);
    // Both states were computed before the style changed, so they have to be fetched again.
    p = NowPlayingPresenter::palette(&store());
    s = NowPlayingPresenter::style(&store());
    EXPECT_FALSE(p.themeColors);
    EXPECT_FALSE(s.rootUsesTheme);
    EXPECT_EQ(p.title, QColor(Qt::white));
    EXPECT_EQ(p.playSymbol, QColor(Qt::black));
    EXPECT_EQ(s.scrub.fillColor, QColor(Qt::white));
    // The backdrop and the artwork trade places: in XL the backdrop shows and the artwork's
    // opacity falls to 0, the reverse of the standard style.
    EXPECT_TRUE(s.backdropVisible);
    EXPECT_EQ(s.artworkOpacity, 0);
    EXPECT_EQ(s.styleButton.symbol, QStringLiteral("arrow.down.right.and.arrow.up.left"));
    EXPECT_EQ(s.styleButton.tooltip, QStringLiteral("Estilo Estándar"));
    // Inverse marker: black on white text.
    store().setMilestoneDotColorMode(MiniPlayerDividerColorMode::inverse);
    EXPECT_EQ(NowPlayingPresenter::style(&store()).scrub.milestoneColor, QColor::fromRgbF(0, 0, 0, 0.6f));
}

TEST_F(NowPlayingPresenterTest, ClickingTheLitStarClearsTheRating)
{
    // The first argument is the present rating and the second the clicked star. Only a click on
    // the star equal to the rating clears it; from 2 or from no rating, clicking 3 sets 3.
    EXPECT_EQ(NowPlayingPresenter::ratingAfterClick(3, 3), std::nullopt);
    EXPECT_EQ(NowPlayingPresenter::ratingAfterClick(2, 3), std::optional<qint64>(3));
    EXPECT_EQ(NowPlayingPresenter::ratingAfterClick(std::nullopt, 3), std::optional<qint64>(3));
}

}  // namespace
