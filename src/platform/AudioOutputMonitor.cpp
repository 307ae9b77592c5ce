/*
 * Keeps a picture of the sound server's sinks and signals when the default device or a sink's
 * active port changes. A Connection runs libpulse on its own thread: once its context is ready,
 * and again after each server or sink event, it asks for the server info, then the sink list, and
 * queues the result to apply() on the main thread. The getters read what apply() last stored, so
 * they do not wait for the server. A lost connection is reported through the same kind of queued
 * call and replaced after a delay.
 */
#include "platform/AudioOutputMonitor.h"

#include <QMetaObject>
#include <QPointer>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

namespace sondrel {

// The bus decides; the form factor counts only when the bus is empty. "PCI" gives builtIn whatever
// the form factor, "" with "internal" gives builtIn, "" with "headset" gives unknown, and a bus
// not listed here gives other.
OutputTransport transportFromProperties(const QString& bus, const QString& formFactor)
{
    const QString b = bus.toLower();
    if (b == QLatin1String("bluetooth"))
        return OutputTransport::bluetooth;
    if (b == QLatin1String("usb"))
        return OutputTransport::usb;
    if (b == QLatin1String("pci") || b == QLatin1String("platform") || b == QLatin1String("isa"))
        return OutputTransport::builtIn;
    if (b.isEmpty() && formFactor.toLower() == QLatin1String("internal"))
        return OutputTransport::builtIn;
    return b.isEmpty() ? OutputTransport::unknown : OutputTransport::other;
}

// A known type outweighs the name: a speaker port named "analog-output-headphones" is other, while
// the same name with an unknown type is headphones.
OutputDataSource dataSourceFromPort(unsigned portType, const QString& portName)
{
    if (portType == PA_DEVICE_PORT_TYPE_HEADPHONES || portType == PA_DEVICE_PORT_TYPE_HEADSET)
        return OutputDataSource::headphones;
    // Older servers leave the type unknown; their port names still say it.
    if (portType == PA_DEVICE_PORT_TYPE_UNKNOWN && portName.contains(QLatin1String("headphone"), Qt::CaseInsensitive))
        return OutputDataSource::headphones;
    return OutputDataSource::other;
}

// The libpulse side. Everything in here runs on libpulse's own thread except the constructor and the
// destructor; results reach the monitor only through queued calls on the main thread.
struct AudioOutputMonitor::Connection {
    explicit Connection(AudioOutputMonitor* owner) : owner(owner)
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Sondrel");
        if (!context)
            return;
        // Set before connecting, so that no state change passes unseen.
        pa_context_set_state_callback(context, &Connection::onState, this);
        pa_context_set_subscribe_callback(context, &Connection::onEvent, this);
        // The lock keeps the new thread from running callbacks until both the connect and the
        // start have been made.
        pa_threaded_mainloop_lock(loop);
        const bool started = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
            && pa_threaded_mainloop_start(loop) >= 0;
        pa_threaded_mainloop_unlock(loop);
        if (!started) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_unref(context);
            context = nullptr;
        }
    }

    ~Connection()
    {
        if (!loop)
            return;
        // Stopping joins the libpulse thread, so no callback can run during the teardown below and
        // no lock is needed. It must be called without the lock held.
        pa_threaded_mainloop_stop(loop);
        if (context) {
            // Disconnecting moves a live context to TERMINATED; with the callback still set,
            // onState() would queue a reconnect for a connection being dropped.
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_free(loop);
    }

    static void onState(pa_context* c, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            // The server went away (or was never there): try again later from the main thread.
            QPointer<AudioOutputMonitor> owner = connection->owner;
            // Queued because the timer belongs to the main thread, and because replacing the
            // connection joins this very thread, which it could not do from here.
            QMetaObject::invokeMethod(
                owner.data(),
                [owner]() {
                    if (owner)
                        owner->scheduleReconnect();
                },
                Qt::QueuedConnection);
            return;
        }
        if (state != PA_CONTEXT_READY)
            return;
        // Subscribing before the first read means a change made in between still brings an event
        // and a new read.
        pa_operation_unref(pa_context_subscribe(
            c, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK), nullptr, nullptr));
        connection->refresh();
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t, uint32_t, void* self)
    {
        static_cast<Connection*>(self)->refresh();
    }

    // Reads the default sink's name, then every sink, then hands the picture to the main thread.
    void refresh()
    {
        // The unref gives up only our handle on the operation; the request goes on and its
        // callback still comes.
        pa_operation_unref(pa_context_get_server_info(context, &Connection::onServerInfo, this));
    }

    // When the server info cannot be read, the name stays empty and the sinks are still listed;
    // defaultOutputDevice() then finds no match and gives 0.
    static void onServerInfo(pa_context* c, const pa_server_info* info, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        auto* picture = new Picture;
        if (info && info->default_sink_name)
            picture->defaultSinkName = QString::fromUtf8(info->default_sink_name);
        picture->connection = connection;
        pa_operation_unref(pa_context_get_sink_info_list(c, &Connection::onSink, picture));
    }

    // One read in progress. Each refresh has its own, so overlapping reads do not mix; onSink()
    // deletes it on the call that ends the list or reports a failure.
    struct Picture {
        Connection* connection = nullptr;
        QString defaultSinkName;
        QList<AudioSinkInfo> sinks;
    };

    static void onSink(pa_context*, const pa_sink_info* info, int eol, void* data)
    {
        auto* picture = static_cast<Picture*>(data);
        if (eol < 0) {  // the read failed: keep the last picture
            delete picture;
            return;
        }
        if (eol) {
            QPointer<AudioOutputMonitor> owner = picture->connection->owner;
            QMetaObject::invokeMethod(
                owner.data(),
                [owner, name = picture->defaultSinkName, sinks = picture->sinks]() {
                    if (owner)
                        owner->apply(name, sinks);
                },
                Qt::QueuedConnection);
            delete picture;
            return;
        }
        if (!info)
            return;
        AudioSinkInfo sink;
        sink.device = info->index + 1;  // index 0 is a valid sink; 0 stays "no device"
        sink.name = QString::fromUtf8(info->name);
        const char* bus = pa_proplist_gets(info->proplist, "device.bus");
        const char* formFactor = pa_proplist_gets(info->proplist, "device.form_factor");
        // A missing property comes as null and is passed on as empty text.
        sink.transport = transportFromProperties(QString::fromUtf8(bus ? bus : ""),
                                                 QString::fromUtf8(formFactor ? formFactor : ""));
        sink.hasPorts = info->n_ports > 0;
        if (info->active_port)
            sink.activePort = dataSourceFromPort(info->active_port->type, QString::fromUtf8(info->active_port->name));
        picture->sinks << sink;
    }

    AudioOutputMonitor* owner;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
};

AudioOutputMonitor& AudioOutputMonitor::shared()
{
    static AudioOutputMonitor* monitor = new AudioOutputMonitor();
    return *monitor;
}

// The connection starts before the timer is set up. A failure reported meanwhile is only queued,
// so scheduleReconnect() runs later, from the event loop.
AudioOutputMonitor::AudioOutputMonitor() : m_connection(std::make_unique<Connection>(this))
{
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(kReconnectDelayMs);
    connect(&m_reconnect, &QTimer::timeout, this, [this]() { m_connection = std::make_unique<Connection>(this); });
    // Without a context no state callback will come, so the retry is scheduled here.
    if (!m_connection->context)
        scheduleReconnect();
}

AudioOutputMonitor::~AudioOutputMonitor() = default;

// A running delay is not restarted: reports at 0 and 1 second lead to one attempt, at 3 seconds.
void AudioOutputMonitor::scheduleReconnect()
{
    if (!m_reconnect.isActive())
        m_reconnect.start();
}

quint32 AudioOutputMonitor::defaultOutputDevice() const
{
    for (const AudioSinkInfo& sink : m_sinks) {
        if (sink.name == m_defaultSinkName)
            return sink.device;
    }
    return 0;
}

OutputTransport AudioOutputMonitor::transportType(quint32 device) const
{
    return m_sinks.contains(device) ? m_sinks.value(device).transport : OutputTransport::unknown;
}

bool AudioOutputMonitor::hasDataSource(quint32 device) const
{
    return m_sinks.contains(device) && m_sinks.value(device).hasPorts;
}

std::optional<OutputDataSource> AudioOutputMonitor::dataSource(quint32 device) const
{
    if (!m_sinks.contains(device))
        return std::nullopt;
    return m_sinks.value(device).activePort;
}

// The stored state is replaced whole before any signal goes out, so a slot that calls the getters
// sees the new picture.
void AudioOutputMonitor::apply(const QString& defaultSinkName, const QList<AudioSinkInfo>& sinks)
{
    const quint32 oldDefault = defaultOutputDevice();
    const QHash<quint32, AudioSinkInfo> old = m_sinks;
    m_defaultSinkName = defaultSinkName;
    m_sinks.clear();
    for (const AudioSinkInfo& sink : sinks)
        m_sinks.insert(sink.device, sink);

    // Devices are compared by number, not name: the same default sink coming back as 6 instead of
    // 4 is announced.
    if (defaultOutputDevice() != oldDefault)
        Q_EMIT defaultOutputDeviceChanged();
    for (const AudioSinkInfo& sink : sinks) {
        // Only a sink present in both pictures is announced; one that appears or vanishes is not.
        // A move between two ports that both count as other is no change either.
        const auto before = old.find(sink.device);
        if (before != old.end() && before->activePort != sink.activePort)
            Q_EMIT dataSourceChanged(sink.device);
    }
}

}  // namespace sondrel
