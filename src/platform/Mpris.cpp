/*
 * Answers the desktop's media controls over D-Bus and tells it what is playing. publish() stores
 * the new state and compares it with the previous one, sending signals just for differences; the
 * two adaptors read that stored state when a client asks for properties. Commands travel the other
 * way: an adaptor emits a signal on the owning Mpris, directly or after handleSeek or
 * handleSetPosition has checked the request against the stored state. Artwork takes a separate
 * path: encode the image, store it as a file, then publish the returned URL.
 */
#include "platform/Mpris.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <limits>

#include <signal.h>
#include <sys/types.h>

namespace sondrel {

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrackPath = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// A position that differs from the one clients extrapolate by more than this counts as a jump.
constexpr double kJumpTolerance = 1.0;
// The artwork is offered at most at this size (the image is scaled down to fit, never up).
constexpr int kArtworkSide = 600;
constexpr int kArtworkPngQuality = 80;  // Qt's PNG writer: zlib's fastest compression level

// Seconds to the whole microseconds MPRIS uses: 1.5 gives 1500000. NaN and infinity give 0, as
// negative values do, since llround has no defined result for them.
qlonglong toMicroseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return qlonglong(std::llround(seconds * 1e6));
}

// The private folder of the artwork files under the runtime folder; empty without one.
QString artworkFolder()
{
    const QString runtime = runtimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/artwork");
}

QString statusOf(const std::optional<MprisState>& state)
{
    if (!state)
        return QStringLiteral("Stopped");
    return state->playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

// Compares just what metadata() sends, so position and playing are left out. Durations are
// compared after conversion, so NaN against 0 announces nothing.
bool sameMetadata(const std::optional<MprisState>& a, const std::optional<MprisState>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->trackId == b->trackId && a->title == b->title && a->artist == b->artist && a->album == b->album
        && toMicroseconds(a->duration) == toMicroseconds(b->duration) && a->artUrl == b->artUrl;
}

Mpris* g_shared = nullptr;
std::optional<QDBusConnection> g_testBus;

}  // namespace

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(Mpris* owner) : QDBusAbstractAdaptor(owner), m_owner(owner) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Sondrel"); }
    QString desktopEntry() const { return QStringLiteral("sondrel"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { Q_EMIT m_owner->raiseRequested(); }
    void Quit() {}

private:
    Mpris* m_owner;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(Mpris* owner) : QDBusAbstractAdaptor(owner), m_owner(owner) {}
    QString playbackStatus() const { return m_owner->playbackStatus(); }
    double rate() const { return 1.0; }
    // Ignored: MinimumRate and MaximumRate both read rate(), so 1.0 is the whole range offered.
    void setRate(double) {}
    QVariantMap metadata() const { return m_owner->metadata(); }
    double volume() const { return 1.0; }  // the player has no volume control of its own
    void setVolume(double) {}
    qlonglong position() const { return m_owner->positionMicroseconds(); }
    // Backs all six Can... properties. Being constant, they never have to appear in
    // PropertiesChanged.
    bool yes() const { return true; }

public Q_SLOTS:
    void Next() { Q_EMIT m_owner->nextRequested(); }
    void Previous() { Q_EMIT m_owner->previousRequested(); }
    void Pause() { Q_EMIT m_owner->pauseRequested(); }
    void PlayPause() { Q_EMIT m_owner->playPauseRequested(); }
    void Stop() {}
    void Play() { Q_EMIT m_owner->playRequested(); }
    void Seek(qlonglong Offset) { m_owner->handleSeek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
    {
        m_owner->handleSetPosition(TrackId.path(), Position);
    }
    void OpenUri(const QString&) {}

Q_SIGNALS:
    void Seeked(qlonglong Position);  // sent by Mpris::emitSeeked; declared here for introspection

private:
    Mpris* m_owner;
};

Mpris& Mpris::shared()
{
    if (!g_shared)
        g_shared = new Mpris(g_testBus.value_or(QDBusConnection::sessionBus()));
    return *g_shared;
}

void Mpris::resetForTesting(std::optional<QDBusConnection> bus)
{
    // The old service goes first, so its destructor gives up the bus name before a later shared()
    // asks for it.
    delete g_shared;
    g_shared = nullptr;
    g_testBus = std::move(bus);
}

Mpris::Mpris(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    // The adaptors are children of this object, so Qt deletes them with it. They have to exist
    // before registerObject, whose ExportAdaptors option exposes them.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    if (m_bus.isConnected()) {
        // The object is exported before the name is claimed, so a client that reacts to the name
        // finds the interfaces in place. If either step fails, m_registered stays false: state is
        // still stored, but no signals go out.
        m_registered = m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)
            && m_bus.registerService(serviceName);
        if (!m_registered)
            Log::warning(QStringLiteral("No se pudo registrar %1 en el bus de sesión").arg(serviceName));
    }
    // The shared instance is deleted only by resetForTesting, so on a normal exit the artwork file
    // is cleaned up here. If the destructor runs as well, removeArtwork finds an empty path and
    // returns.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Mpris::removeArtwork);
    // Started here because publish() reads elapsed() before it restarts the timer, and an
    // unstarted timer has no meaningful value.
    m_publishedAt.start();
}

Mpris::~Mpris()
{
    removeArtwork();
    if (m_bus.isConnected()) {
        m_bus.unregisterService(serviceName);
        m_bus.unregisterObject(objectPath);
    }
}

void Mpris::publish(const std::optional<MprisState>& state)
{
    const std::optional<MprisState> old = m_state;
    // The elapsed time is taken before the restart, and m_state is replaced before metadata() is
    // called below, since that reads m_state and not the argument.
    const double sinceLast = m_publishedAt.elapsed() / 1000.0;
    m_state = state;
    m_publishedAt.restart();

    QVariantMap changed;
    if (statusOf(old) != statusOf(state))
        changed.insert(QStringLiteral("PlaybackStatus"), statusOf(state));
    if (!sameMetadata(old, state))
        changed.insert(QStringLiteral("Metadata"), metadata());
    if (!changed.isEmpty())
        emitPropertiesChanged(changed);

    if (!state)
        return;
    // Where clients believe the position is: extrapolated along the same track, 0 on a new one.
    double expected = 0;
    // Example: published at 30 s while playing, a call 2.5 s later expects 32.5, so 33 passes
    // quietly and 40 sends Seeked. When paused, the expectation stays at 30. A first track resumed
    // at 50 s also sends Seeked, as 0 is expected.
    if (old && old->trackId == state->trackId)
        expected = old->position + (old->playing ? sinceLast : 0.0);
    if (std::abs(state->position - expected) > kJumpTolerance)
        emitSeeked(state->position);
}

QString Mpris::playbackStatus() const { return statusOf(m_state); }

QString Mpris::trackPath() const
{
    if (!m_state || m_state->trackId.isEmpty())
        return kNoTrackPath;
    QString element;
    // D-Bus path elements allow just these characters, so others are dropped: "ab-12" becomes
    // /org/sondrel/track/ab12. Ids that differ only in dropped characters get the same path. If
    // nothing is left, the no-track path is used, since an empty element would make the path
    // invalid.
    for (const QChar c : m_state->trackId) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_'))
            element += c;
    }
    if (element.isEmpty())
        return kNoTrackPath;
    return QStringLiteral("/org/sondrel/track/") + element;
}

QVariantMap Mpris::metadata() const
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath())));
    if (!m_state)
        return map;
    map.insert(QStringLiteral("xesam:title"), m_state->title);
    map.insert(QStringLiteral("xesam:artist"), QStringList{m_state->artist});
    map.insert(QStringLiteral("xesam:album"), m_state->album);
    // An unknown length is left out rather than sent as 0.
    if (const qlonglong length = toMicroseconds(m_state->duration); length > 0)
        map.insert(QStringLiteral("mpris:length"), length);
    if (!m_state->artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), m_state->artUrl);
    return map;
}

qlonglong Mpris::positionMicroseconds() const { return m_state ? toMicroseconds(m_state->position) : 0; }

void Mpris::handleSetPosition(const QString& path, qlonglong microseconds)
{
    // Only for the track that is loaded, and only inside it, as the MPRIS interface requires.
    if (!m_state || path != trackPath() || microseconds < 0)
        return;
    // A length of 0 means unknown, so no upper limit applies. For a 180 s track, 180000000 is
    // accepted and 180000001 dropped.
    const qlonglong length = toMicroseconds(m_state->duration);
    if (length > 0 && microseconds > length)
        return;
    Q_EMIT positionRequested(double(microseconds) / 1e6);
}

void Mpris::handleSeek(qlonglong offsetMicroseconds)
{
    if (!m_state)
        return;
    // A relative seek starts from the last published position and is clamped, unlike SetPosition,
    // which drops targets outside the track: at 5 s, an offset of -10000000 goes to 0.
    double target = std::max(0.0, m_state->position + double(offsetMicroseconds) / 1e6);
    if (m_state->duration > 0)
        target = std::min(target, m_state->duration);
    Q_EMIT positionRequested(target);
}

QByteArray Mpris::encodeArtwork(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage scaled = image;
    // Small covers keep their size; 1200 x 800 becomes 600 x 400.
    if (image.width() > kArtworkSide || image.height() > kArtworkSide)
        scaled = image.scaled(kArtworkSide, kArtworkSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Little compression: the file lives in memory under the runtime folder.
    if (!scaled.save(&buffer, "PNG", kArtworkPngQuality))
        return {};
    return bytes;
}

QString Mpris::storeEncodedArtwork(const QByteArray& png)
{
    // Runs first, so a failure further down leaves no current artwork instead of the previous
    // track's cover.
    removeArtwork();
    if (png.isEmpty())
        return {};
    const QString folder = artworkFolder();
    if (folder.isEmpty())
        return {};
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The process number lets removeArtworkOfEndedRuns tell whose file it is. The rising serial
    // gives each cover a new URL, so a client that caches by URL does not keep the old picture:
    // cover-4711-1.png, then cover-4711-2.png.
    const QString path = folder
        + QStringLiteral("/cover-%1-%2.png").arg(QCoreApplication::applicationPid()).arg(++m_artworkSerial);
    if (!writeFileAtomically(path, png))
        return {};
    m_artworkPath = path;
    return QUrl::fromLocalFile(path).toString();
}

void Mpris::removeArtwork()
{
    if (m_artworkPath.isEmpty())
        return;
    QFile::remove(m_artworkPath);
    m_artworkPath.clear();
}

void Mpris::removeArtworkOfEndedRuns()
{
    const QString folder = artworkFolder();
    if (folder.isEmpty())
        return;
    QDir artwork(folder);
    // Has to match the names storeEncodedArtwork builds. The first digit can't be 0, so neither
    // can the number, which kill() would take as the caller's own process group.
    static const QRegularExpression kName(QStringLiteral("^cover-([1-9][0-9]{0,9})-[0-9]+\\.png$"));
    for (const QString& name : artwork.entryList({QStringLiteral("cover-*.png")}, QDir::Files | QDir::System)) {
        const QRegularExpressionMatch match = kName.match(name);
        if (!match.hasMatch())
            continue;
        // Ten digits can exceed pid_t, so larger numbers are skipped before the cast could turn
        // them into another process. Signal 0 sends nothing and only tests existence; errno is
        // read just after kill() has failed, and ESRCH alone means the process is gone.
        const qint64 pid = match.captured(1).toLongLong();
        // Gone only when no process has that number (one that may not be signalled is running too).
        if (pid > std::numeric_limits<pid_t>::max() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (!artwork.remove(name))
            Log::line(QStringLiteral("⚠️ Could not remove leftover artwork: ") + name);
    }
}

void Mpris::emitPropertiesChanged(const QVariantMap& changed)
{
    if (!m_registered)
        return;
    // Qt sends no PropertiesChanged for adaptor properties by itself, so the signal is built by
    // hand. Its last argument names invalidated properties and is empty because the new values are
    // sent along.
    QDBusMessage message = QDBusMessage::createSignal(objectPath, kPropertiesInterface,
                                                      QStringLiteral("PropertiesChanged"));
    message << kPlayerInterface << changed << QStringList();
    m_bus.send(message);
}

void Mpris::emitSeeked(double seconds)
{
    if (!m_registered)
        return;
    QDBusMessage message = QDBusMessage::createSignal(objectPath, kPlayerInterface, QStringLiteral("Seeked"));
    message << toMicroseconds(seconds);
    m_bus.send(message);
}

}  // namespace sondrel

#include "Mpris.moc"
