#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace sondrel {

enum class ColorScheme { light, dark };

// The desktop's light or dark preference: the XDG desktop portal's
// org.freedesktop.appearance color-scheme over D-Bus, followed through its SettingChanged signal;
// without a portal (or with "no preference") the application palette's window colour decides.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    // Reads the current scheme; an empty result means "unknown here".
    using Source = std::function<std::optional<ColorScheme>()>;

    // The appearance of the user's session bus, read at first use.
    static SystemAppearance& shared();
    // Follows the portal on `bus` (the session bus normally; a private bus in tests).
    explicit SystemAppearance(const QDBusConnection& bus, QObject* parent = nullptr);
    // A fake source for tests: the scheme comes from `source`; call `refresh()` after changing it.
    // Pass nothing to go back to the desktop.
    static void setSourceForTesting(Source source);

    ColorScheme colorScheme() const { return m_scheme; }
    // Reads the scheme again and emits colorSchemeChanged when it differs.
    void refresh();

Q_SIGNALS:
    void colorSchemeChanged(sondrel::ColorScheme scheme);

protected:
    // Reads again when the application's palette changes (the palette decides without a portal).
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void portalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    ColorScheme read() const;

    Source m_testSource;
    std::optional<ColorScheme> m_portalScheme;
    ColorScheme m_scheme = ColorScheme::light;
};

// Scheme of a portal color-scheme value: 1 dark, 2 light, anything else no preference.
std::optional<ColorScheme> colorSchemeFromPortalValue(uint value);

}  // namespace sondrel
