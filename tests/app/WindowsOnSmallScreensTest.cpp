// The application's windows on screens of the sizes laptops have, launched as `main` launches it: each run is
// this test program started again on an offscreen screen of the size in question, where the case below checks
// every window the user can open (the main window as it opens and maximised, with the now-playing pane's bottom
// row; each tab of Preferencias; About and the other panels; the mini player) lies inside the screen.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/PanelRegistry.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/WindowFit.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "views/miniplayer/MiniPlayerView.h"
#include "views/miniplayer/MiniPlayerWindowController.h"
#include "views/nowplaying/NowPlayingPane.h"
#include "views/nowplaying/SymbolButton.h"

#include "support/LaunchedAppTest.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <iostream>

using namespace sondrel;

namespace {

constexpr char kFolderVariable[] = "SONDREL_SCREEN_CHILD_FOLDER";
// "leave-in-corner": the run ends with the windows moved to the screen's bottom right corner (a larger screen
// the next run is smaller than); "restored=WxH": the main window must come back from the stored frame at that
// size, as far as the screen has room for it.
constexpr char kModeVariable[] = "SONDREL_SCREEN_CHILD_MODE";

std::string screenRect(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Whether the window's frame, as the window system has placed it, lies inside the screen's free part.
void expectInside(const QWidget* window, const QRect& available, const std::string& what)
{
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << what << ": frame " << screenRect(window->frameGeometry()) << " on a screen with " << screenRect(available) << " free";
}

// The now-playing pane's bottom row (shuffle, repeat, queue, sleep) inside the screen and inside the window.
void expectBottomRowInside(MainWindowController& main, const QRect& available, const std::string& what)
{
    auto* pane = main.window()->findChild<NowPlayingPane*>();
    ASSERT_NE(pane, nullptr);
    int found = 0;
    for (SymbolButton* button : pane->findChildren<SymbolButton*>()) {
        const QString symbol = button->property("symbol").toString();
        if (!symbol.startsWith(QLatin1String("shuffle")) && !symbol.startsWith(QLatin1String("repeat")) &&
            !symbol.startsWith(QLatin1String("list.bullet")) && !symbol.startsWith(QLatin1String("moon")))
            continue;
        ++found;
        const QRect onScreen(button->mapToGlobal(QPoint()), button->size());
        const QRect window(main.window()->mapToGlobal(QPoint()), main.window()->size());
        EXPECT_TRUE(available.contains(onScreen) && window.contains(onScreen))
            << what << ": «" << symbol.toStdString() << "» at " << screenRect(onScreen) << ", window " << screenRect(window)
            << ", screen " << screenRect(available);
    }
    EXPECT_EQ(found, 4) << what;
}

class ChildOnThisScreen : public test::LaunchedAppTest {
public:
    void TestBody() override
    {
        // The stores of the earlier run, if any, in the folder the parent gives.
        test::isolateXdg(qEnvironmentVariable(kFolderVariable));
        const QString mode = qEnvironmentVariable(kModeVariable);
        launch();
        MainWindowController& main = mainWindow();
        MainWindow* window = main.window();
        ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
        test::processEventsFor(100);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

        if (mode == QLatin1String("leave-in-corner")) {
            window->resize(1100, 700);
            window->move(available.right() - 1120, available.bottom() - 740);
            MiniPlayerWindowController& mini = MiniPlayerWindowController::shared();
            mini.toggle();
            ASSERT_TRUE(test::waitUntil([&] { return mini.isVisible(); }));
            mini.window()->move(available.right() - mini.window()->width() - 4,
                                available.bottom() - mini.window()->height() - 4);
            test::processEventsFor(600);  // past the autosave delays
            window->hide();
            MiniPlayerWindowController::resetForTesting();
            ASSERT_TRUE(UserDefaults::standard().waitForWrites());
            return;
        }

        expectInside(window, available, "the main window");
        expectBottomRowInside(main, available, "the main window");
        if (mode.startsWith(QLatin1String("restored="))) {
            // The stored size, or all the room the screen has for it.
            const QStringList size = mode.mid(9).split(QLatin1Char('x'));
            const QSize stored(size.value(0).toInt(), size.value(1).toInt());
            const QMargins allowance = WindowFit::kDecorationAllowance;
            EXPECT_LE(window->width(), stored.width());
            EXPECT_LE(window->height(), stored.height());
            if (window->width() < stored.width()) {
                EXPECT_GE(window->frameGeometry().width(), available.width() - allowance.left() - allowance.right());
            }
            if (window->height() < stored.height()) {
                EXPECT_GE(window->frameGeometry().height(), available.height() - allowance.top() - allowance.bottom());
            }
        }

        // The mini player as it opens (from its stored frame when there is one).
        MiniPlayerWindowController& mini = MiniPlayerWindowController::shared();
        if (!mini.isVisible())
            mini.toggle();
        ASSERT_TRUE(test::waitUntil([&] { return mini.isVisible(); }));
        test::processEventsFor(50);
        expectInside(mini.window(), available, "the mini player");

        PreferencesWindow* preferences = PreferencesWindow::showShared();
        ASSERT_TRUE(test::waitUntil([&] { return preferences->isVisible(); }));
        for (int tab = 0; tab < preferences->tabCount(); ++tab) {
            preferences->selectTab(tab);
            test::processEventsFor(30);
            expectInside(preferences, available, "Preferencias, tab «" + preferences->tabTitle(tab).toStdString() + "»");
        }
        preferences->close();

        for (const char* key : {"about", "stats", "achievements", "libraryAdmin"}) {
            QWidget* panel = PanelRegistry::shared().show(QString::fromLatin1(key));
            ASSERT_NE(panel, nullptr) << key;
            ASSERT_TRUE(test::waitUntil([&] { return panel->isVisible(); }));
            test::processEventsFor(30);
            expectInside(panel, available, key);
            panel->close();
        }

        // Maximised, the window takes the screen's free part, its minimum height given way to it.
        window->showMaximized();
        ASSERT_TRUE(test::waitUntil([&] { return window->isMaximized(); }));
        test::processEventsFor(100);
        expectInside(window, available, "the maximised main window");
        expectBottomRowInside(main, available, "the maximised main window");
        window->showNormal();
        test::processEventsFor(50);
        main.setNowPlayingCollapsed(true);
        test::processEventsFor(50);
        main.setNowPlayingCollapsed(false);
        test::processEventsFor(100);
        expectInside(window, available, "the main window with its pane collapsed and expanded again");
        expectBottomRowInside(main, available, "the main window with its pane collapsed and expanded again");
        MiniPlayerWindowController::resetForTesting();
        PreferencesWindow::resetForTesting();
        PanelRegistry::resetForTesting();
    }
};

[[maybe_unused]] const bool childRegistered =
    !qEnvironmentVariableIsEmpty(kFolderVariable) &&
    ::testing::RegisterTest("WindowsOnThisScreen", "EveryWindowInside", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildOnThisScreen; });

// One launch of the application as the user meets it: the main window shown and decorated (and, in the mode
// "move-to=X,Y", moved there by the user), its frame and client rectangles told on a line of their own, then closed
// as quitting closes it (which stores the frame).
class ChildFrameAtLaunch : public test::LaunchedAppTest {
public:
    void TestBody() override
    {
        test::isolateXdg(qEnvironmentVariable(kFolderVariable));
        launch();
        MainWindow* window = mainWindow().window();
        ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
        // Past the fit that follows the window system's decoration.
        test::processEventsFor(300);
        const QString mode = qEnvironmentVariable(kModeVariable);
        if (mode.startsWith(QLatin1String("move-to="))) {
            const QStringList at = mode.mid(8).split(QLatin1Char(','));
            window->move(at.value(0).toInt(), at.value(1).toInt());
            test::processEventsFor(300);
        }
        std::cout << "frame " << screenRect(window->frameGeometry()) << " client " << screenRect(window->geometry())
                  << std::endl;
        window->hide();
        ASSERT_TRUE(UserDefaults::standard().waitForWrites());
    }
};

[[maybe_unused]] const bool frameChildRegistered =
    !qEnvironmentVariableIsEmpty(kFolderVariable) &&
    ::testing::RegisterTest("WindowsOnThisScreen", "FrameAtLaunch", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ChildFrameAtLaunch; });

class WindowsOnSmallScreensTest : public test::IsolatedTest {
protected:
    // Runs the case above in this program started again on a screen of `width` × `height`, with its stores in
    // `folder` (kept from run to run).
    // Returns what the case wrote.
    QByteArray runOnScreen(const QString& folder, int width, int height, const QString& mode = QString(),
                           const QString& testCase = QStringLiteral("EveryWindowInside"))
    {
        QDir().mkpath(folder);
        QProcess child;
        QProcessEnvironment environment = test::childTestEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QString::fromUtf8(test::offscreenPlatformWithScreen(folder, width, height)));
        environment.insert(QString::fromLatin1(kFolderVariable), folder);
        environment.insert(QString::fromLatin1(kModeVariable), mode);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        test::endsWithTheTest(child);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WindowsOnThisScreen.") + testCase});
        EXPECT_TRUE(child.waitForStarted(30000));
        EXPECT_TRUE(child.waitForFinished(180000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << width << "x" << height << " " << mode.toStdString() << "\n"
                                       << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return output;
    }
};

TEST_F(WindowsOnSmallScreensTest, FirstLaunchOnEachScreenSize)
{
    const QSize sizes[] = {{1366, 768}, {1280, 800}, {1024, 640}};
    for (const QSize& size : sizes)
        runOnScreen(tempPath(QStringLiteral("first-%1x%2").arg(size.width()).arg(size.height())), size.width(),
                    size.height());
}

TEST_F(WindowsOnSmallScreensTest, FramesStoredOnALargerScreenComeBackInside)
{
    // The window was left 1100x700 in the larger screen's bottom right corner. A screen much narrower than the
    // one the frame was stored on (by more than a quarter) gets the first launch's frame: the platform does not
    // restore it there.
    const struct {
        QSize larger, smaller;
        bool restored;
    } cases[] = {
        {{1366, 768}, {1280, 800}, true},
        {{1280, 800}, {1024, 640}, true},
        {{1920, 1080}, {1366, 768}, false},
        {{1366, 768}, {1024, 640}, false},
    };
    for (const auto& c : cases) {
        const QString folder = tempPath(QStringLiteral("from-%1x%2-to-%3x%4")
                                            .arg(c.larger.width())
                                            .arg(c.larger.height())
                                            .arg(c.smaller.width())
                                            .arg(c.smaller.height()));
        runOnScreen(folder, c.larger.width(), c.larger.height(), QStringLiteral("leave-in-corner"));
        runOnScreen(folder, c.smaller.width(), c.smaller.height(),
                    c.restored ? QStringLiteral("restored=1100x700") : QString());
    }
}

}  // namespace

TEST_F(WindowsOnSmallScreensTest, TheMainWindowComesBackWhereItWasLaunchAfterLaunch)
{
    // The first launch centres the window, shrunk to the screen's room, or the user moves it; each later one
    // restores the frame the last one stored, which must be that same frame.
    const struct {
        QSize screen;
        QString firstLaunch;
    } cases[] = {
        {{1280, 800}, QString()},
        {{1366, 768}, QString()},
        {{1280, 800}, QStringLiteral("move-to=25,8")},
        {{1366, 768}, QStringLiteral("move-to=100,0")},
    };
    for (const auto& c : cases) {
        const QString name = QStringLiteral("%1x%2 %3").arg(c.screen.width()).arg(c.screen.height()).arg(c.firstLaunch);
        SCOPED_TRACE(name.toStdString());
        const QString folder = tempPath(name.simplified().replace(QLatin1Char(' '), QLatin1Char('-')));
        std::vector<std::string> frames;
        for (int launch = 0; launch < 5; ++launch) {
            const QByteArray output = runOnScreen(folder, c.screen.width(), c.screen.height(),
                                                  launch == 0 ? c.firstLaunch : QString(), QStringLiteral("FrameAtLaunch"));
            const qsizetype at = output.indexOf("frame ");
            ASSERT_GE(at, 0) << output.toStdString();
            frames.push_back(output.mid(at, output.indexOf('\n', at) - at).toStdString());
        }
        std::string all;
        for (const std::string& frame : frames)
            all += frame + "\n";
        if (c.firstLaunch.startsWith(QLatin1String("move-to="))) {
            EXPECT_EQ(frames[0].rfind("frame " + c.firstLaunch.mid(8).toStdString() + " ", 0), 0u) << all;
        }
        for (size_t launch = 1; launch < frames.size(); ++launch)
            EXPECT_EQ(frames[launch], frames[0]) << "launch " << launch + 1 << " of\n" << all;
    }
}
