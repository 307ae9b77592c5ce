#include "platform/QueuePlayer.h"
#include "platform/GStreamer.h"

#include "platform/Log.h"
#include "platform/OutputSlicer.h"

#include <gst/audio/gstaudiobasesink.h>
#include <gst/audio/gstaudioclock.h>
#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <QCoreApplication>

#include <cmath>
#include <memory>

namespace sondrel {

namespace {
QueuePlayer::SinkFactory& sinkFactory()
{
    static QueuePlayer::SinkFactory factory;
    return factory;
}

constexpr int kPlayFlagAudio = 1 << 1;
constexpr double kPausedEndMargin = 0.05;  // how far before its end a seek of a paused player lands at most
// Small buffers, so that what is heard follows the fader soon after it is set.
constexpr gint64 kSinkBufferTimeUs = 50000;
constexpr gint64 kSinkLatencyTimeUs = 10000;
// A sound server's stream keeps more: its server and our streaming threads share a busy machine with
// everything else (below about 250 ms its start was seen to slip by a second there). Short enough that
// a fade set now is heard soon after the click.
constexpr gint64 kServerBufferTimeUs = 250000;
// A sound server reads its stream from the moment the pipeline plays, and drops what is written where
// it has read already. The pipeline on a server's stream takes at least this latency, so that the first
// samples after a start, a resume or a seek are written ahead of it rather than lost.
constexpr GstClockTime kServerStartLatency = 40 * GST_MSECOND;
// A ramp starts this far after the last sample already given its volume.
constexpr double kVolumeMargin = 0.005;
// A sound server's stream clock runs from the moment the stream opens, also while the stream waits
// for its first play; the first samples are then placed that much late. An output prerolled longer
// than this before it first plays is opened again. So is one faded out and paused longer than this, to play
// on from where the fade ended: moved there by a flush and played on, the stream's clock stood still, so
// that a second fade's end was never heard to have come and the pause after it never took effect (or the
// resume after it was not heard).
constexpr qint64 kStaleOutputMs = 150;

// Sets the buffer of the audio sinks in `sink` (itself or inside it); latency -1 keeps the sink's own.
void setBufferTime(GstElement* sink, gint64 bufferUs, gint64 latencyUs)
{
    forEachAudioSink(sink, [&](GstElement* element) {
        g_object_set(element, "buffer-time", bufferUs, nullptr);
        if (latencyUs >= 0)
            g_object_set(element, "latency-time", latencyUs, nullptr);
    });
}

// Whether the sink (or an element inside it) is a sound server's stream, which has a volume of its own.
bool isServerStream(GstElement* sink)
{
    if (GST_IS_STREAM_VOLUME(sink))
        return true;
    if (!GST_IS_BIN(sink))
        return false;
    const auto findInside = [sink] {
        GstElement* inner = gst_bin_get_by_interface(GST_BIN(sink), GST_TYPE_STREAM_VOLUME);
        if (inner)
            gst_object_unref(inner);
        return inner != nullptr;
    };
    // An automatic sink picks its real one when it gets ready.
    return findInside()
        || (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE && findInside());
}

void onSourceSetup(GstElement*, GstElement* source, gpointer trimmer)
{
    static_cast<StreamTrimmer*>(trimmer)->sourceCreated(source);
}

// The stream an element belongs to (see streamBinOf). None for the sinks.
struct StreamOf {
    QByteArray uri;
    std::shared_ptr<GstElement> bin;

    explicit StreamOf(GstObject* object)
    {
        GstElement* found = object ? streamBinOf(object) : nullptr;
        if (!found)
            return;
        uri = streamUriOf(GST_OBJECT(found));
        bin.reset(found, [](GstElement* element) { gst_object_unref(element); });
    }
};
}  // namespace

// Lives as long as the bus's sync handler; hands each message to the main thread, where the player
// may be gone already.
struct QueuePlayerRelay {
    QPointer<QueuePlayer> player;

    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* relay = static_cast<QueuePlayerRelay*>(data);
        QPointer<QueuePlayer> target = relay->player;
        // Found here: by the time the main thread sees the message, its source may have left the pipeline.
        const StreamOf stream(GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? GST_MESSAGE_SRC(message) : nullptr);
        gst_message_ref(message);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, message, stream]() {
                if (target)
                    target->handleMessage(message, stream.uri, stream.bin.get());
                gst_message_unref(message);
            },
            Qt::QueuedConnection);
        return GST_BUS_DROP;
    }
    static void destroy(gpointer data) { delete static_cast<QueuePlayerRelay*>(data); }
};

void QueuePlayer::setSinkFactory(SinkFactory factory) { sinkFactory() = std::move(factory); }

GstElement* QueuePlayer::makeAudioSink()
{
    if (sinkFactory())
        return sinkFactory()();
    const QByteArray description = qgetenv("SONDREL_AUDIO_SINK");
    if (!description.isEmpty()) {
        GError* error = nullptr;
        GstElement* sink = gst_parse_bin_from_description(description.constData(), TRUE, &error);
        if (sink)
            return sink;
        Log::warning(QStringLiteral("Salida de audio inválida en SONDREL_AUDIO_SINK: %1")
                         .arg(QString::fromUtf8(error ? error->message : "")));
        g_clear_error(&error);
    }
    return gst_element_factory_make("autoaudiosink", nullptr);
}

QueuePlayer::QueuePlayer(const QList<PlayerItemPtr>& items, QObject* parent) : QObject(parent)
{
    qRegisterMetaType<PlayerItemPtr>();
    m_tickTimer.setSingleShot(true);
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, [this]() {
        emitTick();
        scheduleTick();
    });
    m_endWatch.setInterval(50);
    connect(&m_endWatch, &QTimer::timeout, this, &QueuePlayer::watchEndBeforeFailedNext);

    for (const auto& item : items)
        if (item)
            m_items.append(item);

    ensureGStreamer();
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline) {
        m_failed = true;
        Log::error(QStringLiteral("No se puede crear el reproductor de audio (falta playbin)."));
        return;
    }
    g_object_set(m_pipeline, "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    if (GstElement* sink = makeAudioSink()) {
        gst_object_ref_sink(sink);
        watchOutput(sink);
        m_output.watch(sink);
        m_outputHasVolume = isServerStream(sink);
        if (m_outputHasVolume) {
            setBufferTime(sink, kServerBufferTimeUs, -1);
            m_outputDelay.watch(sink);
            m_outputDelay.onDelayed([self = QPointer<QueuePlayer>(this)] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self] {
                        if (self)
                            Q_EMIT self->outputDelayed();
                    },
                    Qt::QueuedConnection);
            });
        } else {
            setBufferTime(sink, kSinkBufferTimeUs, kSinkLatencyTimeUs);
        }
        // The fader, right before the output (after playbin's queue), is the only volume: a sound server's
        // stream volume would take effect at a moment known only through the server's clock estimate.
        m_fader = std::make_unique<SoftwareFader>();
        GstElement* output = m_outputHasVolume ? GST_ELEMENT(gst_object_ref_sink(sliceBefore(sink))) : GST_ELEMENT(gst_object_ref(sink));
        g_object_set(m_pipeline, "flags", kPlayFlagAudio, "audio-sink", m_fader->wrap(output), nullptr);
        gst_object_unref(output);
        gst_object_unref(sink);
    }
    if (m_outputHasVolume)
        handleLatency();
    g_signal_connect(m_pipeline, "deep-element-added", G_CALLBACK(onDeepElementAdded), this);
    g_signal_connect(m_pipeline, "source-setup", G_CALLBACK(onSourceSetup), &m_trimmer);
    g_signal_connect(m_pipeline, "about-to-finish", G_CALLBACK(aboutToFinishCallback), this);
    applyVolume();

    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &QueuePlayerRelay::onMessage, new QueuePlayerRelay{QPointer<QueuePlayer>(this)},
                             &QueuePlayerRelay::destroy);
    gst_object_unref(bus);

    if (!m_items.isEmpty()) {
        m_current = m_items.first();
        m_currentStreamStarted = false;
        g_object_set(m_pipeline, "uri", m_current->url().toEncoded().constData(), nullptr);
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    }
}

// Notes, on the streaming thread, whether the current stream has brought any audio to the output:
// cleared at each stream's start, set by its first buffer.
void QueuePlayer::watchOutput(GstElement* sink)
{
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (!pad) {
        m_streamReachedOutput->store(true);  // not watched: every end is taken as one
        return;
    }
    const auto onData = [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
        auto& reached = **static_cast<std::shared_ptr<std::atomic<bool>>*>(data);
        if (GST_PAD_PROBE_INFO_TYPE(info) & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST))
            reached.store(true);
        else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START)
            reached.store(false);
        return GST_PAD_PROBE_OK;
    };
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      onData, new std::shared_ptr<std::atomic<bool>>(m_streamReachedOutput),
                      [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(data); });
    gst_object_unref(pad);
}

QueuePlayer::~QueuePlayer()
{
    if (!m_pipeline)
        return;
    // NULL joins the streaming threads, so about-to-finish no longer runs after this.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
}

void QueuePlayer::play()
{
    if (!m_pipeline || m_failed || !currentItem())
        return;
    m_wantPlaying = true;
    if (m_pauseTakingEffect) {
        m_pauseTakingEffect = false;
        applyVolume();
    }
    if (const auto at = std::exchange(m_resumeAt, std::nullopt)) {
        if (hasPausedOutput())
            reopenOutput(*at);
        else
            seek(*at);
    }
    if (m_status != TimeControlStatus::Playing)
        setStatus(TimeControlStatus::WaitingToPlay);
    if (m_prerolled && !m_seekInFlight && !m_pendingSeek)
        setPipelinePlaying();
}

void QueuePlayer::playIn(double seconds)
{
    if (!m_pipeline || m_failed || !currentItem())
        return;
    handleLatency();
    m_startDueUs = g_get_monotonic_time() + qint64(std::llround(std::max(0.0, seconds) * 1e6));
    play();
    // Straight on from the preroll, in the pipeline's own thread: the output opens just before it plays.
    if (!m_prerolled && !m_pendingSeek && !m_seekInFlight)
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

void QueuePlayer::handleLatency()
{
    if (m_latencyHandled)
        return;
    g_signal_connect(m_pipeline, "do-latency", G_CALLBACK(onDoLatency), this);
    m_latencyHandled = true;
}

int QueuePlayer::onDoLatency(GstElement* pipeline, void* self)
{
    auto* player = static_cast<QueuePlayer*>(self);
    // As by default: the least latency the pipeline can take...
    GstClockTime latency = 0;
    GstQuery* query = gst_query_new_latency();
    const bool known = gst_element_query(pipeline, query);
    if (known) {
        gboolean live = FALSE;
        GstClockTime maximum = GST_CLOCK_TIME_NONE;
        gst_query_parse_latency(query, &live, &latency, &maximum);
    }
    gst_query_unref(query);
    // ...or more, for a start due later: the pipeline is about to play, its base time just taken. An
    // output on its own clock places the first sample at the base time on that clock, counted from when
    // the output was opened (a sound server's stream clock runs from then on, though nothing played).
    if (GST_STATE_NEXT(pipeline) == GST_STATE_PLAYING)
        if (const qint64 due = player->m_startDueUs.exchange(0); due > 0) {
            qint64 lead = (due - g_get_monotonic_time()) * 1000;
            if (GstClock* clock = gst_element_get_clock(pipeline)) {
                if (GST_IS_AUDIO_CLOCK(clock))
                    lead -= qint64(gst_element_get_base_time(pipeline));
                gst_object_unref(clock);
            }
            player->m_startLatencyNs = quint64(std::max<qint64>(0, lead));
        }
    const GstClockTime least = player->m_outputHasVolume ? kServerStartLatency : 0;
    if (!known && player->m_startLatencyNs == 0 && least == 0)
        return TRUE;
    latency = std::max<GstClockTime>({latency, player->m_startLatencyNs.load(), least});
    player->m_latencyNs = latency;
    return gst_element_send_event(pipeline, gst_event_new_latency(latency));
}

bool QueuePlayer::hasStaleOutput() const
{
    return m_outputHasVolume && m_prerolled && !m_everPlaying && !m_reopenedForPlay && m_startDueUs == 0 &&
           m_sincePrerolled.isValid() && m_sincePrerolled.elapsed() > kStaleOutputMs;
}

bool QueuePlayer::hasPausedOutput() const
{
    return m_outputHasVolume && m_prerolled && m_everPlaying && m_sincePaused.isValid() &&
           m_sincePaused.elapsed() > kStaleOutputMs;
}

void QueuePlayer::reopenOutput(std::optional<double> at)
{
    const double position = at.value_or(currentTime());
    const auto item = currentItem();
    loadCurrent(item);
    m_reopenedForPlay = true;
    if (position > 0)
        m_pendingSeek = position;
}

void QueuePlayer::setPipelinePlaying()
{
    GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(m_pipeline, &state, &pending, 0);
    if ((state == GST_STATE_PLAYING && pending == GST_STATE_VOID_PENDING) || pending == GST_STATE_PLAYING)
        return;
    if (hasStaleOutput()) {
        reopenOutput();
        return;
    }
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

void QueuePlayer::pause()
{
    // Faded out to silence: what was heard ends where the line reached 0 (or here, if earlier).
    if (m_wantPlaying && m_volumeFollowsPosition && !m_volume.isConstant() && m_volume.finalValue() == 0.0f &&
        m_prerolled && !m_seekInFlight && !m_pendingSeek)
        m_resumeAt = std::min(currentTime(), m_volume.lastChange());
    m_wantPlaying = false;
    m_startDueUs = 0;
    m_reopenedForPlay = false;
    if (m_pipeline && !m_failed && currentItem()) {
        // Until the output has stopped, what plays keeps the volume it has (a fade's 0).
        GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
        gst_element_get_state(m_pipeline, &state, &pending, 0);
        if (state == GST_STATE_PLAYING || pending == GST_STATE_PLAYING)
            m_pauseTakingEffect = gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_ASYNC;
        else
            gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    }
    const bool changed = m_status != TimeControlStatus::Paused;
    setStatus(TimeControlStatus::Paused);
    if (changed)
        emitTick();
}

void QueuePlayer::onDeepElementAdded(GstElement*, GstElement*, GstElement* element, void* self)
{
    auto* player = static_cast<QueuePlayer*>(self);
    if (GST_IS_AUDIO_BASE_SINK(element)) {
        if (player->m_outputHasVolume) {
            setBufferTime(element, kServerBufferTimeUs, -1);
            player->m_outputDelay.watch(element);
        } else {
            setBufferTime(element, kSinkBufferTimeUs, kSinkLatencyTimeUs);
        }
        return;
    }
    endStreamAtFileEnd(element);
    player->m_trimmer.elementAdded(element);
}

float QueuePlayer::volume() const
{
    return m_volumeFollowsPosition ? m_volume.valueAt(currentTime() + m_volumeLead) : m_volume.finalValue();
}

void QueuePlayer::setVolume(float volume)
{
    m_volumeFollowsPosition = false;
    m_volumeLead = 0;
    m_volume.setConstant(std::clamp(volume, 0.0f, 1.0f));
    applyVolume();
}

void QueuePlayer::fadeVolume(float volume, double seconds)
{
    // Samples the fader has passed keep their volume.
    const double from = m_fader ? std::max(currentTime(), m_fader->processedUpTo() + kVolumeMargin) : currentTime();
    const float now = m_volumeFollowsPosition ? m_volume.valueAt(from) : m_volume.finalValue();
    setVolumeLine(from, now, from + std::max(seconds, 1e-6), volume);
    m_volumeLead = from - currentTime();
}

void QueuePlayer::setVolumeLine(double from, float fromVolume, double to, float toVolume)
{
    m_volumeFollowsPosition = true;
    m_volumeLead = 0;
    m_volume.setLine(from, std::clamp(fromVolume, 0.0f, 1.0f), to, std::clamp(toVolume, 0.0f, 1.0f));
    applyVolume();
}

double QueuePlayer::volumeLatency() const
{
    // A line holds its last value from its last change on; a constant reaches what the fader has not
    // passed yet.
    const double heardBy = !m_volume.isConstant() ? m_volume.lastChange() : m_fader ? m_fader->processedUpTo() : 0.0;
    return std::max(0.0, heardBy - currentTime());
}

void QueuePlayer::applyVolume()
{
    if (m_pipeline && m_fader && !m_pauseTakingEffect)
        m_fader->apply(m_volume);
}

void QueuePlayer::seek(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    seconds = std::max(0.0, seconds);
    if (m_inEndEmission)
        m_restartedAtEnd = true;
    if (!m_pipeline || m_failed || !currentItem())
        return;
    m_resumeAt.reset();
    if (!m_prerolled || m_seekInFlight) {
        m_pendingSeek = seconds;
        return;
    }
    startSeek(seconds);
}

void QueuePlayer::startSeek(double seconds)
{
    // Paused, a seek to the very end would preroll on what follows the item: the next item handed to
    // playbin (so the player would move on while paused) or nothing. It lands a moment before the end
    // instead; that moment plays once the player plays.
    if (const auto item = currentItem(); !m_wantPlaying && item && item->hasKnownDuration())
        seconds = std::max(0.0, std::min(seconds, item->duration() - kPausedEndMargin));
    if (const auto item = currentItem())
        item->setSeekedTo(seconds);
    m_pendingSeek.reset();
    m_seekTarget = seconds;
    m_seekInFlight = true;
    m_positionStale = false;
    m_startLatencyNs = 0;  // taken up again as the flushed pipeline plays
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, flags, gint64(std::llround(seconds * GST_SECOND))))
        return;
    m_seekInFlight = false;
    if (m_inEndEmission) {
        // A stream that ended and cannot be moved is opened again, to start at the target.
        loadCurrent(currentItem());
        if (seconds > 0)
            m_pendingSeek = seconds;
        return;
    }
    // Refused: playback goes on where it is.
    applyPendingSeekOrPlay();
}

double QueuePlayer::currentTime() const
{
    if (m_resumeAt)
        return *m_resumeAt;
    if (m_pendingSeek)
        return *m_pendingSeek;
    if (m_seekInFlight)
        return m_seekTarget;
    if (!m_pipeline || m_failed || !m_prerolled)
        return m_lastPosition;
    gint64 position = 0;
    if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) && position >= 0) {
        // The position follows the clock; what comes late to the output is heard that much later.
        const qint64 delay = qint64(m_outputDelay.nanos());
        double seconds = nanosToSeconds(std::max<qint64>(0, position - delay));
        // The sink tells no position past the last sample it was given, which a delay longer than what the output
        // holds keeps behind the clock: what is heard is then read from the clock, in the stream the output plays.
        if (delay > 0 && m_currentGroup != 0)
            if (const auto running = heardRunningTime())
                if (const auto heard = m_output.placeAt(*running); heard && heard->groupID == m_currentGroup)
                    seconds = std::max(0.0, heard->seconds);
        // Just after a gapless switch the query may still answer for the stream that ended: until the
        // output plays the new stream, or else until the position drops below where that stream stopped,
        // the new item is at its start.
        if (m_positionStale) {
            if (const auto running = heardRunningTime(); running && m_output.joinAhead(*running))
                return 0;
            if (seconds > m_staleFloor - 0.2 && m_sinceSwitch.elapsed() < 1000)
                return 0;
            m_positionStale = false;
        }
        m_lastPosition = seconds;
    }
    return m_lastPosition;
}

std::optional<unsigned long long> QueuePlayer::heardRunningTime() const
{
    // The latency given by onDoLatency goes to the sinks in an event: the pipeline's own latency does not tell it.
    return OutputSegments::heardRunningTime(m_pipeline, m_outputDelay.nanos() + m_latencyNs.load());
}

QueuePlayer::Place QueuePlayer::heardPlace() const
{
    Place place{currentItem(), currentTime()};
    if (!place.item || !m_pipeline || m_failed || !m_prerolled || m_seekInFlight || m_pendingSeek || m_resumeAt ||
        m_currentGroup == 0)
        return place;
    const auto running = heardRunningTime();
    const auto heard = running ? m_output.placeAt(*running) : std::nullopt;
    if (!heard || heard->groupID == 0)
        return place;
    PlayerItemPtr item;
    if (heard->groupID == m_currentGroup) {
        item = place.item;
    } else if (m_previousItem && heard->groupID == m_previousGroup) {
        item = m_previousItem;
    } else {
        // The output plays the next item already; its start is still on its way to this thread.
        std::lock_guard lock(m_mutex);
        if (!m_handed.isEmpty() && m_handed.first() != place.item)
            item = m_handed.first();
    }
    if (!item)
        return place;
    double seconds = std::max(0.0, heard->seconds);
    if (item->hasKnownDuration())
        seconds = std::min(seconds, item->duration());
    return {item, seconds};
}

PlayerItemPtr QueuePlayer::currentItem() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

QList<PlayerItemPtr> QueuePlayer::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

void QueuePlayer::loadCurrent(const PlayerItemPtr& item)
{
    gst_element_set_state(m_pipeline, GST_STATE_READY);
    m_prerolled = false;
    m_everPlaying = false;
    m_sincePaused.invalidate();
    m_startLatencyNs = 0;
    m_seekInFlight = false;
    m_pendingSeek.reset();
    m_resumeAt.reset();
    m_lastPosition = 0;
    m_positionStale = false;
    m_currentStreamStarted = false;
    m_output.reset();
    m_outputDelay.reset();
    m_currentGroup = 0;
    m_previousItem.reset();
    m_previousGroup = 0;
    m_endWatch.stop();
    {
        std::lock_guard lock(m_mutex);
        m_handed.clear();
        m_failedNext.reset();
    }
    g_object_set(m_pipeline, "uri", item->url().toEncoded().constData(), nullptr);
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (m_wantPlaying)
        setStatus(TimeControlStatus::WaitingToPlay);
}

void QueuePlayer::insert(const PlayerItemPtr& item, const PlayerItemPtr& after)
{
    if (!item)
        return;
    bool startNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_items.contains(item))
            return;
        const qsizetype at = after ? m_items.indexOf(after) : -1;
        if (at >= 0)
            m_items.insert(at + 1, item);
        else
            m_items.append(item);
        if (!m_current && !m_failed && m_pipeline) {
            m_current = item;
            startNow = true;
        }
    }
    if (startNow) {
        loadCurrent(item);
        Q_EMIT currentItemChanged(item, nullptr);
    }
}

void QueuePlayer::remove(const PlayerItemPtr& item)
{
    PlayerItemPtr removedCurrent;
    {
        std::lock_guard lock(m_mutex);
        if (!m_items.removeOne(item))
            return;
        // A next item already handed to playbin plays anyway; the switch to it is still reported.
        if (m_current == item) {
            removedCurrent = item;
            m_current.reset();
        }
    }
    if (removedCurrent) {
        // Removing the playing item moves to the next one, like the end of the item.
        PlayerItemPtr next;
        {
            std::lock_guard lock(m_mutex);
            next = m_items.isEmpty() ? nullptr : m_items.first();
        }
        m_tickTimer.stop();
        if (next) {
            {
                std::lock_guard lock(m_mutex);
                m_current = next;
            }
            loadCurrent(next);
        } else {
            gst_element_set_state(m_pipeline, GST_STATE_READY);
            m_prerolled = false;
            m_wantPlaying = false;
            setStatus(TimeControlStatus::Paused);
        }
        Q_EMIT currentItemChanged(next, removedCurrent);
    }
}

void QueuePlayer::removeAllItems()
{
    const auto all = items();
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        remove(all[i]);
}

void QueuePlayer::setPeriodicTicksEnabled(bool enabled)
{
    m_ticksEnabled = enabled;
    if (enabled)
        scheduleTick();
    else
        m_tickTimer.stop();
}

void QueuePlayer::setStatus(TimeControlStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT timeControlStatusChanged(status);
}

void QueuePlayer::emitTick()
{
    if (const auto item = currentItem(); item && !item->hasKnownDuration() && m_prerolled && !m_failed)
        updateDuration();
    if (m_ticksEnabled)
        Q_EMIT periodicTime(currentTime());
}

void QueuePlayer::scheduleTick()
{
    if (!m_ticksEnabled || m_status != TimeControlStatus::Playing) {
        m_tickTimer.stop();
        return;
    }
    // The next multiple of the interval that is clearly ahead, so an early wake-up does not tick twice.
    const double position = currentTime();
    const double next = (std::floor((position + 0.05) / kPeriodicInterval) + 1) * kPeriodicInterval;
    m_tickTimer.start(std::max(5, int(std::ceil((next - position) * 1000.0))));
}

bool QueuePlayer::hasFailedNext() const
{
    std::lock_guard lock(m_mutex);
    return m_failedNext != nullptr;
}

void QueuePlayer::aboutToFinishCallback(GstElement*, void* self) { static_cast<QueuePlayer*>(self)->onAboutToFinish(); }

void QueuePlayer::onAboutToFinish()
{
    std::lock_guard lock(m_mutex);
    // A short item may end before the main thread has seen the start of the one handed before it.
    const qsizetype at = m_items.indexOf(m_handed.isEmpty() ? m_current : m_handed.last());
    if (at < 0 || at + 1 >= m_items.size() || m_items[at + 1] == m_failedNext)
        return;
    m_handed.append(m_items[at + 1]);
    g_object_set(m_pipeline, "uri", m_handed.last()->url().toEncoded().constData(), nullptr);
}

}  // namespace sondrel
