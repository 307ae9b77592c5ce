/*
 * Checks what the desktop is told about the player: title, position, play state and artwork file.
 * Most tests start tracks through the engine and read the published state in process through
 * Mpris::shared(). The last two put the player on a private session bus and watch it from outside,
 * with playerctl or a second bus connection. Artwork is made in the background, so its file is
 * looked up through artFile(), which waits for it. The published state, the artwork cache and the
 * window icon are shared by the whole process, so the order of resets at the start and end of a
 * test matters.
 */
#include "library/LibraryManager.h"
#include "playback/EngineFixture.h"
#include "playback/PlayerStateProxy.h"
#include "settings/ThemeManager.h"
#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

using namespace sondrel;

// Counts the signals of the player's service as a client on the bus sees them.
class BusSignalCounter : public QObject {
    Q_OBJECT
public:
    // Names in order of arrival, repeated when a signal comes twice, so comparing the whole list
    // checks both which signals came and how many.
    QStringList members;
Q_SIGNALS:
    // Passes the whole message on, for tests that need its arguments and not just its name.
    void recorded(const QDBusMessage& message);
public Q_SLOTS:
    // Taking the raw QDBusMessage lets one slot receive signals with different argument lists. The
    // SLOT() strings in the tests name this signature, so a change here must be made there too; a
    // mismatch only shows at run time.
    void record(const QDBusMessage& message)
    {
        // Stored before the signal goes out, so a receiver already finds this message in the list.
        members << message.member();
        Q_EMIT recorded(message);
    }
};

namespace {

// A square of one colour, so a single pixel tells whose artwork a file holds. PNG loses nothing,
// which allows exact colour comparisons.
QByteArray pngBytes(Qt::GlobalColor color, int side = 64)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The published artwork's file, once the one being made is there.
QString artFile()
{
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a string. After a timeout the test goes on with whatever is published.
    EXPECT_TRUE(test::waitUntil([] { return !NowPlayingCache::shared().isMaking(); }));
    // With nothing published, or no artwork in it, the result is an empty path.
    return QUrl(Mpris::shared().state() ? Mpris::shared().state()->artUrl : QString()).toLocalFile();
}

class NowPlayingTest : public test::EngineTest {
protected:
    // The window icon belongs to the application: left in place, it would become the artwork of
    // later tests' tracks without a cover, and PlayerctlDrivesThePlayer counts on there being
    // none.
    void TearDown() override
    {
        ThemeManager::resetForTesting();
        QGuiApplication::setWindowIcon(QIcon());
        EngineTest::TearDown();
    }
    // Falls back to an empty state, so a check made while nothing is published fails on its value
    // instead of dereferencing an empty result.
    static const MprisState& published()
    {
        // Static because the function returns a reference, which must outlive the call.
        static const MprisState none;
        return Mpris::shared().state() ? *Mpris::shared().state() : none;
    }
};

}  // namespace

TEST_F(NowPlayingTest, PublishesTheTrackWithTheTitleStyleAndClearsWhenNothingIsLoaded)
{
    auto* settings = new ThemeManager();
    // Set before playback starts, so the first published title is already styled. The accented
    // letter shows that upper casing goes beyond ASCII.
    settings->setTitleCaseStyle(TitleCaseStyle::allUpper);
    Track track = addTrack(QStringLiteral("canción de cuna"));
    engine().playFromList(track, {track}, 0, std::nullopt);
    ASSERT_TRUE(Mpris::shared().state());
    EXPECT_EQ(published().title, QStringLiteral("CANCIÓN DE CUNA"));
    EXPECT_EQ(engine().currentTrack()->title, QStringLiteral("canción de cuna"));  // the library keeps its title
    EXPECT_EQ(published().artist, track.artist);
    EXPECT_EQ(published().album, track.album);
    EXPECT_DOUBLE_EQ(published().duration, 2.0);
    EXPECT_TRUE(published().playing);

    engine().pause();
    EXPECT_FALSE(published().playing);
    PlayerProgress::shared().setCurrentTime(1.25);
    engine().updateNowPlayingInfo();
    EXPECT_DOUBLE_EQ(published().position, 1.25);  // the progress value, not a fresh reading

    // A style whose result is empty shows the stored title.
    settings->setTitleCaseStyle(TitleCaseStyle::titleCase);
    Track blank = track;
    blank.title = QStringLiteral("   ");
    engine().updateTrack(blank);
    engine().updateNowPlayingInfo();
    EXPECT_EQ(published().title, QStringLiteral("   "));

    engine().stop();
    EXPECT_FALSE(Mpris::shared().state());
}

TEST_F(NowPlayingTest, ArtworkIsBuiltOncePerTrackAndArtwork)
{
    Track track = addTrack(QStringLiteral("Con tapa"));
    track.artworkData = pngBytes(Qt::red);
    Track other = addTrack(QStringLiteral("Otra"));
    other.artworkData = pngBytes(Qt::green);
    engine().playFromList(track, {track, other}, 0, std::nullopt);
    auto& cache = NowPlayingCache::shared();
    // Read before artFile() waits for the file: the comparisons below rely on the count going up
    // when a build starts, not when it ends.
    const int builds = cache.buildCount();
    const QString first = artFile();
    ASSERT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(QImage(first).pixel(0, 0), QColor(Qt::red).rgb());

    engine().updateNowPlayingInfo();
    engine().updateNowPlayingInfo();
    // The title changes while the artwork bytes stay the same, so the existing file must be kept.
    Track retitled = track;
    retitled.title = QStringLiteral("Nuevo");
    engine().updateTrack(retitled);
    engine().updateNowPlayingInfo();
    EXPECT_EQ(cache.buildCount(), builds);
    EXPECT_EQ(artFile(), first);

    // Copied from the retitled track, so the artwork is the only difference and accounts for the
    // one extra build.
    Track recovered = retitled;
    recovered.artworkData = pngBytes(Qt::blue);
    engine().updateTrack(recovered);
    engine().updateNowPlayingInfo();
    EXPECT_EQ(cache.buildCount(), builds + 1);
    // Checked before artFile() waits for the blue file, so the old one must be gone as soon as the
    // update returns.
    EXPECT_FALSE(QFileInfo::exists(first));  // the old file goes with the change
    EXPECT_EQ(QImage(artFile()).pixel(0, 0), QColor(Qt::blue).rgb());

    // Nothing loaded: the information and the cache are cleared, and the file removed.
    const QString last = artFile();
    // The path has to be taken before this call: afterwards nothing is published and artFile()
    // would return an empty path.
    engine().stop();
    engine().updateNowPlayingInfo();
    EXPECT_FALSE(cache.artKey());
    EXPECT_FALSE(QFileInfo::exists(last));
}

TEST_F(NowPlayingTest, ArtworkIsMadeAsideAndOnlyTheLatestTracksIsPublished)
{
    Track first = addTrack(QStringLiteral("Primera"));
    // Twice the published side of 600, so the size check below also proves the scaling, and enough
    // work for the making to be still under way when it is checked.
    first.artworkData = pngBytes(Qt::red, 1200);
    Track second = addTrack(QStringLiteral("Segunda"));
    second.artworkData = pngBytes(Qt::green, 1200);
    // The window's thread neither decodes nor encodes: both tracks start before any file is made.
    engine().playFromList(first, {first, second}, 0, std::nullopt);
    EXPECT_TRUE(NowPlayingCache::shared().isMaking());
    engine().playFromList(second, {first, second}, 1, std::nullopt);
    ASSERT_TRUE(Mpris::shared().state());
    // The second track is published at once without artwork; its title does not wait for the
    // picture.
    EXPECT_TRUE(Mpris::shared().state()->artUrl.isEmpty());

    // Published again once made, with the second track's artwork only; the first one's file is never stored.
    const QString file = artFile();
    ASSERT_TRUE(QFileInfo::exists(file));
    const QImage shown(file);
    EXPECT_EQ(shown.size(), QSize(600, 600));
    EXPECT_EQ(shown.pixel(0, 0), QColor(Qt::green).rgb());
    // A leftover red file from the first track would make this 2.
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files).size(), 1);
}

TEST_F(NowPlayingTest, TracksWithoutUsableArtworkShowTheApplicationIcon)
{
    QPixmap icon(1024, 1024);
    icon.fill(Qt::magenta);
    QGuiApplication::setWindowIcon(QIcon(icon));
    Track none = addTrack(QStringLiteral("Sin tapa"));
    Track broken = addTrack(QStringLiteral("Tapa rota"));
    // Bytes that are present but do not decode must end up at the icon, just like no bytes at all.
    broken.artworkData = QByteArray("esto no es una imagen");
    for (const Track& track : {none, broken}) {
        SCOPED_TRACE(track.title.toStdString());
        engine().playFromList(track, {track}, 0, std::nullopt);
        const QImage shown(artFile());
        EXPECT_EQ(shown.size(), QSize(600, 600));
        EXPECT_EQ(shown.pixel(10, 10), QColor(Qt::magenta).rgb());
    }
    // Zero is kept for "no artwork". The two red images are encoded separately, so equal
    // signatures show that the contents count and not the buffer.
    EXPECT_EQ(NowPlayingCache::artworkSignature({}), 0);
    EXPECT_NE(NowPlayingCache::artworkSignature(QByteArray("x")), 0);
    EXPECT_EQ(NowPlayingCache::artworkSignature(pngBytes(Qt::red)), NowPlayingCache::artworkSignature(pngBytes(Qt::red)));
}

TEST_F(NowPlayingTest, PositionCommandWhileIdleSetsTheProgressOnly)
{
    // With no track there is no duration to limit the value, so 42 is stored as it is, and no
    // player is made for it.
    engine().changePlaybackPosition(42);
    EXPECT_DOUBLE_EQ(PlayerProgress::shared().currentTime(), 42);
    EXPECT_FALSE(Mpris::shared().state());
    EXPECT_FALSE(engine().player());
}

// The player on a private session bus, driven by playerctl like a desktop's media keys.
TEST_F(NowPlayingTest, PlayerctlDrivesThePlayer)
{
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    // The published side moves to the private bus first and the engine is made anew after it, so
    // the new engine starts out with the registered one.
    Mpris::resetForTesting(bus.connect(QStringLiteral("sondrel")));
    resetEngine();
    ASSERT_TRUE(Mpris::shared().isRegistered());
    auto* settings = new ThemeManager();
    settings->setTitleCaseStyle(TitleCaseStyle::titleCase);
    UserDefaults::standard().set(QStringLiteral("softPauseEnabled"), true);  // the pause command is immediate all the same

    // Mixed case, a double space and accented initials: the title style must lower "ÚLTIMO" to
    // "Último", leave one space and capitalise "ñuñoa" as "Ñuñoa".
    Track a = addTrack(QStringLiteral("el ÚLTIMO  tren a ñuñoa"), 3.0);
    a.artworkData = pngBytes(Qt::red);
    const Track b = addTrack(QStringLiteral("canción del árbol"), 3.0);
    const Track c = addTrack(QStringLiteral("tercera"), 3.0);
    // Returns the command's output; a failed command is reported with its error text, but the test
    // goes on.
    const auto playerctl = [&](const QStringList& arguments) {
        const auto result = bus.run(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=sondrel")} + arguments);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        return result.output;
    };
    const auto title = [&] { return playerctl({QStringLiteral("metadata"), QStringLiteral("title")}); };

    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    engine().playFromList(a, {a, b, c}, 0, QStringLiteral("library"));
    ASSERT_TRUE(waitForPlaying());
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    EXPECT_EQ(title(), QStringLiteral("El Último Tren A Ñuñoa"));
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}), a.artist);
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("album")}), QStringLiteral("Álbum"));
    // MPRIS gives lengths in microseconds: 3.0 s × 1,000,000.
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}), QStringLiteral("3000000"));
    const QString art = QUrl(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")})).toLocalFile();
    EXPECT_TRUE(QFileInfo::exists(art));

    playerctl({QStringLiteral("pause")});
    EXPECT_FALSE(engine().isPlaying());  // at once, no fade
    // The engine's own state changes at once, while the player underneath reaches Paused later and
    // has to be waited for.
    ASSERT_TRUE(test::waitUntil([] { return engine().player()->timeControlStatus() == QueuePlayer::TimeControlStatus::Paused; }));
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));

    playerctl({QStringLiteral("position"), QStringLiteral("0.5")});
    EXPECT_DOUBLE_EQ(PlayerProgress::shared().currentTime(), 0.5);
    // The progress value jumps immediately, but the player's seek takes time, hence the wait and
    // the tolerance.
    ASSERT_TRUE(test::waitUntil([] { return std::abs(engine().player()->currentTime() - 0.5) < 0.05; }));
    EXPECT_NEAR(playerctl({QStringLiteral("position")}).toDouble(), 0.5, 0.01);

    playerctl({QStringLiteral("play")});
    EXPECT_TRUE(engine().isPlaying());
    ASSERT_TRUE(waitForPlaying());
    // Playback goes on from the 0.5 s set while paused; a restart from zero would be well below
    // this.
    EXPECT_GE(engine().player()->currentTime(), 0.45);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));

    // Plain playback tells clients nothing: they extrapolate the position themselves.
    BusSignalCounter counter;
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    // The empty service and interface match any sender and interface, so only the path and the
    // signal's name filter. The two signals belong to different interfaces.
    ASSERT_TRUE(client.connect(QString(), Mpris::objectPath, QString(), QStringLiteral("PropertiesChanged"), &counter,
                               SLOT(record(QDBusMessage))));
    ASSERT_TRUE(client.connect(QString(), Mpris::objectPath, QString(), QStringLiteral("Seeked"), &counter,
                               SLOT(record(QDBusMessage))));
    const double before = engine().player()->currentTime();
    test::processEventsFor(1100);
    EXPECT_GE(engine().player()->currentTime() - before, 0.9);  // ticks went by meanwhile
    EXPECT_EQ(counter.members, QStringList());
    // A jump while playing is told once, as Seeked.
    playerctl({QStringLiteral("position"), QStringLiteral("0.2")});
    ASSERT_TRUE(test::waitUntil([&] { return !counter.members.isEmpty(); }, 5000));
    EXPECT_EQ(counter.members, QStringList{QStringLiteral("Seeked")});

    // Index 0 is a, the first track added. The count is read from the library because the local a
    // is a copy that does not follow it.
    const qint64 skipsBefore = LibraryManager::shared().tracks()[0].skipCount;
    // The jump to 0.2 s just before keeps the position far from 1.5 s, half of this 3 s track.
    playerctl({QStringLiteral("next")});  // before the played half of the track: a skip
    EXPECT_EQ(engine().currentTrack()->id, b.id);
    EXPECT_EQ(LibraryManager::shared().tracks()[0].skipCount, skipsBefore + 1);
    EXPECT_EQ(title(), QStringLiteral("Canción Del Árbol"));
    EXPECT_FALSE(QFileInfo::exists(art));  // b has no artwork and there is no icon: the file goes

    playerctl({QStringLiteral("previous")});
    EXPECT_EQ(engine().currentTrack()->id, a.id);
    EXPECT_EQ(title(), QStringLiteral("El Último Tren A Ñuñoa"));

    playerctl({QStringLiteral("play-pause")});
    // Unlike the pause command above, this one takes the soft pause, so the state changes only
    // after a while.
    ASSERT_TRUE(test::waitUntil([] { return !engine().isPlaying(); }, 3000));  // the soft pause fades first
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));

    // The engine goes while its bus registration still exists; the bus itself ends last, when the
    // test returns.
    resetEngine();
    Mpris::resetForTesting();  // unregisters before the bus goes
}

// Resuming after a soft pause seeks back to where the fade went silent: the engine, the play button's
// state and the bus all stay "playing" through that seek, told once.
TEST_F(NowPlayingTest, AResumeAfterASoftPauseIsToldOnceAsPlaying)
{
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    Mpris::resetForTesting(bus.connect(QStringLiteral("sondrel")));
    resetEngine();
    ASSERT_TRUE(Mpris::shared().isRegistered());
    const Track a = addTrack(QStringLiteral("uno"), 4.0);
    engine().playFromList(a, {a}, 0, QStringLiteral("library"));
    ASSERT_TRUE(waitForPlaying());
    // Moves the position away from zero, so that the resume has a real place to seek back to.
    test::processEventsFor(500);

    QList<bool> engineStates, buttonStates;
    // Its destruction cuts the connections below before the two lists their lambdas write to are
    // destroyed; the shared proxy outlives this test.
    QObject context;
    QObject::connect(&engine(), &PlayerManager::isPlayingChanged, &context,
                     [&] { engineStates << engine().isPlaying(); });
    QObject::connect(&PlayerStateProxy::shared(), &PlayerStateProxy::isPlayingChanged, &context,
                     [&](bool playing) { buttonStates << playing; });
    QStringList statuses;
    BusSignalCounter counter;
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    ASSERT_TRUE(client.connect(QString(), Mpris::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), &counter, SLOT(record(QDBusMessage))));
    QObject::connect(&counter, &BusSignalCounter::recorded, &context, [&](const QDBusMessage& message) {
        // The arguments of PropertiesChanged are the interface, the changed values and the
        // invalidated names. The map arrives still packed as a QDBusArgument, so it needs
        // qdbus_cast; a missing argument gives an empty map.
        const QVariantMap changed = qdbus_cast<QVariantMap>(message.arguments().value(1));
        if (changed.contains(QStringLiteral("PlaybackStatus")))
            statuses << changed.value(QStringLiteral("PlaybackStatus")).toString();
    });

    engine().togglePlayPause();  // the soft pause: a fade, then paused
    ASSERT_TRUE(test::waitUntil([] { return !engine().isPlaying(); }, 3000));
    ASSERT_TRUE(test::waitUntil([] { return engine().player()->timeControlStatus() == QueuePlayer::TimeControlStatus::Paused; }));
    ASSERT_TRUE(test::waitUntil([&] { return statuses.join(QLatin1Char(' ')) == QLatin1String("Paused"); }, 3000));
    // Lets late signals of the pause arrive before the lists are cleared, or they would be counted
    // as part of the resume.
    test::processEventsFor(200);
    engineStates.clear();
    buttonStates.clear();
    statuses.clear();

    engine().togglePlayPause();
    ASSERT_TRUE(waitForPlaying());
    test::processEventsFor(700);  // the seek's ticks and the bus's signals come by meanwhile
    // A flicker during the seek would show up as true, false, true, and a repeated notice as true,
    // true.
    EXPECT_EQ(engineStates, QList<bool>{true});
    EXPECT_EQ(buttonStates, QList<bool>{true});
    EXPECT_EQ(statuses.join(QLatin1Char(' ')), QStringLiteral("Playing"));
    EXPECT_TRUE(engine().isPlaying());

    resetEngine();
    Mpris::resetForTesting();  // unregisters before the bus goes
}

#include "SystemIntegrationTest.moc"
