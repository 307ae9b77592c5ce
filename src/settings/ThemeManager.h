/*
 * Keeps the user's preferences as typed members and generates each one's key, accessors, signal
 * and property from a single macro table. A setter announces the change, updates the member,
 * writes user defaults, signals, and then runs any follow-up. On top of that sit custom theme
 * editing and the methods that turn the selected theme, its variant and the palette options into
 * colours. The system's light or dark scheme feeds into the same setters, so listeners see an
 * automatic switch as an ordinary assignment.
 */
#pragma once

// The settings store: every appearance, view and player preference, each under its own user-defaults
// key, read once at construction and written the moment it is assigned. Also the theme resolver.

#include "platform/SystemAppearance.h"
#include "settings/AppTheme.h"
#include "settings/Options.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace sondrel {

using ThemeVariantMap = QMap<QString, QString>;  // theme id → variant id
using ThemeList = QList<AppTheme>;

// The persisted settings in declaration order: type, name, setter suffix, user-defaults key, default.
// Loading, writing and the change signals are all generated from this one table.
#define SONDREL_THEME_SETTINGS(X)                                                                            \
    X(QString, selectedThemeID, SelectedThemeID, "themeID", QStringLiteral("sage_light"))                    \
    X(ThemeVariantMap, themeVariantIDs, ThemeVariantIDs, "themeVariantIDs", ThemeVariantMap())                \
    X(QString, fontName, FontName, "fontChoice", QStringLiteral("Avenir Next"))                              \
    X(QString, fontSizeName, FontSizeName, "fontSize", QStringLiteral("Normal"))                             \
    X(QString, customAccentHex, CustomAccentHex, "customAccentHex", QStringLiteral("#4F46E5"))               \
    X(bool, alternatingRows, AlternatingRows, "alternatingRows", true)                                       \
    X(bool, hidePlayCount, HidePlayCount, "hidePlayCount", false)                                            \
    X(bool, largeCovers, LargeCovers, "largeCovers", false)                                                  \
    X(bool, showLibraryCount, ShowLibraryCount, "showLibraryCount", true)                                    \
    X(bool, npShowRating, NpShowRating, "npShowRating", true)                                                \
    X(bool, npShowAddToPlaylist, NpShowAddToPlaylist, "npShowAddToPlaylist", true)                           \
    X(bool, npShowEditInfo, NpShowEditInfo, "npShowEditInfo", true)                                          \
    X(bool, npShowQueue, NpShowQueue, "npShowQueue", true)                                                   \
    X(bool, npShowBack, NpShowBack, "npShowBack", true)                                                      \
    X(bool, npShowNext, NpShowNext, "npShowNext", true)                                                      \
    X(bool, npShowShuffle, NpShowShuffle, "npShowShuffle", true)                                             \
    X(bool, npShowRepeat, NpShowRepeat, "npShowRepeat", true)                                                \
    X(bool, npShowSleepTimer, NpShowSleepTimer, "npShowSleepTimer", true)                                    \
    X(bool, npShowSecondaryRow, NpShowSecondaryRow, "npShowSecondaryRow", true)                              \
    X(bool, npButtonOutline, NpButtonOutline, "npButtonOutline", false)                                      \
    X(bool, npButtonBorderOnly, NpButtonBorderOnly, "npButtonBorderOnly", false)                             \
    X(bool, npProgressBelowControls, NpProgressBelowControls, "npProgressBelowControls", true)               \
    X(bool, useThemeColorForPlaylists, UseThemeColorForPlaylists, "useThemeColorForPlaylists", false)        \
    X(bool, useColumnPlaylistBrowser, UseColumnPlaylistBrowser, "useColumnPlaylistBrowser", true)            \
    X(bool, playlistGlassStyle, PlaylistGlassStyle, "playlistGlassStyle", false)                             \
    X(double, playlistGlowBlur, PlaylistGlowBlur, "playlistGlowBlur", 0.5)                                   \
    X(double, windowOpacity, WindowOpacity, "windowOpacity", 1.0)                                            \
    X(bool, playlistRailShowNames, PlaylistRailShowNames, "playlistRailShowNames", true)                     \
    X(TitleCaseStyle, titleCaseStyle, TitleCaseStyle, "titleCaseStyle", TitleCaseStyle::asIs)                \
    X(bool, normalizeVolume, NormalizeVolume, "normalizeVolume", false)                                      \
    X(bool, safeVolumeEnabled, SafeVolumeEnabled, "safeVolumeEnabled", false)                                \
    X(float, safeVolumeLevel, SafeVolumeLevel, "safeVolumeLevel", 0.5f)                                      \
    X(QString, safeVolumeMode, SafeVolumeMode, "safeVolumeMode", QStringLiteral("onLaunch"))                 \
    X(TransitionMode, transitionMode, TransitionMode, "transitionMode", TransitionMode::normal)              \
    X(double, crossfadeDuration, CrossfadeDuration, "crossfadeDuration", 3.0)                                \
    X(bool, playerUsesTheme, PlayerUsesTheme, "playerUsesTheme", false)                                      \
    X(bool, toolbarsUseTheme, ToolbarsUseTheme, "toolbarsUseTheme", false)                                   \
    X(MiniPlayerStyle, miniPlayerStyle, MiniPlayerStyle, "miniPlayerStyle", MiniPlayerStyle::expanded)       \
    X(MiniPlayerDividerStyle, miniPlayerDividerStyle, MiniPlayerDividerStyle, "miniPlayerDividerStyle",      \
      MiniPlayerDividerStyle::chevron)                                                                       \
    X(MiniPlayerDividerColorMode, miniPlayerDividerColorMode, MiniPlayerDividerColorMode,                    \
      "miniPlayerDividerColorMode", MiniPlayerDividerColorMode::accent)                                      \
    X(MiniPlayerThemeColor, miniPlayerThemeColor, MiniPlayerThemeColor, "miniPlayerThemeColor",              \
      MiniPlayerThemeColor::secondary)                                                                       \
    X(bool, miniPlayerComplementary, MiniPlayerComplementary, "miniPlayerComplementary", false)              \
    X(bool, miniPlayerProgressLine, MiniPlayerProgressLine, "miniPlayerProgressLine", true)                  \
    X(bool, miniPlayerSwipeToSkip, MiniPlayerSwipeToSkip, "miniPlayerSwipeToSkip", false)                    \
    X(NowPlayingStyle, nowPlayingStyle, NowPlayingStyle, "nowPlayingStyle", NowPlayingStyle::standard)       \
    X(bool, nowPlayingUsesTheme, NowPlayingUsesTheme, "nowPlayingUsesTheme", false)                          \
    X(bool, nowPlayingArtworkColors, NowPlayingArtworkColors, "nowPlayingArtworkColors", false)              \
    X(bool, hearingProtectionPlus, HearingProtectionPlus, "hearingProtectionPlus", false)                    \
    X(bool, shuffleBingo, ShuffleBingo, "shuffleBingo", false)                                               \
    X(double, playedThreshold, PlayedThreshold, "playedThreshold", 0.5)                                      \
    X(bool, showMilestoneDot, ShowMilestoneDot, "showMilestoneDot", true)                                    \
    X(MilestoneDotShape, milestoneDotShape, MilestoneDotShape, "milestoneDotShape", MilestoneDotShape::dot)  \
    X(MiniPlayerDividerColorMode, milestoneDotColorMode, MilestoneDotColorMode, "milestoneDotColorMode",     \
      MiniPlayerDividerColorMode::accent)                                                                    \
    X(MiniPlayerDividerColorMode, playlistColorMode, PlaylistColorMode, "playlistColorMode",                 \
      MiniPlayerDividerColorMode::accent)                                                                    \
    X(PlaylistPaletteMode, playlistPaletteMode, PlaylistPaletteMode, "playlistPaletteMode",                  \
      PlaylistPaletteMode::single)                                                                           \
    X(ProgressIndicatorShape, progressIndicatorShape, ProgressIndicatorShape, "progressIndicatorShape",      \
      ProgressIndicatorShape::circle)                                                                        \
    X(ProgressLineStyle, progressLineStyle, ProgressLineStyle, "progressLineStyle", ProgressLineStyle::gradient) \
    X(double, progressLineThickness, ProgressLineThickness, "progressLineThickness", 2.0)                    \
    X(bool, scrubShadow, ScrubShadow, "scrubShadow", true)                                                   \
    X(bool, scrubBorder, ScrubBorder, "scrubBorder", false)                                                  \
    X(bool, progressShowTimeLabels, ProgressShowTimeLabels, "progressShowTimeLabels", true)                  \
    X(bool, progressRightShowsRemaining, ProgressRightShowsRemaining, "progressRightShowsRemaining", true)   \
    X(bool, useAdaptiveTheme, UseAdaptiveTheme, "useAdaptiveTheme", false)                                   \
    X(QString, adaptiveLightThemeID, AdaptiveLightThemeID, "adaptiveLightThemeID",                           \
      QStringLiteral("everforest_light"))                                                                    \
    X(QString, adaptiveDarkThemeID, AdaptiveDarkThemeID, "adaptiveDarkThemeID", QStringLiteral("carbon"))    \
    X(ThemeList, customThemes, CustomThemes, "customThemes", ThemeList())

// A table row's type needs a matching load and store helper in the implementation; enums get
// theirs through optionFromRaw and rawValue. Saved data is tied to the key string and not to the
// row's place or name, so rows can be reordered, whereas a changed key leaves the old value unread
// and brings back the default. Outside the constructor's corrections, settings must be changed
// through their setters, or the stored value and the listeners fall behind.
class ThemeManager : public QObject {
    Q_OBJECT
    // Every setting is also a property, so that preference panes can bind controls by name.
#define SONDREL_SETTING_PROPERTY(Type, name, Name, key, def) \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)
    SONDREL_THEME_SETTINGS(SONDREL_SETTING_PROPERTY)
#undef SONDREL_SETTING_PROPERTY
public:
    // Scoped because its enumerators bear the same names as the getters: Setting::fontName and
    // fontName() can stand side by side. The numeric values follow the table order, so they must
    // not be stored.
    enum class Setting {
#define SONDREL_SETTING_ENUM(Type, name, Name, key, def) name,
        SONDREL_THEME_SETTINGS(SONDREL_SETTING_ENUM)
#undef SONDREL_SETTING_ENUM
    };

    // Reads every setting; as its last step becomes ThemeManager::shared().
    explicit ThemeManager(QObject* parent = nullptr);
    // Destruction also ends the appearance connection, because the store is that connection's
    // context object.
    ~ThemeManager() override;

    // The one store of the process, held weakly: null before construction and after release.
    static ThemeManager* shared();
    // Destroys the shared store, if any, so that a test can construct a fresh one.
    static void resetForTesting();

    // Setting names and keys can differ: selectedThemeID is stored under "themeID" and fontName
    // under "fontChoice". Code that reads user defaults directly should ask here rather than spell
    // the name. A value outside the enum gives an empty string.
    static QString key(Setting setting);

// Getters return a copy, so changing a returned list or map has no effect on the store; edit the
// copy and pass it to the setter, as saveCustomTheme does. Setters take no shortcut for equal
// values: assigning true to a flag that is already true still writes and signals.
#define SONDREL_SETTING_ACCESSORS(Type, name, Name, key, def) \
    Type name() const { return m_##name; }                    \
    void set##Name(Type value);
    SONDREL_THEME_SETTINGS(SONDREL_SETTING_ACCESSORS)
#undef SONDREL_SETTING_ACCESSORS

    // Not persisted; nothing reads it.
    bool translucentToolbars() const { return m_translucentToolbars; }
    // Sends willChange and its own signal like a generated setter, but writes no key and skips
    // didAssign, so a new store starts at true again.
    void setTranslucentToolbars(bool value);

    // The system scheme as last handed to the store (light until set); neither persisted nor published.
    ColorScheme currentColorScheme() const { return m_currentColorScheme; }
    // Only records the scheme and leaves the theme alone. The value is used when useAdaptiveTheme
    // is assigned true: with dark recorded, that selects adaptiveDarkThemeID, "carbon" by default.
    void setCurrentColorScheme(ColorScheme scheme) { m_currentColorScheme = scheme; }

    // Legacy transition flags: "crossfadeEnabled", then "gaplessPlayback", else "normal".
    static QString legacyTransitionMode();

    // ---- custom themes ----
    void saveCustomTheme(const AppTheme& theme);
    // Removes every custom theme with this id. An unknown id leaves the contents as they were,
    // though the list is still written and signalled. If the given id is the selected one,
    // "solarized_light" is selected instead.
    void deleteCustomTheme(const QString& themeID);

    // ---- resolution ----
    AppTheme currentTheme() const;
    // Empty when the theme offers no variants. Otherwise the choice stored for the theme's id
    // wins, and the first variant stands in when nothing is stored or the stored id matches none.
    // For variants a and b, a stored b gives b and a stored c gives a.
    std::optional<ThemeVariant> selectedVariant(const AppTheme& theme) const;
    // The theme's own accent comes first; customAccentHex counts only for a theme that sets none.
    // Each call resolves the current theme again, so there is no cached value to refresh after a
    // switch.
    QString accentHex() const;
    // With useThemeColorForPlaylists off, only ownColorHex matters. With it on, the palette mode
    // decides: secondary and complementary work from accent and playlistID, secondaryPrimary takes
    // the current theme's player background, and single follows playlistColorMode. Single with the
    // inverse mode and white primaryText, for example, gives black for every playlist.
    QColor playlistPaletteColor(const QUuid& playlistID, const QString& ownColorHex, const QColor& accent,
                                const QColor& primaryText) const;
    // The single palette: a colour picked relative to the theme.
    static QColor colorForMode(MiniPlayerDividerColorMode mode, const QColor& accent, const QColor& primaryText);

    // ---- system appearance ----
    static ColorScheme systemColorScheme();
    // With adaptive switching on, selects the light or dark theme for `scheme` (always assigns).
    void applyAdaptiveTheme(ColorScheme scheme);
    // Keeps currentColorScheme in step with the appearance and switches the theme now and at every
    // change (the shell calls this once at launch).
    void followSystemAppearance(SystemAppearance& appearance);

    // ---- fonts ----
    QFont font(bool bold, double baseSize) const;

Q_SIGNALS:
    // Before every assignment of any setting.
    void willChange();
// Sent once the member is updated and the write has been requested, but before the follow-up in
// didAssign. Since it also fires for an unchanged value, a handler that assigns the same setting
// must compare first, or it calls itself without end.
#define SONDREL_SETTING_SIGNAL(Type, name, Name, key, def) void name##Changed();
    SONDREL_THEME_SETTINGS(SONDREL_SETTING_SIGNAL)
#undef SONDREL_SETTING_SIGNAL
    void translucentToolbarsChanged();

private:
    // Runs at the end of each generated setter and may call other setters, whose signals then
    // arrive inside the outer call. A handler of nowPlayingUsesThemeChanged can therefore see both
    // now-playing flags true for a moment; they exclude each other again once the outer setter
    // returns.
    void didAssign(Setting setting);

// The table default serves twice, here as the initial value and in the constructor as the fallback
// handed to load, so the two can't drift apart.
#define SONDREL_SETTING_MEMBER(Type, name, Name, key, def) Type m_##name = def;
    SONDREL_THEME_SETTINGS(SONDREL_SETTING_MEMBER)
#undef SONDREL_SETTING_MEMBER
    bool m_translucentToolbars = true;
    // followSystemAppearance updates this even with adaptive switching off, so that turning it on
    // later picks the theme for the scheme last reported.
    ColorScheme m_currentColorScheme = ColorScheme::light;
    QMetaObject::Connection m_appearanceConnection;
};

}  // namespace sondrel
