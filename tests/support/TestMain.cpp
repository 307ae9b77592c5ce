// Shared main of every test executable: a QApplication on the offscreen platform, GStreamer
// initialised, XDG folders under a temporary folder so that no test touches the user's files, and fonts of the
// program's own choosing rather than the machine's.

#include "platform/Log.h"
#include "platform/WorkerPools.h"
#include "support/TestEnvironment.h"
#include "support/TestFonts.h"

#include <gmock/gmock.h>
#include <gst/gst.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // A desktop of the usual size rather than the offscreen platform's 800 × 600: windows keep inside their screen.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() || platform == "offscreen"
                                   ? sondrel::test::offscreenPlatformWithScreen(root.path(), 1920, 1080)
                                   : platform);
    sondrel::test::isolateXdg(root.path());
    if (QString error; !sondrel::test::chooseTestFonts(root.path(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // No test talks to the user's session bus: D-Bus tests start a bus of their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root.path() + "/no-session-bus").toUtf8());
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sondrel"));
    ::testing::InitGoogleMock(&argc, argv);
    if (qEnvironmentVariableIsEmpty("SONDREL_TEST_LOG"))
        sondrel::Log::setSilentForTesting(true);
    const int result = RUN_ALL_TESTS();
    // No worker may still run, or end on its own, while the process exits (the leak check stops every thread).
    sondrel::WorkerPools::waitForAll();
    return result;
}
