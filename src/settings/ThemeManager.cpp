/*
 * Moves preferences between memory and user defaults through overloaded load and store helpers,
 * which the settings table's macros pick by type. The constructor loads the rows, corrects values
 * that depend on each other and publishes the object last. From then on the generated setters
 * write through and hand over to didAssign, which may call further setters, so one assignment can
 * set off a second.
 */
#include "settings/ThemeManager.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/Fonts.h"

#include <algorithm>

namespace sondrel {

namespace {

QPointer<ThemeManager>& sharedStore()
{
    // QPointer turns null by itself when the store is destroyed, so the destructor needs no
    // cleanup for it.
    static QPointer<ThemeManager> store;
    return store;
}

// ---- reading one setting: the stored value when it has the setting's kind, else the default ----

UserDefaults& defaults() { return UserDefaults::standard(); }

void load(const QString& key, QString& out, const QString& fallback) { out = defaults().stringValue(key).value_or(fallback); }
void load(const QString& key, bool& out, bool fallback) { out = defaults().boolValue(key).value_or(fallback); }
void load(const QString& key, double& out, double fallback) { out = defaults().numberValue(key).value_or(fallback); }
void load(const QString& key, float& out, float fallback)
{
    const auto value = defaults().numberValue(key);
    out = value ? float(*value) : fallback;
}
// Reached for the option enums, since the plain overloads win for their exact types. Text that
// names no option gives the fallback.
template <typename E>
void load(const QString& key, E& out, E fallback)
{
    const auto text = defaults().stringValue(key);
    out = text ? optionFromRaw<E>(*text).value_or(fallback) : fallback;
}
// The variant map and the custom themes start empty; the constructor reads and re-assigns them.
void load(const QString&, ThemeVariantMap& out, const ThemeVariantMap&) { out.clear(); }
void load(const QString&, ThemeList& out, const ThemeList&) { out.clear(); }

// ---- writing one setting in its stored form ----

void store(const QString& key, const QString& value) { defaults().set(key, value); }
void store(const QString& key, bool value) { defaults().set(key, value); }
void store(const QString& key, double value) { defaults().set(key, value); }
// Wrapped as a float so that the variant keeps that type rather than widening to double.
void store(const QString& key, float value) { defaults().set(key, QVariant::fromValue(value)); }
template <typename E>
void store(const QString& key, E value)
{
    defaults().set(key, rawValue(value));
}
void store(const QString& key, const ThemeVariantMap& value)
{
    QVariantMap map;
    for (auto it = value.begin(); it != value.end(); ++it)
        map.insert(it.key(), it.value());
    defaults().set(key, map);
}
void store(const QString& key, const ThemeList& value)
{
    // On an encoding failure the previous data stays.
    if (const auto bytes = encodeThemes(value))
        defaults().set(key, *bytes);
}

}  // namespace

// The weak shared pointer is set last, so a listener to the notification posted in here doesn't
// yet get this store from shared().
ThemeManager::ThemeManager(QObject* parent) : QObject(parent)
{
#define SONDREL_SETTING_LOAD(Type, name, Name, key, def) load(QStringLiteral(key), m_##name, def);
    SONDREL_THEME_SETTINGS(SONDREL_SETTING_LOAD)
#undef SONDREL_SETTING_LOAD

    m_windowOpacity = std::clamp(m_windowOpacity, 0.4, 1.0);
    // The old flags count only while the key is absent. The result stays in memory, so they are
    // read again at each launch until setTransitionMode writes the key.
    if (!defaults().contains(QStringLiteral("transitionMode")))
        m_transitionMode = optionFromRaw<TransitionMode>(legacyTransitionMode()).value_or(TransitionMode::normal);
    // The two now-playing colour sources exclude each other; the artwork colours win.
    m_nowPlayingUsesTheme = m_nowPlayingUsesTheme && !m_nowPlayingArtworkColors;

    // Both are assigned as changes: written back at once, the variant map posting "themeDidChange".
    setThemeVariantIDs(defaults().stringMapValue(key(Setting::themeVariantIDs)).value_or(ThemeVariantMap()));
    // Data that can't be decoded leaves the list empty and the stored bytes untouched.
    if (const auto data = defaults().dataValue(key(Setting::customThemes))) {
        if (auto themes = decodeThemes(*data))
            setCustomThemes(*themes);
    }

    sharedStore() = this;
}

ThemeManager::~ThemeManager() = default;

ThemeManager* ThemeManager::shared() { return sharedStore().data(); }

// Deletes the object, so the store must have been created with new; with no store it does nothing.
void ThemeManager::resetForTesting() { delete sharedStore().data(); }

QString ThemeManager::key(Setting setting)
{
    switch (setting) {
#define SONDREL_SETTING_KEY(Type, name, Name, key, def) \
    case Setting::name:                                 \
        return QStringLiteral(key);
        SONDREL_THEME_SETTINGS(SONDREL_SETTING_KEY)
#undef SONDREL_SETTING_KEY
    }
    return {};
}

// Every assignment announces itself, stores the value, writes its key, signals and runs its follow-up,
// also when the value is unchanged.
#define SONDREL_SETTING_SETTER(Type, name, Name, key, def) \
    void ThemeManager::set##Name(Type value)              \
    {                                                     \
        Q_EMIT willChange();                              \
        m_##name = std::move(value);                      \
        store(QStringLiteral(key), m_##name);             \
        Q_EMIT name##Changed();                           \
        didAssign(Setting::name);                         \
    }
SONDREL_THEME_SETTINGS(SONDREL_SETTING_SETTER)
#undef SONDREL_SETTING_SETTER

void ThemeManager::setTranslucentToolbars(bool value)
{
    Q_EMIT willChange();
    m_translucentToolbars = value;
    Q_EMIT translucentToolbarsChanged();
}

// The two now-playing cases call each other's setter but can't loop, because the nested call
// assigns false and its own test then fails. With artwork colours on, setNowPlayingUsesTheme(true)
// calls setNowPlayingArtworkColors(false) and stops there.
void ThemeManager::didAssign(Setting setting)
{
    switch (setting) {
    case Setting::selectedThemeID:
    case Setting::themeVariantIDs:
        NotificationCenter::shared().post(Notifications::themeDidChange);
        break;
    case Setting::transitionMode:
        NotificationCenter::shared().post(Notifications::transitionModeChanged);
        break;
    case Setting::useAdaptiveTheme:
        // Uses the last recorded scheme, so switching on takes effect at once; switching off keeps
        // the theme selected at that time.
        if (m_useAdaptiveTheme)
            applyAdaptiveTheme(m_currentColorScheme);
        break;
    case Setting::nowPlayingUsesTheme:
        if (m_nowPlayingUsesTheme && m_nowPlayingArtworkColors)
            setNowPlayingArtworkColors(false);
        break;
    case Setting::nowPlayingArtworkColors:
        if (m_nowPlayingArtworkColors && m_nowPlayingUsesTheme)
            setNowPlayingUsesTheme(false);
        break;
    default:
        break;
    }
}

QString ThemeManager::legacyTransitionMode()
{
    // Tested first, so crossfade wins when both flags are true; a missing flag counts as false.
    if (defaults().boolValue(QStringLiteral("crossfadeEnabled")).value_or(false))
        return QStringLiteral("crossfade");
    if (defaults().boolValue(QStringLiteral("gaplessPlayback")).value_or(false))
        return QStringLiteral("gapless");
    return QStringLiteral("normal");
}

void ThemeManager::saveCustomTheme(const AppTheme& theme)
{
    // Edits a copy so that the setter stores and signals the whole list once. A matching id is
    // replaced in place and keeps its position; a new one goes to the end.
    ThemeList themes = m_customThemes;
    const auto it = std::find_if(themes.begin(), themes.end(), [&](const AppTheme& t) { return t.id == theme.id; });
    if (it != themes.end())
        *it = theme;
    else
        themes.append(theme);
    setCustomThemes(themes);
}

void ThemeManager::deleteCustomTheme(const QString& themeID)
{
    ThemeList themes = m_customThemes;
    themes.removeIf([&](const AppTheme& t) { return t.id == themeID; });
    setCustomThemes(themes);
    // Comes after the list is stored, so listeners to the theme change no longer find the deleted
    // entry.
    if (m_selectedThemeID == themeID)
        setSelectedThemeID(QStringLiteral("solarized_light"));
}

QFont ThemeManager::font(bool bold, double baseSize) const
{
    return themeFont(bold, m_fontName, m_fontSizeName, baseSize);
}

}  // namespace sondrel
