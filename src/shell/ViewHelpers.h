#pragma once

// Helpers every view shares: durations as text, a track's display title, and the colours derived
// from the current theme. Each takes the settings store (null: the fixed fallback colours).

#include "settings/ThemeColors.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace sondrel {

class ThemeManager;
struct Track;

// Whole seconds of a duration: the fraction dropped; not-a-number, infinite or negative values give
// 0 and values beyond the 64-bit range give its largest value.
std::int64_t wholeSeconds(double seconds);
// A duration usable in sums and positions: non-finite or negative values count as 0.
double sanitizedSeconds(double seconds);
// The sum of the tracks' durations, each sanitised (never NaN or infinite).
double totalDuration(const QList<Track>& tracks);
double totalDuration(QList<Track>::const_iterator first, QList<Track>::const_iterator last);

// "m:ss" below an hour, "h:mm:ss" from an hour on; "0:00" for non-finite or negative values.
QString formatDuration(double seconds);

// The title in the store's title-case style; the title unchanged when the styled text is empty or
// there is no store.
QString displayTitle(const Track& track, const ThemeManager* store);
QString displayTitle(const Track& track);  // with ThemeManager::shared()

// Theme colours. The fallback texts apply when `store` is null.
QColor playerSecondaryTextColor(const ThemeManager& store);
QColor alternateRowColor(const ThemeManager& store);
QColor playlistColor(const ThemeManager& store, const std::optional<QUuid>& playlistID, const QString& colorHex);
QColor playerBackgroundColor(const ThemeManager* store);
QColor playerTextColor(const ThemeManager* store);
// The background and surface colours of themed views.
QColor themeBackgroundColor(const ThemeManager* store);
QColor themeSurfaceColor(const ThemeManager* store);
QColor themeSecondaryTextColor(const ThemeManager* store);

// `font`, or the same font set smaller (in whole pixels, down to `smallestPixelSize`) so that `text` fits
// `width`: a label a little too long is shown whole rather than cut. The smallest size when none fits.
QFont fittedFont(QFont font, const QString& text, int width, int smallestPixelSize);

// Posts "themeDidChange", then "titleCaseStyleChanged".
void postThemeChangeNotifications();

}  // namespace sondrel
