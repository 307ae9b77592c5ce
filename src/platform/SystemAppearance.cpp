/*
 * Tracks whether the desktop is light or dark and signals when that changes. The desktop portal's
 * answer comes first, and the application palette decides when the portal has no preference or
 * cannot be read. Portal signals and palette change events both end in refresh, which compares the
 * new result with the last one. A source set for testing takes the place of the portal.
 */
#include "platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace sondrel {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
constexpr int kPortalTimeoutMs = 1000;

// A D-Bus variant may come wrapped in further variants (Read answers "v" holding "v").
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<uint> readPortalColorScheme(QDBusConnection bus)
{
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << kAppearanceNamespace << kColorSchemeKey;
    // Blocks the calling thread, for up to a second if the portal does not answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint value = unwrapped(reply.arguments().first()).toUInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

ColorScheme paletteScheme()
{
    if (!qGuiApp)
        return ColorScheme::light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // A mid grey of 128 has a lightness of about 0.502 and counts as light; 127 counts as dark.
    return window.lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

SystemAppearance::Source& testSource()
{
    static SystemAppearance::Source source;
    return source;
}

}  // namespace

// Other values, such as 0, express no preference and leave the choice to the palette.
std::optional<ColorScheme> colorSchemeFromPortalValue(uint value)
{
    if (value == 1)
        return ColorScheme::dark;
    if (value == 2)
        return ColorScheme::light;
    return std::nullopt;
}

SystemAppearance& SystemAppearance::shared()
{
    // Never deleted, so it stays usable while other objects are torn down at exit.
    static SystemAppearance* appearance = new SystemAppearance(QDBusConnection::sessionBus());
    return *appearance;
}

void SystemAppearance::setSourceForTesting(Source source)
{
    // Set before shared() is called, so an instance created here already starts from this source.
    // An empty source brings the portal back.
    testSource() = std::move(source);
    shared().refresh();
}

SystemAppearance::SystemAppearance(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    if (const auto value = readPortalColorScheme(bus))
        m_portalScheme = colorSchemeFromPortalValue(*value);
    QDBusConnection(bus).connect(kPortalService, kPortalPath, kSettingsInterface,
                                          QStringLiteral("SettingChanged"), this,
                                          SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    // Assigned directly, so construction emits no signal.
    m_scheme = read();
}

bool SystemAppearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

ColorScheme SystemAppearance::read() const
{
    if (const Source& source = testSource()) {
        if (const auto scheme = source())
            return *scheme;
        return paletteScheme();
    }
    return m_portalScheme.value_or(paletteScheme());
}

void SystemAppearance::refresh()
{
    // While the portal states a preference, a palette change gives the same scheme and ends here.
    const ColorScheme scheme = read();
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT colorSchemeChanged(scheme);
}

void SystemAppearance::portalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace != kAppearanceNamespace || key != kColorSchemeKey)
        return;
    bool ok = false;
    const uint raw = unwrapped(value.variant()).toUInt(&ok);
    // An unreadable value clears the earlier preference instead of keeping a stale one.
    m_portalScheme = ok ? colorSchemeFromPortalValue(raw) : std::nullopt;
    refresh();
}

}  // namespace sondrel
