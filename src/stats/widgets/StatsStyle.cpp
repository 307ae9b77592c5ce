/*
 * Passes most colours and fonts on to achstyle and adds surface, accent and two fixed colours.
 * Nothing is kept between calls, so a widget that stores a returned colour holds the old one after
 * a theme change until it is built again.
 */
#include "stats/widgets/StatsStyle.h"

#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"
#include "stats/widgets/AchStyle.h"


namespace sondrel::statsstyle {

QColor surface() { return themeSurfaceColor(ThemeManager::shared()); }
QColor primaryText() { return achstyle::primaryText(); }
QColor secondaryText() { return achstyle::secondaryText(); }

QColor accent()
{
    const ThemeManager* store = ThemeManager::shared();
    // The shared manager may be null, in which case the literal colour is used.
    return colorFromHex(store ? store->accentHex() : QStringLiteral("#6A8A4F"));
}

QColor systemGreen() { return QColor(0x34, 0xC7, 0x59); }
QColor systemRed() { return QColor(0xFF, 0x3B, 0x30); }

QColor withAlpha(QColor color, double alpha) { return achstyle::withAlpha(color, alpha); }

QFont font(bool bold, double pixelSize) { return achstyle::font(bold, pixelSize); }

QFont digitFont(double pixelSize, bool bold)
{
    return monospacedDigitFont(pixelSize, bold);
}

}  // namespace sondrel::statsstyle
