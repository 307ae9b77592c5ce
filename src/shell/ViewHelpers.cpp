/*
 * Prepares what views draw: durations and titles as text, colours mixed or picked from the current
 * theme, and a font shrunk to fit. These are computed afresh from the arguments and the store on
 * each call, with nothing cached here, so a view picks up a theme change simply by asking again.
 */
#include "shell/ViewHelpers.h"

#include "library/Track.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemeManager.h"
#include "settings/TitleCase.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <cmath>
#include <limits>

namespace sondrel {

namespace {

QColor blend(const QColor& base, const QColor& other, double fraction)
{
    const QColor a = base.toRgb();
    const QColor b = other.toRgb();
    const auto mix = [fraction](float x, float y) { return double(x) * (1 - fraction) + double(y) * fraction; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

}  // namespace

std::int64_t wholeSeconds(double seconds)
{
    // These tests come before the cast because converting a NaN or out-of-range double to an
    // integer is undefined behaviour.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (seconds >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(seconds);
}

double sanitizedSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0; }

double totalDuration(const QList<Track>& tracks) { return totalDuration(tracks.cbegin(), tracks.cend()); }

double totalDuration(QList<Track>::const_iterator first, QList<Track>::const_iterator last)
{
    double sum = 0;
    for (auto track = first; track != last; ++track)
        sum += sanitizedSeconds(track->duration);
    // Finite terms can still add up to infinity, so an overflowing sum becomes the largest double.
    return std::isfinite(sum) ? sum : std::numeric_limits<double>::max();
}

QString formatDuration(double seconds)
{
    const std::int64_t s = wholeSeconds(seconds);
    // 65.9 gives 1:05 and 3725 gives 1:02:05; only the first number goes unpadded.
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", (long long)(s / 60), (long long)(s % 60));
    return QString::asprintf("%lld:%02lld:%02lld", (long long)(s / 3600), (long long)((s % 3600) / 60),
                             (long long)(s % 60));
}

QString displayTitle(const Track& track, const ThemeManager* store)
{
    const TitleCaseStyle style = store ? store->titleCaseStyle() : TitleCaseStyle::asIs;
    const QString styled = applyTitleCase(style, track.title);
    return styled.isEmpty() ? track.title : styled;
}

QString displayTitle(const Track& track) { return displayTitle(track, ThemeManager::shared()); }

QColor playerSecondaryTextColor(const ThemeManager& store)
{
    const AppTheme theme = store.currentTheme();
    // The theme's own player text colour is used at 72% opacity; without one, the general
    // secondary colour is used as it is.
    if (theme.playerTextHex) {
        QColor c = hexColor(*theme.playerTextHex);
        c.setAlphaF(0.72f);
        return c;
    }
    return hexColor(theme.secondaryTextHex);
}

QColor alternateRowColor(const ThemeManager& store)
{
    const AppTheme theme = store.currentTheme();
    const QColor base = hexColor(theme.backgroundHex);
    // A dark background is lightened by 7% and a light one darkened by 4.5%, so white falls to
    // 0.955 per channel.
    return theme.isDark() ? blend(base, Qt::white, 0.07) : blend(base, Qt::black, 0.045);
}

QColor playlistColor(const ThemeManager& store, const std::optional<QUuid>& playlistID, const QString& colorHex)
{
    if (!store.useThemeColorForPlaylists())
        return hexColor(colorHex);
    const AppTheme theme = store.currentTheme();
    const QColor accent = hexColor(store.accentHex());
    const QColor primary = hexColor(theme.primaryTextHex);
    // Without an id there is no playlist to look up, so the colour follows from the mode alone and
    // colorHex is not used.
    if (!playlistID)
        return ThemeManager::colorForMode(store.playlistColorMode(), accent, primary);
    return store.playlistPaletteColor(*playlistID, colorHex, accent, primary);
}

QColor playerBackgroundColor(const ThemeManager* store)
{
    if (!store)
        return hexColor(QStringLiteral("#EEF0E5"));
    const AppTheme theme = store->currentTheme();
    return hexColor(theme.playerBackgroundHex.value_or(theme.backgroundHex));
}

QColor playerTextColor(const ThemeManager* store)
{
    if (!store)
        return hexColor(QStringLiteral("#33402C"));
    const AppTheme theme = store->currentTheme();
    return hexColor(theme.playerTextHex.value_or(theme.primaryTextHex));
}

QColor themeBackgroundColor(const ThemeManager* store)
{
    return hexColor(store ? store->currentTheme().backgroundHex : QStringLiteral("#EEF0E5"));
}

QColor themeSurfaceColor(const ThemeManager* store)
{
    return hexColor(store ? store->currentTheme().surfaceHex : QStringLiteral("#F7F8EF"));
}

QColor themeSecondaryTextColor(const ThemeManager* store)
{
    return hexColor(store ? store->currentTheme().secondaryTextHex : QStringLiteral("#5E6B52"));
}

QFont fittedFont(QFont font, const QString& text, int width, int smallestPixelSize)
{
    // pixelSize() is -1 for a font set in points, so QFontInfo supplies the size in pixels.
    int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // Elided text that differs from the original did not fit. From 14 with a smallest size of 11,
    // the loop measures at most 14, 13 and 12, then returns 11 unmeasured.
    while (size > smallestPixelSize && QFontMetrics(font).elidedText(text, Qt::ElideRight, width) != text)
        font.setPixelSize(--size);
    return font;
}

void postThemeChangeNotifications()
{
    NotificationCenter::shared().post(Notifications::themeDidChange);
    NotificationCenter::shared().post(Notifications::titleCaseStyleChanged);
}

}  // namespace sondrel
