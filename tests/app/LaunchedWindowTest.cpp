// The main window as the launched application keeps it in front of the user: a settings save that failed
// before it opened, its coming back after "Ocultar Sondrel", and the questions asked over it while a later
// launch hands files over.

#include "app/AppDelegate.h"
#include "app/ContentColumnViewController.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/SingleInstance.h"
#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/Json.h"
#include "platform/Mpris.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/QtDialogs.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "shell/ContentPages.h"
#include "shell/ShellViews.h"
#include "views/library/TrackListModel.h"
#include "views/library/TrackTableView.h"
#include "views/miniplayer/MiniPlayerView.h"
#include "views/miniplayer/MiniPlayerWindowController.h"

#include "support/AudioFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/LaunchedAppTest.h"
#include "support/SettingsWriterHold.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

#include <QAction>
#include <QContextMenuEvent>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace sondrel;

namespace {

class LaunchedWindowTest : public test::LaunchedAppTest {};

// Settings are written by a thread of their own: what was changed just before quitting is on disk once the
// application has terminated.
TEST_F(LaunchedWindowTest, SettingsChangedJustBeforeQuittingAreOnDisk)
{
    launch();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.waitForWrites();
    // The disk is slow: each write of the file takes its writer a second.
    test::SettingsWriterHold slowDisk(1000);
    for (int i = 0; i < 20; ++i)
        defaults.set(QStringLiteral("userName"), QStringLiteral("Ana %1").arg(i));
    m_delegate->applicationWillTerminate();
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto values = UserDefaults::decodeFile(file.readAll());
    ASSERT_TRUE(values);
    EXPECT_EQ(values->value(QStringLiteral("userName")).toString().toStdString(), "Ana 19");
    ShellViews::shared() = ShellViews();
}

// A long list played from its row menu and the application quit at once, on a slow disk: the session on disk
// holds the whole queue, in the list's order, and the track it started.
TEST_F(LaunchedWindowTest, ALongListPlayedJustBeforeQuittingIsStoredWhole)
{
    constexpr int kTracks = 3000;
    ASSERT_TRUE(encodeTone(QDir(musicStorageFolder()).filePath(QStringLiteral("tema.wav")), 2.0));
    QList<Track> tracks;
    for (int i = 0; i < kTracks; ++i) {
        Track track;
        track.id = QUuid::createUuid();
        track.title = QStringLiteral("Tema %1").arg(i, 4, 10, QLatin1Char('0'));
        track.duration = 2.0;
        track.localPath = QStringLiteral("tema.wav");
        track.dateAdded = Date::now();
        tracks << track;
    }
    ASSERT_TRUE(writeFileAtomically(appSupportPath(LibraryManager::tracksFileName), *encodeTrackList(tracks)));
    launch();
    auto* table = mainWindow().content().songList().widget()->findChild<TrackTableView*>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(test::waitUntil([&] { return table->model() && table->model()->rowCount() == kTracks; }, 30000));
    UserDefaults& defaults = UserDefaults::standard();
    defaults.waitForWrites();

    test::SettingsWriterHold slowDisk(1000);
    const QModelIndex row = table->model()->index(7, 0);
    const QPoint at = table->visualRect(row).center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &request);
    ASSERT_TRUE(test::waitUntil([] { return test::popUpAction(QStringLiteral("Reproducir")) != nullptr; }, 5000));
    QAction* play = test::popUpAction(QStringLiteral("Reproducir"));
    QApplication::activePopupWidget()->close();
    play->trigger();
    m_delegate->applicationWillTerminate();

    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto values = UserDefaults::decodeFile(file.readAll());
    ASSERT_TRUE(values);
    const auto* model = static_cast<const TrackListModel*>(table->model());
    QStringList shown;
    for (const Track& track : model->tracks())
        shown << json::uuidString(track.id);
    ASSERT_EQ(shown.size(), kTracks);
    EXPECT_EQ(values->value(QStringLiteral("session.trackID")).toString(), shown[7]);
    EXPECT_EQ(values->value(QStringLiteral("session.index")).toLongLong(), 7);
    EXPECT_EQ(values->value(QStringLiteral("session.queueIDs")).toStringList(), shown);
    EXPECT_EQ(values->value(QStringLiteral("session.originalQueueIDs")).toStringList(), shown);
    ShellViews::shared() = ShellViews();
}

TEST_F(LaunchedWindowTest, ASettingsWriteRefusedAtLaunchIsShownInTheWindow)
{
    // The configuration folder is a file: nothing can be written under it, not even by root.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Sondrel");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults::reloadForTesting();

    launch();
    UserDefaults::standard().waitForWrites();
    MainWindowController& main = mainWindow();
    const QString told = QStringLiteral("No se pudo guardar Sondrel.json: ");
    EXPECT_TRUE(main.subtitle().startsWith(told)) << main.subtitle().toStdString();
    EXPECT_TRUE(main.window()->windowTitle().startsWith(told)) << main.window()->windowTitle().toStdString();

    // A change refused meanwhile is written at quit when there is room again.
    UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("Ana"));
    ASSERT_TRUE(QFile::remove(folder));
    m_delegate->applicationWillTerminate();
    UserDefaults::reloadForTesting();
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("userName")), QStringLiteral("Ana"));
}

TEST_F(LaunchedWindowTest, AFailedSettingsWriteIsToldWhereTheUserIsUntilAWriteSucceeds)
{
    launch();
    MainWindowController& main = mainWindow();
    UserDefaults& defaults = UserDefaults::standard();
    const QString told = QStringLiteral("No se pudo guardar Sondrel.json: ");
    const auto write = [&](const QString& value, bool fail) {
        std::optional<test::FileSizeLimit> full;
        if (fail)
            full.emplace(16);
        defaults.set(QStringLiteral("userBio"), value);
        defaults.waitForWrites();
    };
    const auto activate = [](QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        return test::waitUntil([window] { return QApplication::activeWindow() == window; });
    };

    // A change made in Preferencias is told there, not behind it.
    action({"Sondrel"}, "Preferencias…")->trigger();
    PreferencesWindow* preferences = PreferencesWindow::shared();
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(activate(preferences));
    write(QString(400, u'x'), true);
    EXPECT_TRUE(preferences->problem().startsWith(told)) << preferences->problem().toStdString();
    EXPECT_FALSE(main.subtitle().startsWith(told)) << main.subtitle().toStdString();
    // The next write that succeeds takes it away.
    write(QStringLiteral("corta"), false);
    EXPECT_TRUE(preferences->problem().isEmpty()) << preferences->problem().toStdString();

    // With the main window in front, its title tells it, until a write succeeds.
    preferences->close();
    ASSERT_TRUE(activate(main.window()));
    write(QString(400, u'y'), true);
    EXPECT_TRUE(main.subtitle().startsWith(told)) << main.subtitle().toStdString();
    EXPECT_TRUE(main.window()->windowTitle().startsWith(told));
    write(QStringLiteral("otra"), false);
    EXPECT_TRUE(main.subtitle().isEmpty()) << main.subtitle().toStdString();
    EXPECT_EQ(main.window()->windowTitle(), QStringLiteral("Sondrel"));
    ShellViews::shared() = ShellViews();
}

TEST_F(LaunchedWindowTest, ShowingTheWindowAfterHideRestoresItAndTheMiniPlayer)
{
    AppDelegate& app = launch();
    MainWindow* window = mainWindow().window();
    SingleInstance instance(QDBusConnection(QStringLiteral("no-bus")));
    app.acceptSecondLaunches(instance);
    MiniPlayerWindowController& mini = MiniPlayerWindowController::shared();
    const std::function<void()> shows[] = {
        [] { Q_EMIT Mpris::shared().raiseRequested(); },  // the desktop's "raise"
        [&] { instance.handleActivate({}); },              // a second launch
    };
    for (const auto& show : shows) {
        action({"Visualización"}, "Miniplayer")->trigger();
        ASSERT_TRUE(mini.isVisible());
        action({"Sondrel"}, "Ocultar Sondrel")->trigger();
        ASSERT_TRUE(window->isMinimized());
        ASSERT_FALSE(mini.isVisible());

        show();
        EXPECT_TRUE(test::waitUntil([&] { return !window->isMinimized(); }, 3000));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(mini.isVisible());
        mini.hide();
    }
}

TEST_F(LaunchedWindowTest, AnImportQuestionStaysAboveItsWindowWhenAnotherLaunchHandsFilesOver)
{
    AppDelegate& app = launch();
    MainWindow* window = mainWindow().window();
    QtDialogs dialogs;
    ScopedDialogs scope(dialogs);
    SingleInstance instance(QDBusConnection(QStringLiteral("no-bus")));
    app.acceptSecondLaunches(instance);
    QStringList files;
    for (const char* name : {"uno.wav", "dos.wav"}) {
        files << tempPath(QString::fromLatin1(name));
        ASSERT_TRUE(test::encodeTone(files.last(), 1.0));
    }

    const auto openQuestion = []() -> QMessageBox* {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box && box->isVisible() && box->text() == QStringLiteral("¿Qué calificación asignar?") ? box : nullptr;
    };
    struct Seen {
        QWidget* parent = nullptr;
        bool stillOpen = false;
        bool active = false;
        bool windowMinimized = true;
    };
    QList<Seen> seen;
    // Runs inside each question (a real message box runs the event loop): the second launch comes during
    // the first; each question is then cancelled.
    std::function<void()> watch = [&] {
        QMessageBox* box = openQuestion();
        if (!box) {
            QTimer::singleShot(20, window, watch);
            return;
        }
        Seen now;
        now.parent = box->parentWidget();
        if (seen.isEmpty()) {
            instance.handleActivate({files[1]});
            test::processEventsFor(300);
        }
        now.stillOpen = openQuestion() == box;
        now.active = QApplication::activeWindow() == box;
        now.windowMinimized = window->isMinimized();
        seen << now;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Cancelar"))
                button->click();
        if (seen.size() < 2)
            QTimer::singleShot(20, window, watch);
    };
    window->showMinimized();
    QTimer::singleShot(0, window, watch);
    instance.handleActivate({files[0]});
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }, 20000));
    for (const Seen& question : seen) {
        EXPECT_EQ(question.parent, window);  // stacked over the main window, not over the application alone
        EXPECT_FALSE(question.windowMinimized);
    }
    // The hand-over's showing of the window left the open question in front.
    EXPECT_TRUE(seen[0].stillOpen);
    EXPECT_TRUE(seen[0].active);
    EXPECT_TRUE(LibraryManager::shared().tracks().isEmpty());
}

TEST_F(LaunchedWindowTest, TheSongCountAndDurationAreShownWholeAtTheUsualWindowSizes)
{
    launch();
    MainWindow* window = mainWindow().window();
    auto* summary = window->findChild<QLabel*>(QStringLiteral("summary"));
    ASSERT_TRUE(summary);
    summary->setText(QStringLiteral("20000 canciones · 22 h 20 min"));
    for (const QSize size : {QSize(1240, 780), QSize(1600, 1000), QSize(1920, 1050)}) {
        window->resize(size);
        test::processEventsFor(50);
        ASSERT_TRUE(summary->isVisible());
        EXPECT_GE(summary->contentsRect().width(), summary->fontMetrics().horizontalAdvance(summary->text()))
            << size.width();
    }
}

}  // namespace
