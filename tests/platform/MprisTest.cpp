/*
 * Drives the Mpris service over a private session bus and checks it from outside, through
 * playerctl, raw D-Bus calls and recorded signals. The fixture puts the service and a client on
 * separate connections within one process, so the client's calls wait by turning the event loop.
 * Tests publish an MprisState and compare what the client reads or receives; commands travel the
 * other way and end as Qt signals that a Spy collects. The last two tests leave the bus aside and
 * follow the artwork files: where they land, who may read them and when they go.
 */
#include "platform/Mpris.h"
#include "support/PrivateSessionBus.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using namespace sondrel;
using sondrel::test::PrivateSessionBus;

// Records the signals the service sends, as a client on the bus sees them.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    // In order of arrival, both subscribed signals mixed, so an index counts from the start of the
    // test and member() tells which signal it was.
    QList<QDBusMessage> messages;
public Q_SLOTS:
    // Has to be a real slot: QDBusConnection::connect finds it by its SLOT() text. Taking the
    // whole QDBusMessage gives the tests the member name as well as the arguments.
    void record(const QDBusMessage& message) { messages << message; }
};

namespace {

// Collects the arguments of each emission of a signal.
template <typename... Args>
struct Spy {
    // Args cannot be deduced here, so callers spell them out, as in Spy<double>. The connection
    // holds this spy's address: a spy must stay where it was built for as long as the object can
    // emit.
    template <typename Object, typename Signal>
    Spy(Object* object, Signal signal)
    {
        // One emission adds one list. A signal without arguments adds an empty list, so size()
        // still counts it.
        QObject::connect(object, signal, object, [this](Args... args) { calls.push_back({QVariant::fromValue(args)...}); });
    }
    int size() const { return int(calls.size()); }
    const QVariantList& at(int i) const { return calls.at(i); }
    std::vector<QVariantList> calls;
};

// Times are in seconds here, while the bus carries microseconds: a duration of 180.25 is read back
// as 180250000.
MprisState sampleState()
{
    MprisState s;
    s.trackId = QStringLiteral("0A1B2C3D-1111-2222-3333-444455556666");
    s.title = QStringLiteral("La Canción De Prueba");
    s.artist = QStringLiteral("Los Ejemplos");
    s.album = QStringLiteral("Disco Uno");
    s.position = 12.5;
    s.duration = 180.25;
    s.playing = true;
    return s;
}

class MprisTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The bus is a member, so it was constructed before SetUp. A failed ASSERT in SetUp makes
        // gtest skip the test body, yet TearDown still runs.
        ASSERT_TRUE(m_bus.isRunning()) << "dbus-daemon did not start";
        m_service = std::make_unique<Mpris>(m_bus.connect(QStringLiteral("service")));
        ASSERT_TRUE(m_service->isRegistered());
        m_client = m_bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(m_client.isConnected());
        // An empty service name accepts the signal from any sender at this path. Subscribing here,
        // before a test publishes, means the first change is recorded too.
        ASSERT_TRUE(m_client.connect(QString(), Mpris::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("PropertiesChanged"), &m_recorder, SLOT(record(QDBusMessage))));
        ASSERT_TRUE(m_client.connect(QString(), Mpris::objectPath, QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                     QStringLiteral("Seeked"), &m_recorder, SLOT(record(QDBusMessage))));
    }
    void TearDown() override
    {
        // The service goes while the bus still runs and before the base class cleans up. For a
        // test that has already reset it, this does nothing.
        m_service.reset();
        IsolatedTest::TearDown();
    }

    QString playerctl(const QStringList& arguments)
    {
        const auto result = m_bus.run(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=sondrel")} + arguments);
        // A failing playerctl marks the test as failed but does not stop it; the caller still gets
        // whatever was printed.
        EXPECT_EQ(result.exitCode, 0) << arguments.join(u' ').toStdString() << ": " << result.errors.toStdString();
        return result.output;
    }

    // Waits until the client has seen `count` signals in all.
    bool waitForSignals(int count) { return test::waitUntil([&] { return m_recorder.messages.size() >= count; }, 5000); }

    // Calls a method of the service without blocking the loop that serves it.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(Mpris::serviceName, Mpris::objectPath, interface, method);
        message.setArguments(arguments);
        // The service answers from this same process, so a blocking call would hold up the loop
        // that has to produce the reply. If 5 s pass without one, the expectation fails and
        // reply() returns an invalid message.
        QDBusPendingCall pending = m_client.asyncCall(message);
        EXPECT_TRUE(test::waitUntil([&] { return pending.isFinished(); }, 5000));
        return pending.reply();
    }
    QVariant property(const QString& interface, const QString& name)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {interface, name});
        // Get wraps the value in a D-Bus variant, which is taken off here. An empty reply ends as
        // an invalid QVariant, which converts to an empty string or false.
        return qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    }

    static QVariantMap changedProperties(const QDBusMessage& message)
    {
        // PropertiesChanged carries the interface name, the map of changed values and the list of
        // invalidated names; this takes the second.
        return qdbus_cast<QVariantMap>(message.arguments().value(1));
    }

    // Declared first so that it is destroyed last, after the service and the client connection
    // made from it.
    PrivateSessionBus m_bus;
    std::unique_ptr<Mpris> m_service;
    // QDBusConnection has no default constructor, so this starts as an unconnected placeholder
    // until SetUp assigns the real one.
    QDBusConnection m_client{QString()};
    SignalRecorder m_recorder;
};

}  // namespace

TEST_F(MprisTest, PlayerctlReadsThePublishedState)
{
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    MprisState state = sampleState();
    state.artUrl = QStringLiteral("file:///tmp/cover.png");
    m_service->publish(state);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    // The track path is the id without its dashes, since an object path allows only letters,
    // digits and underscores between slashes.
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                         QStringLiteral("{{title}}|{{artist}}|{{album}}|{{mpris:length}}|{{mpris:trackid}}|{{mpris:artUrl}}")}),
              QStringLiteral("La Canción De Prueba|Los Ejemplos|Disco Uno|180250000|"
                             "'/org/sondrel/track/0A1B2C3D111122223333444455556666'|file:///tmp/cover.png"));
    EXPECT_NEAR(playerctl({QStringLiteral("position")}).toDouble(), 12.5, 0.2);  // playerctl extrapolates while playing

    state.playing = false;
    m_service->publish(state);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));

    // No state at all reads as Stopped, whereas a loaded track that is not playing reads as
    // Paused.
    m_service->publish(std::nullopt);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
}

TEST_F(MprisTest, CommandsReachTheOwner)
{
    // Published first because both position commands need it: one names the current track, the
    // other starts from its position.
    m_service->publish(sampleState());
    Spy<> play(m_service.get(), &Mpris::playRequested);
    Spy<> pause(m_service.get(), &Mpris::pauseRequested);
    Spy<> toggle(m_service.get(), &Mpris::playPauseRequested);
    Spy<> next(m_service.get(), &Mpris::nextRequested);
    Spy<> previous(m_service.get(), &Mpris::previousRequested);
    Spy<double> position(m_service.get(), &Mpris::positionRequested);

    playerctl({QStringLiteral("play")});
    playerctl({QStringLiteral("pause")});
    playerctl({QStringLiteral("play-pause")});
    playerctl({QStringLiteral("next")});
    playerctl({QStringLiteral("previous")});
    playerctl({QStringLiteral("position"), QStringLiteral("30")});   // SetPosition on the current track
    playerctl({QStringLiteral("position"), QStringLiteral("5-")});   // a relative jump
    // Exactly one each also shows that play-pause does not raise play or pause besides its own
    // signal.
    EXPECT_EQ(play.size(), 1);
    EXPECT_EQ(pause.size(), 1);
    EXPECT_EQ(toggle.size(), 1);
    EXPECT_EQ(next.size(), 1);
    EXPECT_EQ(previous.size(), 1);
    ASSERT_EQ(position.size(), 2);
    EXPECT_DOUBLE_EQ(position.at(0).at(0).toDouble(), 30.0);
    // 12.5 - 5 = 7.5: nobody acts on the earlier request for 30 s, so the published position still
    // stands and the jump starts from there.
    EXPECT_DOUBLE_EQ(position.at(1).at(0).toDouble(), 7.5);
}

TEST_F(MprisTest, SetPositionIsHonouredOnlyForTheCurrentTrackAndInsideIt)
{
    Spy<double> position(m_service.get(), &Mpris::positionRequested);
    const auto setPosition = [&](const QString& path, qlonglong us) {
        const QDBusMessage reply = call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("SetPosition"),
                                        {QVariant::fromValue(QDBusObjectPath(path)), us});
        // A request that is ignored still gets a normal reply, not an error.
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    };
    setPosition(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"), 1'000'000);  // nothing loaded

    m_service->publish(sampleState());
    // Read after publishing, so that it names the sample track.
    const QString current = m_service->trackPath();
    setPosition(QStringLiteral("/org/sondrel/track/other"), 1'000'000);
    setPosition(current, -1);
    setPosition(current, 181'000'000);  // past the end
    setPosition(current, 60'000'000);
    // Of five requests only the last counts: 60 s lies within 180.25 s, while 181 s and -1 µs fall
    // outside. call() waited for each reply, so none is still on its way.
    ASSERT_EQ(position.size(), 1);
    EXPECT_DOUBLE_EQ(position.at(0).at(0).toDouble(), 60.0);
}

TEST_F(MprisTest, RaiseAndIdentityOnTheRootInterface)
{
    Spy<> raise(m_service.get(), &Mpris::raiseRequested);
    const QString root = QStringLiteral("org.mpris.MediaPlayer2");
    EXPECT_EQ(property(root, QStringLiteral("Identity")).toString(), QStringLiteral("Sondrel"));
    EXPECT_EQ(property(root, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("sondrel"));
    EXPECT_TRUE(property(root, QStringLiteral("CanRaise")).toBool());
    call(root, QStringLiteral("Raise"));
    EXPECT_EQ(raise.size(), 1);
}

TEST_F(MprisTest, PropertiesChangedCarriesOnlyWhatChanged)
{
    MprisState state = sampleState();
    state.position = 0;  // a track that starts at its beginning: no jump either
    m_service->publish(state);
    ASSERT_TRUE(waitForSignals(1));
    // QVariantMap sorts its keys, so the expected names stand in alphabetical order whatever order
    // they were sent in.
    EXPECT_EQ(changedProperties(m_recorder.messages.at(0)).keys(),
              (QStringList{QStringLiteral("Metadata"), QStringLiteral("PlaybackStatus")}));

    // The same track a tick later: nothing to tell. Then a pause: only the status.
    state.position += 0.5;
    m_service->publish(state);
    state.playing = false;
    m_service->publish(state);
    ASSERT_TRUE(waitForSignals(2));
    // Gives an unwanted third signal time to arrive before the exact count is checked.
    test::processEventsFor(100);
    ASSERT_EQ(m_recorder.messages.size(), 2);
    EXPECT_EQ(m_recorder.messages.at(1).member(), QStringLiteral("PropertiesChanged"));
    const QVariantMap paused = changedProperties(m_recorder.messages.at(1));
    EXPECT_EQ(paused.keys(), QStringList{QStringLiteral("PlaybackStatus")});
    EXPECT_EQ(paused.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

    // A new title (the title-case style changed): only the metadata.
    state.title = QStringLiteral("LA CANCIÓN DE PRUEBA");
    m_service->publish(state);
    ASSERT_TRUE(waitForSignals(3));
    const QVariantMap retitled = changedProperties(m_recorder.messages.at(2));
    ASSERT_EQ(retitled.keys(), QStringList{QStringLiteral("Metadata")});
    // A map nested in a variant arrives still marshalled as a QDBusArgument, so it needs this
    // cast; the plain status string above did not.
    const QVariantMap metadata = qdbus_cast<QVariantMap>(retitled.value(QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("LA CANCIÓN DE PRUEBA"));

    // Nothing loaded any more: status and metadata (the no-track id).
    m_service->publish(std::nullopt);
    ASSERT_TRUE(waitForSignals(4));
    EXPECT_EQ(changedProperties(m_recorder.messages.at(3)).keys(),
              (QStringList{QStringLiteral("Metadata"), QStringLiteral("PlaybackStatus")}));
}

TEST_F(MprisTest, SeekedOnJumpsOnly)
{
    MprisState state = sampleState();
    // Paused, so time passing between two publishes does not call for the position to move.
    state.playing = false;
    state.position = 0;
    m_service->publish(state);
    ASSERT_TRUE(waitForSignals(1));  // the first PropertiesChanged

    // Paused ticks at the same place and a small advance: no jump.
    m_service->publish(state);
    state.position = 0.4;
    m_service->publish(state);
    // A jump to 90 s.
    state.position = 90;
    m_service->publish(state);
    ASSERT_TRUE(waitForSignals(2));
    test::processEventsFor(100);
    // Four publishes, two signals: the first state and the jump from 0.4 s to 90 s. The new
    // position is told by Seeked alone, without a PropertiesChanged.
    ASSERT_EQ(m_recorder.messages.size(), 2);
    EXPECT_EQ(m_recorder.messages.at(1).member(), QStringLiteral("Seeked"));
    EXPECT_EQ(m_recorder.messages.at(1).arguments().value(0).toLongLong(), 90'000'000);

    // Back to the start (a restart or a repeat loop) is a jump too.
    state.position = 0;
    m_service->publish(state);
    ASSERT_TRUE(waitForSignals(3));
    EXPECT_EQ(m_recorder.messages.at(2).member(), QStringLiteral("Seeked"));
    EXPECT_EQ(m_recorder.messages.at(2).arguments().value(0).toLongLong(), 0);
}

TEST_F(MprisTest, ArtworkFileIsPrivateAndReplacedAndRemoved)
{
    QImage big(1200, 900, QImage::Format_RGB32);
    big.fill(Qt::red);
    const QString firstUrl = m_service->storeEncodedArtwork(Mpris::encodeArtwork(big));
    const QString first = QUrl(firstUrl).toLocalFile();
    ASSERT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(first.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/'));
    EXPECT_FALSE(QFileInfo(QFileInfo(first).path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // 1200 by 900 is halved and keeps its 4:3 shape; the 64 by 64 cover below keeps its own size.
    EXPECT_EQ(QImage(first).size(), QSize(600, 450));

    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QString second = QUrl(m_service->storeEncodedArtwork(Mpris::encodeArtwork(small))).toLocalFile();
    // Each new cover gets another path, and the previous file is already gone when the call
    // returns.
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(QImage(second).size(), QSize(64, 64));

    // A null image stores nothing: the URL comes back empty and the cover held until now is
    // removed.
    EXPECT_TRUE(m_service->storeEncodedArtwork(Mpris::encodeArtwork(QImage())).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(second));

    const QString third = QUrl(m_service->storeEncodedArtwork(Mpris::encodeArtwork(small))).toLocalFile();
    ASSERT_TRUE(QFileInfo::exists(third));
    m_service.reset();  // at quit
    EXPECT_FALSE(QFileInfo::exists(third));
}

// Without a session runtime folder the cover must not land in a folder someone else made at a name they could
// foresee in the shared temp folder: a link to a folder of theirs, or a folder they own.
TEST_F(MprisTest, WithoutARuntimeFolderArtworkGoesToAPrivateFolderOfItsOwn)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the end of the test relies on that difference.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QString shared = tempPath(QStringLiteral("tmp"));
    const QString victim = tempPath(QStringLiteral("victima"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(victim));
    struct Plant {
        const char* name;
        std::function<bool()> plant;
    };
    const Plant plants[] = {
        {"a link to another folder", [&] { return QFile::link(victim, shared + QStringLiteral("/sondrel")); }},
        {"a folder of another user",
         [&] {
             const QByteArray path = QFile::encodeName(shared + QStringLiteral("/sondrel"));
             // Giving a folder to another user takes root, so for an ordinary user this returns
             // false and the loop skips the case.
             return ::mkdir(path.constData(), 0777) == 0 && ::chown(path.constData(), 65534, 65534) == 0;
         }},
    };
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared));
    QImage cover(32, 32, QImage::Format_RGB32);
    cover.fill(Qt::green);
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.name);
        // The link has to go first: remove() takes away the link itself, while removeRecursively()
        // on it would empty the folder it points to. On a real folder remove() fails and the next
        // line does the work.
        QFile::remove(shared + QStringLiteral("/sondrel"));
        QDir(shared + QStringLiteral("/sondrel")).removeRecursively();
        if (!p.plant()) {
            EXPECT_NE(::geteuid(), 0u);  // only root can give a folder away
            continue;
        }
        const QString path = QUrl(m_service->storeEncodedArtwork(Mpris::encodeArtwork(cover))).toLocalFile();
        ASSERT_FALSE(path.isEmpty());
        // Covers the planted link: nothing may be written through it. The next check covers the
        // folder that was given away.
        EXPECT_TRUE(QDir(victim).isEmpty()) << path.toStdString();
        EXPECT_FALSE(path.startsWith(shared + QStringLiteral("/sondrel/")));
        const QString folder = QFileInfo(QFileInfo(path).path()).path();  // ".../<runtime>/artwork/cover.png"
        struct stat info {};
        // lstat does not follow links, so a link in the folder's place would fail the directory
        // check below.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(QImage(path).size(), QSize(32, 32));
    }
    // Destroyed before TMPDIR is put back, so its clean-up runs under the same environment in
    // which the covers were stored.
    m_service.reset();
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}

#include "MprisTest.moc"
