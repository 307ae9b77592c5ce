/*
 * Launches the application against its real library, settings, player and sync services and checks
 * what the user would see or find stored afterwards. The fixture swaps in a silent audio sink and
 * a controllable system appearance, and the delegate is built only when a test first asks for it,
 * so settings and library data can be prepared beforehand. A relaunch is played out inside one
 * process by dropping the delegate, resetting the services and reloading the settings, in that
 * order. Questions and alerts are answered by scripted dialogs, and later launches arrive over a
 * private D-Bus session bus. Much of the work finishes in the event loop, so tests wait for a
 * condition, or let events run before asserting that nothing happened.
 */
#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "app/SingleInstance.h"
#include "library/LibraryManager.h"
#include "playback/HeadphoneWatcher.h"
#include "playback/NowPlayingCache.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerProgress.h"
#include "playback/SleepTimer.h"
#include "platform/AppPaths.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Mpris.h"
#include "platform/NotificationCenter.h"
#include "platform/QueuePlayer.h"
#include "platform/SystemAppearance.h"
#include "platform/UserDefaults.h"
#include "prefs/AboutViewController.h"
#include "settings/ThemeManager.h"
#include "sync/CloudSyncManager.h"
#include "views/miniplayer/MiniPlayerView.h"
#include "views/miniplayer/MiniPlayerWindowController.h"

#include "support/ApplicationServices.h"
#include "support/AudioFixtures.h"
#include "support/PrivateSessionBus.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gst/gst.h>

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QRegularExpression>
#include <QTimer>

using namespace sondrel;

namespace {

// The application's launch against the real stores, with their files in a temporary folder.
class AppDelegateTest : public test::IsolatedTest {
protected:
    // The sink and the appearance source must be in place before a test builds a player or a
    // delegate.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // With sync=true the fake sink waits on the pipeline clock, so tracks advance at real
        // speed without an audio device. TRUE asks GStreamer to expose the bin's unlinked pads,
        // which lets the bin be linked like an ordinary sink.
        QueuePlayer::setSinkFactory([]() { return gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr); });
        test::resetApplicationServices();
        // The source reads m_scheme at the time of the call, so a test changes the appearance by
        // assigning m_scheme and then calling refresh(). It captures the fixture, so TearDown has
        // to replace it before the fixture goes away.
        SystemAppearance::setSourceForTesting([this] { return m_scheme; });
        SystemAppearance::shared().refresh();
    }
    void TearDown() override
    {
        // The delegate goes first, while the services it was launched with still exist. The test
        // hooks are removed after the services are reset.
        m_delegate.reset();
        test::resetApplicationServices();
        SystemAppearance::setSourceForTesting({});
        QueuePlayer::setSinkFactory({});
        IsolatedTest::TearDown();
    }

    // Builds the delegate on first use, so whatever a test stores before its first call is already
    // there for the constructor. After m_delegate.reset() the next call builds a fresh one, which
    // is how a relaunch begins.
    AppDelegate& delegate()
    {
        if (!m_delegate)
            m_delegate = std::make_unique<AppDelegate>();
        return *m_delegate;
    }

    // A later launch's hand-over as it comes over the bus; the caller waits at most 2 s for the answer.
    static test::PrivateSessionBus::Result activate(test::PrivateSessionBus& bus, const QStringList& paths)
    {
        // With --print-reply the command blocks for the answer and exits with an error when none
        // comes within 2000 ms, so an exit code of 0 proves that the running application replied.
        // dbus-send splits the array at commas, so paths "a" and "b" travel as array:string:a,b
        // and no path may contain a comma itself.
        return bus.run(QStringLiteral("dbus-send"),
                       {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=2000"),
                        QStringLiteral("--dest=io.sondrel.Sondrel"), QStringLiteral("/io/sondrel/Sondrel"),
                        QStringLiteral("io.sondrel.Sondrel.Activate"), QStringLiteral("array:string:") + paths.join(',')},
                       10000);
    }

    // A new value has no effect until SystemAppearance::refresh() is called.
    std::optional<ColorScheme> m_scheme = ColorScheme::light;
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(AppDelegateTest, ConstructionMakesOnlyTheSettingsStore)
{
    // Nothing but the constructor has run here, so these checks separate what construction does
    // from what applicationDidFinishLaunching() does.
    AppDelegate& app = delegate();
    EXPECT_EQ(ThemeManager::shared(), &app.theme());
    EXPECT_EQ(app.mainWindowController(), nullptr);
    EXPECT_FALSE(HeadphoneWatcher::shared().isStarted());
    // Asked through exists(), not shared(), so that the check does not itself request the player.
    EXPECT_FALSE(PlayerManager::exists());
}

TEST_F(AppDelegateTest, LaunchRestoresTheSessionPausedAfterTheWindowIsBuilt)
{
    const Track track = test::writeLibraryWithSession();
    AppDelegate& app = delegate();
    bool windowExistedAtRestore = false;
    // Connected before the launch because the restore happens during it. The handler records
    // whether the window controller exists at the moment the track changes; if the signal never
    // came, the flag would stay false and the test would fail.
    QObject::connect(&PlayerManager::shared(), &PlayerManager::currentTrackChanged, &app,
                     [&] { windowExistedAtRestore = app.mainWindowController() != nullptr; });

    app.applicationDidFinishLaunching();

    ASSERT_NE(app.mainWindowController(), nullptr);
    EXPECT_TRUE(app.mainWindowController()->window()->isVisible());
    EXPECT_TRUE(HeadphoneWatcher::shared().isStarted());
    ASSERT_TRUE(PlayerManager::shared().currentTrack());
    EXPECT_EQ(PlayerManager::shared().currentTrack()->id, track.id);
    EXPECT_FALSE(PlayerManager::shared().isPlaying());
    EXPECT_TRUE(windowExistedAtRestore);
    EXPECT_EQ(LibraryManager::shared().tracks().size(), 1);
}

TEST_F(AppDelegateTest, LaunchesWithACrossfadeSessionSavedAtTheEndCountNoPlayAndStayPaused)
{
    // The session stands at 2.97 s of a 3 s track, 0.03 s before the end, where a crossfade would
    // already be due if the track were playing.
    const Track track = test::writeLibraryWithSession(3.0, 2.97);
    UserDefaults::standard().set(QStringLiteral("transitionMode"), QStringLiteral("crossfade"));
    // Each round below reloads the settings, so the transition mode has to be written out first.
    UserDefaults::standard().synchronize();
    // Three rounds show that nothing builds up: a play counted by one launch would be saved and
    // found by the next.
    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE(launch);
        // These three steps stand for the end of the process. The delegate goes before its
        // services, and the settings are reloaded last so that the new delegate starts from what
        // was stored.
        m_delegate.reset();
        test::resetApplicationServices();
        UserDefaults::reloadForTesting();
        delegate().applicationDidFinishLaunching();
        ASSERT_TRUE(PlayerManager::shared().player());
        // The restored player prerolls and lands on the stored time; its ticks have come by then.
        ASSERT_TRUE(test::waitUntil([] {
            // A vanished player ends the wait early, leaving the assertions below to judge the
            // state. The tolerance accepts times between 2.92 and 3.02 s.
            auto* player = PlayerManager::shared().player();
            return !player || std::abs(player->currentTime() - 2.97) < 0.05;
        }));
        // Only 0.03 s of the track remain, so a player that was wrongly running would pass the end
        // well within these 800 ms and show up as a play, a track change or a playing state.
        test::processEventsFor(800);
        ASSERT_TRUE(PlayerManager::shared().currentTrack());
        EXPECT_EQ(PlayerManager::shared().currentTrack()->id, track.id);
        EXPECT_FALSE(PlayerManager::shared().isPlaying());
        ASSERT_TRUE(Mpris::shared().state());
        EXPECT_FALSE(Mpris::shared().state()->playing);
        ASSERT_EQ(LibraryManager::shared().tracks().size(), 1);
        EXPECT_EQ(LibraryManager::shared().tracks()[0].playCount, 0);
        EXPECT_TRUE(LibraryManager::shared().tracks()[0].playHistory.isEmpty());
        // The next round reads the library again, so this round's saves must have finished first.
        LibraryManager::waitForPendingSaves();
    }
}

TEST_F(AppDelegateTest, RecordsLeftOutByTheLoadAreToldInAnAlertOverTheWindow)
{
    const Track track = test::writeLibraryWithSession();
    QFile file(appSupportPath(LibraryManager::tracksFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Inserts two records before the closing bracket, turning [A] into [A,{…},{…}]. The leading
    // comma relies on a record already being there. The first has a number for its title and the
    // second an id that is no UUID, hence the count of 2 in the message.
    bytes.insert(bytes.lastIndexOf(']'), QByteArrayLiteral(",{\"title\":42},{\"id\":\"not a uuid\"}"));
    ASSERT_TRUE(writeFileAtomically(file.fileName(), bytes));

    // The scripted dialogs take over before the launch, because the alert comes from the launch
    // itself.
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    AppDelegate& app = delegate();
    app.applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.alerts.isEmpty(); }));
    EXPECT_TRUE(dialogs.alerts.first().message.startsWith(QStringLiteral("No se pudieron leer 2 canciones de la biblioteca.")))
        << dialogs.alerts.first().message.toStdString();
    EXPECT_EQ(LibraryManager::shared().tracks().size(), 1);
    EXPECT_EQ(LibraryManager::shared().tracks().first().id, track.id);
    // Gives a second alert the time to appear before the count is checked.
    test::processEventsFor(50);
    EXPECT_EQ(dialogs.alerts.size(), 1);
}

TEST_F(AppDelegateTest, UnreadableSettingsAndLibraryFilesAreToldInTheSameAlert)
{
    test::writeLibraryWithSession();
    const QString tracksPath = appSupportPath(LibraryManager::tracksFileName);
    // A folder takes the place of the tracks file. mkpath creates both tracks.json and a subfolder
    // inside it, so the path exists but cannot be read as a file.
    ASSERT_TRUE(QFile::remove(tracksPath));
    ASSERT_TRUE(QDir().mkpath(tracksPath + QStringLiteral("/dentro")));
    UserDefaults::standard().waitForWrites();  // the launch data's settings are on disk before they are spoilt
    // The JSON breaks off after a key, so it cannot be parsed. The reload that follows makes the
    // settings store meet the damaged content before the delegate is built.
    ASSERT_TRUE(writeFileAtomically(UserDefaults::standard().filePath(), "{\"userName\":"));
    UserDefaults::reloadForTesting();

    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    delegate().applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs.alerts.isEmpty(); }));
    const QString message = dialogs.alerts.first().message;
    // The settings problem comes first and the library problem follows after a blank line in the
    // same message. Both checks stop at "unreadable-", leaving the rest of the saved copy's name
    // open.
    EXPECT_TRUE(message.startsWith(QStringLiteral("No se pudo leer Sondrel.json: su contenido no se pudo interpretar. Se usan "
                                                  "los ajustes predeterminados. El archivo original se guardó como "
                                                  "Sondrel.json.unreadable-")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\n\nNo se pudo leer tracks.json: en su lugar hay una carpeta. El archivo "
                                                "original se guardó como tracks.json.unreadable-")))
        << message.toStdString();
    test::processEventsFor(50);
    EXPECT_EQ(dialogs.alerts.size(), 1);
}

TEST_F(AppDelegateTest, AnIntactLibraryShowsNoAlert)
{
    test::writeLibraryWithSession();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    delegate().applicationDidFinishLaunching();
    // The alert in the tests above is awaited after the launch returns, so the event loop has to
    // run before an empty list means anything.
    test::processEventsFor(100);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(AppDelegateTest, LaunchFollowsTheSystemAppearanceWithAdaptiveThemes)
{
    UserDefaults::standard().set(QStringLiteral("useAdaptiveTheme"), true);
    // The refresh comes before the delegate is built, so the launch already finds the dark scheme
    // and picks the dark adaptive theme.
    m_scheme = ColorScheme::dark;
    SystemAppearance::shared().refresh();
    AppDelegate& app = delegate();
    app.applicationDidFinishLaunching();
    EXPECT_EQ(app.theme().selectedThemeID(), QStringLiteral("carbon"));
    EXPECT_EQ(app.theme().currentColorScheme(), ColorScheme::dark);

    // A change while running has to switch the theme at once, with no event processing in between.
    m_scheme = ColorScheme::light;
    SystemAppearance::shared().refresh();
    EXPECT_EQ(app.theme().selectedThemeID(), QStringLiteral("everforest_light"));
}

TEST_F(AppDelegateTest, SettingsChangesReachTheViewsAsOneNotificationPair)
{
    AppDelegate& app = delegate();
    QStringList posted;
    QObject context;
    // The name is captured by value because the loop variable is gone by the time a notification
    // arrives.
    for (const QString& name : {Notifications::themeDidChange, Notifications::titleCaseStyleChanged})
        NotificationCenter::shared().observe(name, &context, [&posted, name](const QVariant&) { posted << name; });
    app.theme().setAlternatingRows(false);  // before the launch: nobody listens yet
    test::processEventsFor(100);
    EXPECT_TRUE(posted.isEmpty());

    app.applicationDidFinishLaunching();
    // Drops whatever the launch itself posted, so that only the two changes below are counted.
    posted.clear();
    app.theme().setAlternatingRows(true);
    app.theme().setHidePlayCount(true);
    // Two settings change in the same turn and must be merged into one pair of notifications. The
    // wait ends at two entries; the extra 100 ms would let a second pair arrive and break the
    // exact comparison.
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() >= 2; }));
    test::processEventsFor(100);
    EXPECT_EQ(posted, (QStringList{Notifications::themeDidChange, Notifications::titleCaseStyleChanged}));
}

TEST_F(AppDelegateTest, SyncRequestsRunPassesOnlyWhenSyncIsOn)
{
    AppDelegate& app = delegate();
    app.applicationDidFinishLaunching();
    app.applicationDidBecomeActive();
    // The launch and the activation each count as a request even while sync is off. What the
    // switch holds back is the pass, so passCount() stays at 0.
    EXPECT_EQ(app.syncRequestCount(), 2);
    test::processEventsFor(100);
    EXPECT_EQ(CloudSyncManager::shared().passCount(), 0);

    CloudSyncManager::shared().setIsEnabled(true);
    app.applicationDidBecomeActive();
    // A late activation of the window on a loaded machine may ask for a second pass in the same turn.
    EXPECT_TRUE(test::waitUntil([] { return CloudSyncManager::shared().passCount() >= 1; }));
}

TEST_F(AppDelegateTest, AFailedRegistrationForTheOtherDevicesChangesIsToldOnTheConsoleOnce)
{
    // No server configured: the real database cannot start listening.
    const QByteArray serviceFile = qgetenv("PGSERVICEFILE"), sysconf = qgetenv("PGSYSCONFDIR");
    // libpq looks up service definitions through these two variables. Pointing both at paths in
    // the temporary folder keeps the machine's own definitions out of the test.
    qputenv("PGSERVICEFILE", tempPath("none.conf").toUtf8());
    qputenv("PGSYSCONFDIR", tempPath("none").toUtf8());
    UserDefaults::standard().set(CloudSyncManager::enabledKey, true);
    // Reset after the environment and the enabled flag are set, so that the launch starts with a
    // manager that has seen neither in their earlier state.
    CloudSyncManager::resetForTesting();
    QStringList console;
    Log::setSinkForTesting([&console](const QString& line) { console << line; });
    const auto told = [&console] {
        return console.filter(QStringLiteral("⚠️ Notificaciones remotas (la nube): ")).size();
    };

    delegate().applicationDidFinishLaunching();
    EXPECT_TRUE(test::waitUntil([&] { return told() == 1; }));
    EXPECT_EQ(console.filter(QStringLiteral("Notificaciones remotas")).first(),
              QStringLiteral("⚠️ Notificaciones remotas (la nube): No hay un servidor de sincronización configurado "
                             "(servicio «sondrel»)."));
    // The listener retries after a second; a retry that fails again is not told again.
    test::processEventsFor(1800);
    // The 1800 ms leave room for the retry that comes after one second; a repeated message would
    // make this 2.
    EXPECT_EQ(told(), 1);

    // The sink writes into a local list, so it has to be removed before the test returns.
    Log::setSinkForTesting({});
    CloudSyncManager::resetForTesting();
    // qgetenv gives a null array for a variable that was not set, so a variable that was absent is
    // removed again instead of being left behind as an empty one.
    for (const auto& [name, value] : {std::pair{"PGSERVICEFILE", serviceFile}, std::pair{"PGSYSCONFDIR", sysconf}})
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
}

// About shows the version the build was made with, once the application is configured as at start.
TEST_F(AppDelegateTest, TheApplicationCarriesTheBuildsVersion)
{
    QFile project(QStringLiteral(SONDREL_SOURCE_DIR "/CMakeLists.txt"));
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    // Captures the digits and dots after VERSION, so "project(Sondrel VERSION 1.2.3" would give
    // 1.2.3. Comparing with the build script means that a version bump needs no change here.
    const auto declared = QRegularExpression(QStringLiteral(R"(project\(Sondrel VERSION ([0-9.]+))"))
                              .match(QString::fromUtf8(project.readAll()));
    ASSERT_TRUE(declared.hasMatch());
    AppDelegate::configureApplication();
    EXPECT_EQ(QCoreApplication::applicationVersion(), declared.captured(1));
    EXPECT_EQ(AboutViewController::versionLine(), "Versión " + declared.captured(1));
}

TEST_F(AppDelegateTest, ClosingTheWindowKeepsRunningAndShowingBringsItBack)
{
    AppDelegate::configureApplication();
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(NowPlayingCache::applicationIcon().isNull());
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    AppDelegate& app = delegate();
    app.applicationDidFinishLaunching();
    MainWindow* window = app.mainWindowController()->window();
    // With quitOnLastWindowClosed off, closing only hides the window. The object must survive,
    // which the pointer comparison at the end confirms.
    window->close();
    EXPECT_FALSE(window->isVisible());
    // A later launch in the session asks to show it.
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    // The instance must own its name on the private bus before the delegate starts accepting
    // launches, since activate() addresses that name.
    SingleInstance instance(bus.connect(QStringLiteral("app")));
    ASSERT_TRUE(instance.becomePrimary());
    app.acceptSecondLaunches(instance);
    EXPECT_EQ(activate(bus, {}).exitCode, 0);
    // The reply may reach the caller before the window is shown, so this waits. The Mpris signal
    // below is handled directly, so its effect is checked at once.
    EXPECT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    window->close();
    Q_EMIT Mpris::shared().raiseRequested();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app.mainWindowController()->window(), window);
}

TEST_F(AppDelegateTest, ALaunchDuringTheImportQuestionIsAnsweredAtOnceAndWaitsItsTurn)
{
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    AppDelegate& app = delegate();
    app.applicationDidFinishLaunching();
    SingleInstance instance(bus.connect(QStringLiteral("app")));
    ASSERT_TRUE(instance.becomePrimary());
    app.acceptSecondLaunches(instance);
    MainWindow* window = app.mainWindowController()->window();
    // Starts from a hidden window, so that the handler below can tell whether it was shown again
    // before the question.
    window->close();
    QStringList files;
    for (const char* name : {"uno.wav", "dos.wav"}) {
        files << tempPath(QString::fromLatin1(name));
        ASSERT_TRUE(test::encodeTone(files.last(), 1.0));
    }

    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    // The answers for both import questions are queued ahead of both completion answers, while
    // OpenedFilesAreImported, with a single import, queues 0 and then 1.
    dialogs.alertAnswers << 0 << 0 << 1 << 1;  // both questions: "Importar" with three stars; no completion
    const QString question = QStringLiteral("¿Qué calificación asignar?");
    QList<bool> windowShownAtQuestion;
    int open = 0, mostOpen = 0;
    std::optional<test::PrivateSessionBus::Result> second;
    dialogs.whileAlertOpen = [&](const AlertRequest& request) {
        if (request.message != question)
            return;
        windowShownAtQuestion << window->isVisible();
        // Counts the questions open at the same time. One after the other gives 1, 0, 1, 0 and a
        // maximum of 1; a second question opened on top of the first would raise it to 2.
        mostOpen = std::max(mostOpen, ++open);
        // The first question is open (a modal dialog runs the event loop) when the next launch comes.
        if (windowShownAtQuestion.size() == 1)
            second = activate(bus, {files[1]});
        --open;
    };
    EXPECT_EQ(activate(bus, {files[0]}).exitCode, 0);
    ASSERT_TRUE(test::waitUntil([] { return LibraryManager::shared().tracks().size() == 2; }, 30000));
    ASSERT_TRUE(second);
    // This call was made while the first question was still open, so success shows that the launch
    // was answered without waiting for the user.
    EXPECT_EQ(second->exitCode, 0) << second->errors.toStdString();
    EXPECT_EQ(windowShownAtQuestion, (QList<bool>{true, true}));  // the window first, then the question
    EXPECT_EQ(mostOpen, 1);  // the second question after the first, not over it
    for (const Track& track : LibraryManager::shared().tracks())
        EXPECT_EQ(track.rating, 3);
}

TEST_F(AppDelegateTest, QuittingLeavesTheMiniPlayerOpenStateAsTheUserLeftIt)
{
    UserDefaults::standard().set(MiniPlayerWindowController::openKey, true);
    AppDelegate& app = delegate();
    app.applicationDidFinishLaunching();
    ASSERT_TRUE(MiniPlayerWindowController::shared().isVisible());
    int writes = 0;
    QObject context;
    // Counts writes to the open-state key from here on. Checking the stored value alone would miss
    // a false that was written and then put back.
    QObject::connect(&UserDefaults::standard(), &UserDefaults::changed, &context, [&](const QString& key) {
        if (key == MiniPlayerWindowController::openKey)
            ++writes;
    });

    // "Salir", sent from the running event loop as the menu sends it.
    QTimer::singleShot(0, &app, [&app] { app.commands().perform(QStringLiteral("terminate")); });
    // A guard against hanging: if quitting does not end the loop, it ends after 20 s with code 2
    // and the check for 0 fails. The timer is tied to the delegate, so the reset further down
    // cancels it.
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(MiniPlayerWindowController::shared().isVisible());  // quitting closed it
    EXPECT_EQ(writes, 0);

    // So the next launch brings it back; a close by the user is still remembered.
    m_delegate.reset();
    test::resetApplicationServices();
    UserDefaults::reloadForTesting();
    delegate().applicationDidFinishLaunching();
    ASSERT_TRUE(MiniPlayerWindowController::shared().isVisible());
    // Closing the window directly is the user's way, and unlike quitting it must store false. The
    // comparison with a filled optional also tells a stored false from a missing value.
    MiniPlayerWindowController::shared().window()->close();
    EXPECT_EQ(UserDefaults::standard().boolValue(MiniPlayerWindowController::openKey), std::optional<bool>(false));
}

TEST_F(AppDelegateTest, OpenedFilesAreImported)
{
    AppDelegate& app = delegate();
    app.applicationDidFinishLaunching();
    test::ScriptedDialogs dialogs;
    ScopedDialogs scope(dialogs);
    // An empty list must neither import anything nor raise the rating question.
    app.openFiles({});
    test::processEventsFor(50);
    EXPECT_TRUE(LibraryManager::shared().tracks().isEmpty());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    const QString folder = tempPath(QStringLiteral("Nuevos"));
    QDir().mkpath(folder);
    ASSERT_TRUE(test::encodeTone(QDir(folder).filePath(QStringLiteral("uno.wav")), 1.0));
    dialogs.alertAnswers << 0 << 1;  // "Importar" with three stars, then no completion from the web
    // The folder is passed instead of the track inside it, so the import has to look into folders
    // by itself.
    app.openFiles({folder});
    EXPECT_TRUE(test::waitUntil([] { return LibraryManager::shared().tracks().size() == 1; }, 30000));
    EXPECT_EQ(LibraryManager::shared().tracks()[0].rating, 3);
    EXPECT_EQ(dialogs.alerts[0].message, QStringLiteral("¿Qué calificación asignar?"));
}

TEST_F(AppDelegateTest, NowPlayingArtworkFallsBackToTheApplicationIcon)
{
    // Clears the window icon, which configureApplication() sets in other tests of this process, so
    // the artwork has to come out without it.
    QGuiApplication::setWindowIcon(QIcon());
    Track track;
    track.id = QUuid::createUuid();
    bool made = false;
    // The first call has nothing ready: it returns an empty URL and reports through the callback
    // once the picture exists. Only then does a second call return a URL.
    EXPECT_TRUE(NowPlayingCache::shared().artworkURL(track, [&made] { made = true; }).isEmpty());  // being made
    ASSERT_TRUE(test::waitUntil([&made] { return made; }));
    EXPECT_FALSE(NowPlayingCache::shared().artworkURL(track).isEmpty());
    const QImage image = NowPlayingCache::shared().image();
    ASSERT_EQ(image.size(), QSize(600, 600));
    // The drawing's disc and label at the middle, its rounded corner transparent.
    EXPECT_GT(qAlpha(image.pixel(300, 340)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    NowPlayingCache::shared().clear();
}

}  // namespace
