/*
 * Turns the settings, a track and the playback position into plain value structs, keeping no state
 * between calls. Colour starts in palette: style calls it for the scrub bar and the corner button,
 * while the shuffle, repeat and sleep faces take a palette from their caller. Its off and on tints
 * come from toggleTints, which finds them by measured contrast through the bisection in movedTo.
 * For a playback position, progress gathers the bar's value, the marker from milestone and the two
 * time texts.
 */
#include "shell/NowPlayingPresenter.h"

#include "library/Track.h"
#include "settings/AppTheme.h"
#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <tuple>
#include <cmath>

namespace sondrel::NowPlayingPresenter {

namespace {
// Free functions have no tr of their own, so the translation context is named here; if it does not
// match the one in the translation files, the source text shows.
QString tr(const char* text) { return QCoreApplication::translate("NowPlayingPresenter", text); }

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

const QColor white(Qt::white);

// Shuffle, repeat and sleep when off and when on: each reads as a symbol on the background, and on stands twice as far
// from off as a symbol needs. On the same side of the background, off is dimmed towards it (no further than a symbol
// reads) and the accent brightened away from it as far as that takes; where the background leaves no room for both on
// one side, off goes to the other.
constexpr double kToggleContrast = kSymbolContrast + 0.2;
constexpr double kOnAgainstOff = 2.1;

// The mix is rounded to 8 bits per channel and made opaque by rgb(), so contrast is measured on
// the very colour that is returned.
QColor mixed(const QColor& from, const QColor& to, double fraction)
{
    const auto mix = [fraction](double a, double b) { return float(a + (b - a) * fraction); };
    return QColor(QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                                   mix(from.blueF(), to.blueF()))
                      .rgb());
}

// The colour moved towards `to` until it stands at `ratio` against the background (as far as it goes).
QColor movedTo(const QColor& color, const QColor& to, const QColor& background, double ratio, bool away)
{
    // Twenty halvings narrow the range to about a millionth. If the ratio is first met at 0.3,
    // moving away tries 0.5 (met), 0.25 (not met), 0.375 (met) and so on. The search relies on
    // contrast changing in one direction along the mix.
    double low = 0, high = 1;
    for (int step = 0; step < 20; ++step) {
        const double middle = (low + high) / 2;
        const bool reached = contrastRatio(mixed(color, to, middle), background) >= ratio;
        // Away from the background the contrast grows with the mix, towards it it shrinks.
        ((reached == away) ? high : low) = middle;
    }
    // The end returned is the one on the side that meets the ratio. If no mix meets it, moving
    // away leaves high at 1 and gives the target colour, while moving towards the background
    // leaves low at 0 and gives the colour unmoved.
    return mixed(color, to, away ? high : low);
}

// Equal luminance counts as not lighter. Comparing two of these results tells whether two colours
// lie on the same side of the background.
bool lighter(const QColor& a, const QColor& b) { return relativeLuminance(a) > relativeLuminance(b); }

// Returns the off tint first and the on tint second; palette unpacks them in that order.
std::pair<QColor, QColor> toggleTints(const QColor& inactive, const QColor& accent, const QColor& background)
{
    // The inactive tint may be translucent, so it is laid over the background before its contrast
    // is measured.
    const QColor off = composited(inactive, background);
    const QColor white(Qt::white), black(Qt::black);
    const QColor far = relativeLuminance(background) < 0.18 ? white : black;
    // Both tints share a side only if the extreme colour there reaches 2.1 times the least
    // contrast allowed for off, with 0.1 to spare.
    if (contrastRatio(far, background) >= kOnAgainstOff * kToggleContrast + 0.1) {
        // Both on the far side: off dimmed no further than needed, on brightened as far as needed.
        const QColor onAsIs = readableOn(accent, background, kToggleContrast);
        const bool onFar = lighter(onAsIs, background) == lighter(far, background);
        // An accent on the near side has no contrast to offer on the far side, so it counts at the
        // minimum.
        const double accentContrast = onFar ? contrastRatio(onAsIs, background) : kToggleContrast;
        double offContrast = contrastRatio(off, background);
        const bool offFar = lighter(off, background) == lighter(far, background);
        QColor offTint = offFar ? off : movedTo(off, far, background, kToggleContrast, true);
        // Off has just moved, so its contrast is measured again for the comparisons below.
        if (!offFar)
            offContrast = contrastRatio(offTint, background);
        const double wantedOff = std::clamp(accentContrast / kOnAgainstOff, kToggleContrast, offContrast);
        if (wantedOff < offContrast)
            offTint = movedTo(offTint, background, background, wantedOff, false);
        else if (offContrast < kToggleContrast)
            offTint = movedTo(offTint, far, background, kToggleContrast, true);
        // Off is settled first because on is set from its final contrast: off at 4 asks for at
        // least 8.4. An accent that already stands further out keeps its own contrast, and one
        // that cannot get that far ends at white or black.
        const QColor onTint =
            movedTo(onFar ? onAsIs : accent, far, background,
                    std::max(accentContrast, kOnAgainstOff * contrastRatio(offTint, background)), true);
        return {offTint, onTint};
    }
    // A background in the middle: on to the side with more room, as far out as it goes up to a third past off; off to
    // the other side.
    const bool onLight = contrastRatio(white, background) >= contrastRatio(black, background);
    const QColor onSide = onLight ? white : black;
    const QColor offSide = onLight ? black : white;
    // Off starts afresh from the background when it lies on the side meant for on or stands too
    // close to the background. Otherwise it is already on its own side and is dimmed to the
    // minimum.
    const QColor offTint = lighter(off, background) == onLight || contrastRatio(off, background) < kToggleContrast
                               ? movedTo(background, offSide, background, kToggleContrast, true)
                               : movedTo(off, background, background, kToggleContrast, false);
    // Off at 3.5 asks for at least 4.55 here. The cap keeps the target within what pure white or
    // black reaches on this background.
    const double wantedOn =
        std::min(std::max(kToggleContrast, 1.3 * contrastRatio(offTint, background)), contrastRatio(onSide, background));
    // An accent on the wrong side gives way to the background as the starting point. Mixing from
    // the accent itself would cross the background, where contrast falls before it grows, and the
    // bisection needs it to grow throughout. The accent's hue is lost in that case.
    const QColor accentOnSide = lighter(accent, background) == onLight ? accent : background;
    const QColor onTint = contrastRatio(accentOnSide, background) >= wantedOn
                              ? accentOnSide
                              : movedTo(accentOnSide, onSide, background, wantedOn, true);
    return {offTint, onTint};
}
}  // namespace

NowPlayingPalette palette(const ThemeManager* store)
{
    NowPlayingPalette p;
    p.xl = store && store->nowPlayingStyle() == NowPlayingStyle::xl;
    // XL wins over the theme: with both set, the fixed white on black applies.
    p.themeColors = store && !p.xl && store->nowPlayingUsesTheme();
    p.accent = hexColor(store ? store->accentHex() : QStringLiteral("#6A8A4F"));
    if (p.themeColors) {
        const AppTheme theme = store->currentTheme();
        const QColor primary = hexColor(theme.primaryTextHex);
        const QColor secondary = hexColor(theme.secondaryTextHex);
        p.title = p.controls = p.playFill = p.text = primary;
        p.secondary = p.corner = secondary;
        p.playSymbol = hexColor(theme.backgroundHex);
        p.inactive = withAlpha(secondary, 0.6);
        p.background = hexColor(theme.backgroundHex);
    } else {
        p.title = p.controls = p.playFill = p.text = white;
        p.secondary = p.corner = withAlpha(white, 0.7);
        p.playSymbol = QColor(Qt::black);
        p.inactive = withAlpha(white, 0.55);
        p.background = QColor(Qt::black);
    }
    // Has to come last, as it reads the inactive tint, accent and background chosen above and then
    // replaces the inactive tint.
    std::tie(p.inactive, p.on) = toggleTints(p.inactive, p.accent, p.background);
    return p;
}

NowPlayingStyleState style(const ThemeManager* store)
{
    NowPlayingStyleState s;
    // Without a store the struct's defaults go back with applies still false, which tells the
    // caller not to use them.
    if (!store)
        return s;
    const NowPlayingPalette p = palette(store);
    s.applies = true;
    s.backdropVisible = p.xl;
    s.artworkOpacity = p.xl ? 0 : 1;
    s.progressBelow = store->npProgressBelowControls();
    s.rootUsesTheme = p.themeColors;
    // The button names the style that is not in use, so XL offers the standard one.
    s.styleButton = p.xl ? ButtonFace{QStringLiteral("arrow.down.right.and.arrow.up.left"), 14, false, p.corner,
                                      tr("Estilo Estándar")}
                         : ButtonFace{QStringLiteral("arrow.up.left.and.arrow.down.right"), 14, false, p.corner,
                                      tr("Estilo XL")};
    s.showStars = store->npShowRating();
    s.showPlaylist = store->npShowAddToPlaylist();
    s.showInfo = store->npShowEditInfo();
    s.showBack = store->npShowBack();
    s.showNext = store->npShowNext();
    s.showSecondaryRow = store->npShowSecondaryRow();
    s.showShuffle = store->npShowShuffle();
    s.showRepeat = store->npShowRepeat();
    s.showQueue = store->npShowQueue();
    s.showSleep = store->npShowSleepTimer();
    s.showTimeLabels = store->progressShowTimeLabels();

    NowPlayingScrubLook& scrub = s.scrub;
    scrub.trackColor = p.themeColors ? withAlpha(p.secondary, 0.2) : withAlpha(white, 0.25);
    scrub.fillColor = p.themeColors ? p.accent : white;
    scrub.thickness = store->progressLineThickness();
    scrub.lineStyle = store->progressLineStyle();
    scrub.shape = store->progressIndicatorShape();
    scrub.thumbShadow = store->scrubShadow();
    scrub.thumbBorder = store->scrubBorder();
    scrub.showMilestone = store->showMilestoneDot();
    scrub.milestoneShape = store->milestoneDotShape();
    QColor marker;
    switch (store->milestoneDotColorMode()) {
    case MiniPlayerDividerColorMode::accent: marker = p.accent; break;
    case MiniPlayerDividerColorMode::white: marker = white; break;
    case MiniPlayerDividerColorMode::black: marker = QColor(Qt::black); break;
    case MiniPlayerDividerColorMode::inverse:
        // rgb() leaves out the alpha, so it is compared separately: in this mode the text must be
        // fully opaque white for the marker to turn black.
        marker = p.text.rgb() == white.rgb() && p.text.alpha() == 255 ? QColor(Qt::black) : white;
        break;
    }
    scrub.milestoneColor = withAlpha(marker, 0.6);
    return s;
}

NowPlayingTrackState track(const std::optional<Track>& track, const ThemeManager* store)
{
    NowPlayingTrackState t;
    if (track) {
        t.title = displayTitle(*track, store);
        t.artist = track->artist;
        t.ratingEnabled = true;
        // No rating counts as 0. Clamping in 64 bits before the cast turns a stored 9 into 5 and
        // keeps a huge value from being cut to a wrong int.
        t.rating = int(std::clamp<qint64>(track->rating.value_or(0), 0, 5));
    } else {
        t.title = tr("Sin reproducción");
    }
    // Stars count from 1 and the array from 0: a rating of 3 fills entries 0 to 2.
    for (int star = 1; star <= 5; ++star)
        t.starSymbols[star - 1] = star <= t.rating ? QStringLiteral("star.fill") : QStringLiteral("star");
    return t;
}

QFont titleFont(const ThemeManager* store)
{
    return store ? store->font(true, 26) : themeFont(true, FontChoice::avenirNext, 26);
}

QFont artistFont(const ThemeManager* store)
{
    return store ? store->font(false, 18) : themeFont(false, FontChoice::avenirNext, 18);
}

ButtonFace playButton(bool playing)
{
    // The tint stays an invalid colour here; the symbol's colour is the palette's playSymbol.
    return playing ? ButtonFace{QStringLiteral("pause.fill"), 30, true, QColor(), tr("Pausar")}
                   : ButtonFace{QStringLiteral("play.fill"), 30, true, QColor(), tr("Reproducir")};
}

ButtonFace shuffleButton(bool on, const NowPlayingPalette& palette)
{
    return {QStringLiteral("shuffle"), 20, false, on ? palette.on : palette.inactive, tr("Aleatorio")};
}

ButtonFace repeatButton(RepeatMode mode, const NowPlayingPalette& palette)
{
    // Repeating one track differs by its symbol alone; any mode but off takes the on tint.
    return {mode == RepeatMode::one ? QStringLiteral("repeat.1") : QStringLiteral("repeat"), 20, false,
            mode == RepeatMode::off ? palette.inactive : palette.on, tr("Repetir")};
}

ButtonFace sleepButton(bool active, const NowPlayingPalette& palette)
{
    return {active ? QStringLiteral("moon.fill") : QStringLiteral("moon"), 20, false,
            active ? palette.on : palette.inactive, tr("Temporizador")};
}

double milestone(double duration, double threshold)
{
    // Written as a negation so that a NaN duration ends here too.
    if (!(duration > 0) || !std::isfinite(duration))
        return 0.95;
    const double t = std::isfinite(threshold) ? threshold : 0.5;
    // At a threshold of 0.5, 200 s gives 100 / 200 = 0.5. 8 s gives 4, raised to 5, so 0.625. 4 s
    // gives 5 / 4 = 1.25, held at 0.95.
    return std::min(std::max(duration * t, 5.0) / duration, 0.95);
}

QString remainingTimeText(double currentTime, double duration, const ThemeManager* store)
{
    if (!(duration > 0))
        return QStringLiteral("-0:00");
    // A null store counts as showing the remaining time.
    if (store && !store->progressRightShowsRemaining())
        return formatDuration(duration);
    // At 50 of 200 s this formats 150. A position past the end is held at zero, so no second minus
    // sign can appear.
    return QStringLiteral("-") + formatDuration(std::max(duration - sanitizedSeconds(currentTime), 0.0));
}

NowPlayingProgressState progress(double currentTime, double duration, const ThemeManager* store)
{
    NowPlayingProgressState state;
    // A zero, negative or NaN duration disables the bar: value stays 0 and milestone stays empty.
    state.enabled = duration > 0;
    if (state.enabled) {
        const double fraction = currentTime / duration;
        // std::clamp would pass NaN through, so it is caught first. 50 of 200 s gives 0.25.
        state.value = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        state.milestone = milestone(duration, store ? store->playedThreshold() : 0.5);
    }
    state.elapsed = formatDuration(currentTime);
    state.remaining = remainingTimeText(currentTime, duration, store);
    return state;
}

std::optional<qint64> ratingAfterClick(const std::optional<qint64>& rating, int star)
{
    // Clicking star 3 on a rating of 3 gives no rating, which is not the same as 0; clicking star
    // 2 gives 2.
    if (rating && *rating == star)
        return std::nullopt;
    return star;
}

}  // namespace sondrel::NowPlayingPresenter
