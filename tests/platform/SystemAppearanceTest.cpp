/*
 * Checks that the colour scheme is read from a desktop portal on a private bus, follows its change
 * signals, and comes from the application palette when the portal states no preference. The
 * fixture serves a fake portal on one connection, and the bus tests give SystemAppearance a second
 * one, so values really cross the bus. A test sets the portal's value before building the object;
 * later changes go through announce(), which sends a signal and leaves the stored value as it was.
 */
#include "platform/SystemAppearance.h"

#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>
#include <QThread>

#include <atomic>
#include <vector>

using namespace sondrel;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The desktop portal's settings interface, answering from a thread of its own so that a blocking
// call from the main thread gets its reply.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Atomic because the test's thread sets it while Read() loads it on the portal's thread.
    std::atomic<uint> colorScheme{1};

public Q_SLOTS:
    // Like the real portal: a variant holding a variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme")
            return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(colorScheme))));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    }
};

class SystemAppearanceTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        test::IsolatedTest::SetUp();
        // A skip here returns before the thread starts and keeps the test body from running;
        // TearDown() still runs, and its quit and wait do nothing on a thread never started.
        if (!bus.isRunning())
            GTEST_SKIP() << "no dbus-daemon";
        service = bus.connect(QStringLiteral("portal"));
        // Moved before it is registered, so that every call to it is delivered on its own thread.
        portal.moveToThread(&thread);
        thread.start();
        ASSERT_TRUE(service.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    void TearDown() override
    {
        // The thread must have finished before the members go: destroying a running QThread ends
        // the process.
        thread.quit();
        thread.wait();
        test::IsolatedTest::TearDown();
    }
    void announce(uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        // One variant around the number here, where Read() answers with two.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(service.send(signal));
    }

    test::PrivateSessionBus bus;
    // Not connected until SetUp() assigns the real connection.
    QDBusConnection service{QString()};
    FakePortal portal;
    QThread thread;
};

}  // namespace

TEST_F(SystemAppearanceTest, ReadsThePortalAndFollowsItsChanges)
{
    portal.colorScheme = 1;
    SystemAppearance appearance(bus.connect(QStringLiteral("client")));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);

    QList<ColorScheme> changes;
    QObject::connect(&appearance, &SystemAppearance::colorSchemeChanged, [&](ColorScheme s) { changes << s; });
    announce(2);
    ASSERT_TRUE(test::waitUntil([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(changes, QList<ColorScheme>{ColorScheme::light});
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    announce(1);
    // The list still holds the first change, so the second makes it two.
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
}

TEST_F(SystemAppearanceTest, NoPreferenceFallsBackToThePalette)
{
    // 0 maps to no scheme, which leaves the choice to the palette.
    portal.colorScheme = 0;
    SystemAppearance appearance(bus.connect(QStringLiteral("client")));
    // The offscreen platform's palette has a light window colour.
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    // A dark application palette is followed at once, and a light one again.
    std::vector<ColorScheme> changes;
    QObject::connect(&appearance, &SystemAppearance::colorSchemeChanged,
                     [&](ColorScheme scheme) { changes.push_back(scheme); });
    // Kept to be put back, since the palette belongs to the whole application and would outlast
    // this test.
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
    QGuiApplication::setPalette(original);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
    EXPECT_EQ(changes, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light}));
}

TEST(SystemAppearanceValues, PortalValues)
{
    EXPECT_EQ(colorSchemeFromPortalValue(1), ColorScheme::dark);
    EXPECT_EQ(colorSchemeFromPortalValue(2), ColorScheme::light);
    EXPECT_EQ(colorSchemeFromPortalValue(0), std::nullopt);
    EXPECT_EQ(colorSchemeFromPortalValue(7), std::nullopt);
}

#include "SystemAppearanceTest.moc"
