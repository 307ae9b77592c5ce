/*
 * Resolves the look shared by the achievement widgets. Theme colours and fonts are looked up on
 * every call and nothing is cached, so widgets must ask again after a theme change. The popover's
 * label colours come from a widget's palette instead and differ only in opacity.
 */
#include "stats/widgets/AchStyle.h"

#include "platform/widgets/Icons.h"
#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"

#include <QLabel>
#include <QWidget>

namespace sondrel::achstyle {

QColor primaryText()
{
    const ThemeManager* store = ThemeManager::shared();
    return colorFromHex(store ? store->currentTheme().primaryTextHex : QStringLiteral("#33402C"));
}

QColor secondaryText()
{
    const ThemeManager* store = ThemeManager::shared();
    return colorFromHex(store ? store->currentTheme().secondaryTextHex : QStringLiteral("#5E6B52"));
}

// Replaces the alpha instead of multiplying it, so a colour that was already translucent loses its
// earlier opacity.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont font(bool bold, double pixelSize)
{
    if (const ThemeManager* store = ThemeManager::shared())
        return store->font(bold, pixelSize);
    return themeFont(bold, FontChoice::system, pixelSize);
}

QColor labelColor(const QWidget* widget) { return withAlpha(widget->palette().color(QPalette::WindowText), 0.85); }
QColor secondaryLabelColor(const QWidget* widget)
{
    return withAlpha(widget->palette().color(QPalette::WindowText), 0.5);
}
QColor tertiaryLabelColor(const QWidget* widget)
{
    return withAlpha(widget->palette().color(QPalette::WindowText), 0.26);
}

// Edits a copy of the label's palette, which leaves its other roles as they were.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QString badgeSymbolName(const QString& name)
{
    return symbols::contains(name) ? name : QStringLiteral("star.fill");
}

void applyBadgeSymbol(QLabel* label, const QString& name, double pointSize, SymbolWeight weight, const QColor& tint)
{
    Icons::apply(label, badgeSymbolName(name), pointSize, weight, tint);
    // The label takes the size of the new symbol, so callers that position it by hand get matching
    // bounds.
    label->adjustSize();
}

}  // namespace sondrel::achstyle
