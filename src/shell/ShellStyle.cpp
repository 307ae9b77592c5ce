/*
 * Answers each colour and font request from the shared theme store at the moment of the call.
 * Nothing is cached, so a widget must ask again after a theme change. The palettes mix both
 * sources: the highlight follows the theme's accent, while texts, fields and buttons are fixed
 * values picked by the `dark` flag.
 */
#include "shell/ShellStyle.h"

#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"

#include <QGuiApplication>

namespace sondrel::ShellStyle {

QColor background() { return themeBackgroundColor(ThemeManager::shared()); }
QColor surface() { return themeSurfaceColor(ThemeManager::shared()); }
QColor secondaryText() { return themeSecondaryTextColor(ThemeManager::shared()); }

QColor accent()
{
    if (ThemeManager* store = ThemeManager::shared())
        return colorFromHex(store->accentHex());
    return colorFromHex(QStringLiteral("#6A8A4F"));
}

QColor hairline()
{
    // Tested before secondaryText() is asked, because that has a fallback colour of its own and
    // would hide the missing store.
    if (!ThemeManager::shared())
        return QGuiApplication::palette().color(QPalette::Mid);
    QColor color = secondaryText();
    color.setAlphaF(0.25);
    return color;
}

bool isDark()
{
    ThemeManager* store = ThemeManager::shared();
    return store && store->currentTheme().isDark();
}

QFont font(bool bold, double size)
{
    if (ThemeManager* store = ThemeManager::shared())
        return store->font(bold, size);
    return themeFont(bold, QStringLiteral("Avenir Next"), QStringLiteral("Normal"), size);
}

QColor quietGrey(bool dark) { return dark ? QColor(0x99, 0x99, 0x99) : QColor(0x80, 0x80, 0x80); }

QColor quietText(bool dark, const QColor& background) { return readableOn(quietGrey(dark), background, kTextContrast); }

QColor linkColor(bool dark) { return dark ? QColor(0x41, 0x9C, 0xFF) : QColor(0x00, 0x68, 0xDA); }

// Each role is set without a colour group, so it applies to active, inactive and disabled widgets
// alike.
QPalette windowPalette(bool dark, const QColor& background)
{
    QPalette palette;
    const QColor text = dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x1E, 0x1E, 0x1E);
    const QColor base = dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xFF, 0xFF, 0xFF);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xF0, 0xF0, 0xF0);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    // A factor below 100 makes darker() lighten: in the dark appearance 42 rises to about 52 a
    // channel, and in the light one 255 falls to about 243. Alternate rows thus stand apart from
    // the base in both.
    palette.setColor(QPalette::AlternateBase, base.darker(dark ? 80 : 105));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    // A field's placeholder grey, reading on the field and apart from what is typed there.
    palette.setColor(QPalette::PlaceholderText, placeholderColor(quietGrey(dark), text, base));
    // Follows the current theme, whatever `dark` and `background` the caller passed.
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, linkColor(dark));
    palette.setColor(QPalette::LinkVisited, linkColor(dark));
    return palette;
}

QPalette popoverPalette()
{
    // False without a store, which gives the light palette.
    const bool dark = isDark();
    return windowPalette(dark, dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF6, 0xF6, 0xF6));
}

}  // namespace sondrel::ShellStyle
