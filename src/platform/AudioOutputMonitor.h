#pragma once

// The system's default audio output and what kind of device it is, with change notifications on the
// main thread. AudioOutputSource is what readers depend on (tests supply their own); AudioOutputMonitor
// reads it from the sound server through libpulse (PulseAudio, or PipeWire's pulse server).
//
// Devices are small positive numbers; 0 means no device.

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace sondrel {

enum class OutputTransport { unknown, builtIn, bluetooth, bluetoothLE, usb, other };
enum class OutputDataSource { headphones, other };

class AudioOutputSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual quint32 defaultOutputDevice() const = 0;
    virtual OutputTransport transportType(quint32 device) const = 0;
    // Whether the device has a selectable output (speakers, headphones …).
    virtual bool hasDataSource(quint32 device) const = 0;
    // The selected output; nothing when the device has none or cannot be read.
    virtual std::optional<OutputDataSource> dataSource(quint32 device) const = 0;

Q_SIGNALS:
    void defaultOutputDeviceChanged();
    void dataSourceChanged(quint32 device);
};

// One output device as the sound server describes it.
struct AudioSinkInfo {
    quint32 device = 0;
    QString name;
    OutputTransport transport = OutputTransport::unknown;
    bool hasPorts = false;
    std::optional<OutputDataSource> activePort;
};

// The transport from the sound server's "device.bus" and "device.form_factor" properties.
OutputTransport transportFromProperties(const QString& bus, const QString& formFactor);
// The data source of an active port, from its type (the server's port type number, 0 when unknown) and name.
OutputDataSource dataSourceFromPort(unsigned portType, const QString& portName);

class AudioOutputMonitor : public AudioOutputSource {
    Q_OBJECT
public:
    // The process's monitor, connected on first use. Without a sound server it reports no device and
    // keeps trying to connect; after a server restart it reads everything again.
    static AudioOutputMonitor& shared();

    AudioOutputMonitor();
    ~AudioOutputMonitor() override;

    quint32 defaultOutputDevice() const override;
    OutputTransport transportType(quint32 device) const override;
    bool hasDataSource(quint32 device) const override;
    std::optional<OutputDataSource> dataSource(quint32 device) const override;

    // Takes a fresh picture of the server's state and announces what changed. Runs on the main thread;
    // the libpulse thread hands every picture over through it.
    void apply(const QString& defaultSinkName, const QList<AudioSinkInfo>& sinks);

    // How long to wait before connecting again when the server is missing or went away.
    static constexpr int kReconnectDelayMs = 3000;

private:
    struct Connection;
    void scheduleReconnect();

    std::unique_ptr<Connection> m_connection;
    QTimer m_reconnect;
    QString m_defaultSinkName;
    QHash<quint32, AudioSinkInfo> m_sinks;
};

}  // namespace sondrel
