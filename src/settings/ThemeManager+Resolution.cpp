// Theme resolution: the theme in use, its accent, playlist icon colours and the light/dark switch.

#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"

namespace sondrel {

// Turns the stored settings into a theme and its colours. Custom themes are searched first and
// returned as they are, while a built-in one has its selected variant applied. System scheme
// changes enter through followSystemAppearance and end in setSelectedThemeID, so an adaptive
// switch is stored like a user's own choice.
AppTheme ThemeManager::currentTheme() const
{
    for (const AppTheme& theme : m_customThemes)
        if (theme.id == m_selectedThemeID)
            return theme;
    const AppTheme* builtIn = AppTheme::builtInTheme(m_selectedThemeID);
    // An unknown id, such as that of a theme no longer present, resolves to the first built-in
    // theme.
    if (!builtIn)
        builtIn = &AppTheme::builtInThemes().first();
    return builtIn->applying(selectedVariant(*builtIn));
}

std::optional<ThemeVariant> ThemeManager::selectedVariant(const AppTheme& theme) const
{
    if (!theme.variants || theme.variants->isEmpty())
        return std::nullopt;
    const auto chosen = m_themeVariantIDs.constFind(theme.id);
    // A stored variant id that the theme doesn't have falls through to its first variant.
    if (chosen != m_themeVariantIDs.constEnd()) {
        for (const ThemeVariant& variant : *theme.variants)
            if (variant.id == *chosen)
                return variant;
    }
    return theme.variants->first();
}

QString ThemeManager::accentHex() const { return currentTheme().accentHex.value_or(m_customAccentHex); }

QColor ThemeManager::colorForMode(MiniPlayerDividerColorMode mode, const QColor& accent, const QColor& primaryText)
{
    switch (mode) {
    case MiniPlayerDividerColorMode::accent:
        return accent;
    case MiniPlayerDividerColorMode::inverse:
        // toRgb is needed because QColor equality also compares the colour spec. Only exact opaque
        // white gives black; #000000 gives white.
        return primaryText.toRgb() == QColor(Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    case MiniPlayerDividerColorMode::white:
        return Qt::white;
    case MiniPlayerDividerColorMode::black:
        return Qt::black;
    }
    return accent;
}

QColor ThemeManager::playlistPaletteColor(const QUuid& playlistID, const QString& ownColorHex, const QColor& accent,
                                          const QColor& primaryText) const
{
    if (!m_useThemeColorForPlaylists)
        return colorFromHex(ownColorHex);
    switch (m_playlistPaletteMode) {
    case PlaylistPaletteMode::single:
        break;
    case PlaylistPaletteMode::secondary:
        return secondaryPlaylistColor(accent, playlistID);
    case PlaylistPaletteMode::complementary:
        return complementaryPlaylistColor(accent, playlistID);
    case PlaylistPaletteMode::secondaryPrimary: {
        const AppTheme theme = currentTheme();
        // This check must come before the dereference; without player colours the single palette
        // applies.
        if (theme.hasPlayerColors())
            return colorFromHex(*theme.playerBackgroundHex);
        break;
    }
    }
    return colorForMode(m_playlistColorMode, accent, primaryText);
}

ColorScheme ThemeManager::systemColorScheme() { return SystemAppearance::shared().colorScheme(); }

void ThemeManager::applyAdaptiveTheme(ColorScheme scheme)
{
    if (!m_useAdaptiveTheme)
        return;
    setSelectedThemeID(scheme == ColorScheme::dark ? m_adaptiveDarkThemeID : m_adaptiveLightThemeID);
}

void ThemeManager::followSystemAppearance(SystemAppearance& appearance)
{
    // Dropping the earlier connection keeps a repeated call from switching the theme twice per
    // change.
    disconnect(m_appearanceConnection);
    const auto follow = [this](ColorScheme scheme) {
        m_currentColorScheme = scheme;
        applyAdaptiveTheme(scheme);
    };
    // Run once by hand, as the signal reports only later changes.
    follow(appearance.colorScheme());
    m_appearanceConnection = connect(&appearance, &SystemAppearance::colorSchemeChanged, this, follow);
}

}  // namespace sondrel
