#pragma once

// Now-playing information and media commands for the desktop, as an MPRIS 2 service on the session bus:
// bus name "org.mpris.MediaPlayer2.sondrel", object "/org/mpris/MediaPlayer2", the root and Player
// interfaces. The owner publishes its state with publish(); commands from the desktop (media keys,
// shell widgets, playerctl) arrive as the *Requested signals on the main thread.
//
// Clients get PropertiesChanged only for values that changed, and Seeked when the position jumps;
// the ordinary advance of the position is never signalled (clients extrapolate from the rate).

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace sondrel {

// What the desktop shows. Times are in seconds.
struct MprisState {
    QString trackId;  // any text that identifies the track (letters, digits, '-'); becomes the mpris:trackid
    QString title;
    QString artist;
    QString album;
    double position = 0;
    double duration = 0;
    bool playing = false;
    QString artUrl;   // a file URL, or empty

    bool operator==(const MprisState&) const = default;
};

class Mpris : public QObject {
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.sondrel");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");

    // The process's service on the session bus, created on first use.
    static Mpris& shared();
    // Drops the shared service (unregistering it); the next shared() registers on `bus`, or on the
    // session bus when none is given.
    static void resetForTesting(std::optional<QDBusConnection> bus = std::nullopt);

    explicit Mpris(QDBusConnection bus, QObject* parent = nullptr);
    ~Mpris() override;

    bool isRegistered() const { return m_registered; }

    // Publishes the state, or that nothing is loaded.
    void publish(const std::optional<MprisState>& state);
    const std::optional<MprisState>& state() const { return m_state; }

    // The artwork file's content for an image: scaled down to fit, as PNG; empty for a null image. Any thread.
    static QByteArray encodeArtwork(const QImage& image);
    // Writes encoded artwork as the current artwork file in a private runtime folder and returns its file URL;
    // the previous artwork file is removed. Empty content removes the file and gives an empty text.
    QString storeEncodedArtwork(const QByteArray& png);
    void removeArtwork();
    // Removes the artwork files that runs which ended without quitting (killed while playing) left in the runtime
    // folder: those whose process is no longer running. The files of running processes, and any other file, stay.
    static void removeArtworkOfEndedRuns();

    // Read by the D-Bus adaptors.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong positionMicroseconds() const;
    QString trackPath() const;  // the object path of the current track, or the no-track path

    // Called by the adaptors for incoming method calls.
    void handleSetPosition(const QString& trackPath, qlonglong microseconds);
    void handleSeek(qlonglong offsetMicroseconds);

Q_SIGNALS:
    void playRequested();
    void pauseRequested();
    void playPauseRequested();
    void nextRequested();
    void previousRequested();
    void positionRequested(double seconds);
    void raiseRequested();

private:
    void emitPropertiesChanged(const QVariantMap& changed);
    void emitSeeked(double seconds);

    QDBusConnection m_bus;
    bool m_registered = false;
    std::optional<MprisState> m_state;
    QElapsedTimer m_publishedAt;  // wall time of the last publication, to tell jumps from playback
    QString m_artworkPath;
    int m_artworkSerial = 0;
};

}  // namespace sondrel
