/*
 * Makes sound files for tests and measures what a playback pipeline does with them. Files are
 * written directly as 16-bit mono WAV or encoded by a GStreamer launch line; RecordingSink
 * collects what is played as mono floats, and alignmentOf and gainAgainst compare that recording
 * with its source. StreamHold and OutputDelays hang probes on sink pads to delay buffers or to
 * note changes of the sink's time offset. Those callbacks run on streaming threads, so they share
 * a reference-counted state under a mutex with the object the test holds. playThrough joins player
 * and recorder for a whole file.
 */
#include "support/AudioFixtures.h"
#include "support/EncodedAudio.h"

#include "platform/GStreamer.h"
#include "platform/QueuePlayer.h"
#include "support/TestEnvironment.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sondrel::test {

namespace {
// Writes the lowest byte first, as WAV requires: 16 in four bytes becomes 10 00 00 00 in
// hexadecimal.
void putLE(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}
}  // namespace

// The phase depends on the absolute sample number, so two files that cover 0 to 999 and 1000 to
// 1999 join without a jump in the wave. The count must not be negative.
bool writeSineWav(const QString& path, int sampleRate, qint64 firstSample, qint64 count, double frequency,
                  double amplitude)
{
    std::vector<float> samples;
    samples.reserve(size_t(count));
    for (qint64 n = firstSample; n < firstSample + count; ++n)
        samples.push_back(float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(n) / sampleRate)));
    return writeWav(path, sampleRate, samples);
}

bool writeWav(const QString& path, int sampleRate, const std::vector<float>& samples)
{
    QByteArray data;
    data.reserve(int(samples.size() * 2));
    for (float v : samples) {
        // Clamped before scaling, because a value beyond 1.0 would otherwise wrap round to the
        // opposite sign in 16 bits. Full scale is 32767 in both directions.
        const double clamped = std::clamp(double(v), -1.0, 1.0);
        // Going through the 16-bit types keeps the two's complement pattern of negative samples:
        // -1 is stored as FF FF.
        putLE(data, quint32(quint16(qint16(std::lround(clamped * 32767)))), 2);
    }
    QByteArray out("RIFF");
    // The size of all that follows this field: 36 bytes of header plus the data. 100 samples give
    // 200 bytes of data, 236 here and a file of 244 bytes.
    putLE(out, quint32(36 + data.size()), 4);
    out.append("WAVEfmt ");
    putLE(out, 16, 4);
    putLE(out, 1, 2);  // PCM
    putLE(out, 1, 2);  // mono
    putLE(out, quint32(sampleRate), 4);
    // Bytes per second, at two bytes per sample. The next two fields are the bytes per frame and
    // the bits per sample, and all three must agree with the 16-bit mono data.
    putLE(out, quint32(sampleRate * 2), 4);
    putLE(out, 2, 2);
    putLE(out, 16, 2);
    out.append("data");
    putLE(out, quint32(data.size()), 4);
    out.append(data);
    QFile file(path);
    // A short write counts as a failure, just as a file that cannot be opened.
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// Noise that is the same for the same seed. Unlike a sine it does not match itself one period
// later, so alignmentOf can find a single place for it. A negative count gives an empty result.
std::vector<float> smoothNoise(qint64 count, quint32 seed, double amplitude)
{
    std::vector<float> samples(size_t(std::max<qint64>(count, 0)));
    quint32 state = seed * 2654435761u + 1;
    // The peak starts just above zero so that the scaling below never divides by zero.
    double low = 0, peak = 1e-9;
    for (auto& v : samples) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state are mapped to the range from -1 up to but not including 1.
        // Each output keeps 80 % of the previous one, which damps the high frequencies.
        low = 0.8 * low + 0.2 * (double(state >> 8) / double(1 << 23) - 1.0);
        v = float(low);
        peak = std::max(peak, std::abs(low));
    }
    // Scaled so that the loudest sample reaches exactly the requested amplitude, up to rounding.
    for (auto& v : samples)
        v = float(v * amplitude / peak);
    return samples;
}

// Finds the lag at which source[i] best matches recorded[i + lag], trying each lag within `range`
// of `center`. A positive lag means the sound comes later in the recording. The score is
// normalised, so a quieter copy matches as well as a loud one. There is no result when the window
// does not fit in the source or no lag scores above one half.
std::optional<qint64> alignmentOf(const std::vector<float>& source, const std::vector<float>& recorded, qint64 at,
                                  qint64 window, qint64 range, qint64 center)
{
    if (at < 0 || at + window > qint64(source.size()))
        return std::nullopt;
    double sourceEnergy = 0;
    for (qint64 i = at; i < at + window; ++i)
        sourceEnergy += double(source[size_t(i)]) * source[size_t(i)];
    std::optional<qint64> best;
    double bestScore = 0.5;  // normalised correlation a match must beat
    for (qint64 lag = center - range; lag <= center + range; ++lag) {
        // Lags that would read outside the recording are skipped, not scored on a part of the
        // window.
        if (at + lag < 0 || at + lag + window > qint64(recorded.size()))
            continue;
        double dot = 0, energy = 0;
        for (qint64 i = at; i < at + window; ++i) {
            const double r = recorded[size_t(i + lag)];
            dot += source[size_t(i)] * r;
            energy += r * r;
        }
        // A silent stretch of the recording scores 0. A silent source window gives 0 / 0, and
        // since NaN compares greater than nothing, that too ends without a match.
        const double score = energy > 0 ? dot / std::sqrt(energy * sourceEnergy) : 0;
        // Strictly greater, so the smallest of several equally good lags is kept.
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// The factor that best fits the recording to the source in the least-squares sense: a copy at half
// volume gives 0.5, an inverted one a negative value. `shift` has the meaning of the lag from
// alignmentOf. The result is 0 when nothing overlaps or the source is silent.
double gainAgainst(const std::vector<float>& source, const std::vector<float>& recorded, qint64 from, qint64 count,
                   qint64 shift)
{
    double dot = 0, energy = 0;
    for (qint64 i = std::max<qint64>(from, 0); i < from + count && i < qint64(source.size()); ++i) {
        const qint64 j = i + shift;
        if (j < 0 || j >= qint64(recorded.size()))
            continue;
        dot += double(source[size_t(i)]) * recorded[size_t(j)];
        // Summed just for samples that have a counterpart, so a recording that ends early does not
        // lower the gain.
        energy += double(source[size_t(i)]) * source[size_t(i)];
    }
    return energy > 0 ? dot / energy : 0;
}

// The extension chooses the encoder, and an unknown one fails before anything is written. The
// sound comes in whole buffers of 1024 samples, rounded up: 2 seconds at 44100 Hz are 88200
// samples, hence 87 buffers or 89088 samples. The file can therefore be up to 1023 samples longer
// than asked.
bool encodeTone(const QString& path, double seconds, double frequency, int sampleRate)
{
    const QString ext = path.section(QLatin1Char('.'), -1).toLower();
    QString encoder;
    if (ext == QLatin1String("wav"))
        encoder = QStringLiteral("wavenc");
    else if (ext == QLatin1String("flac"))
        encoder = QStringLiteral("flacenc");
    else if (ext == QLatin1String("mp3"))
        encoder = QStringLiteral("lamemp3enc ! id3v2mux");
    else if (ext == QLatin1String("ogg"))
        encoder = QStringLiteral("vorbisenc ! oggmux");
    else
        return false;
    const qint64 samples = qint64(std::llround(seconds * sampleRate));
    const int perBuffer = 1024;
    const QString description =
        QStringLiteral("audiotestsrc wave=sine freq=%1 volume=0.5 samplesperbuffer=%2 num-buffers=%3 ! "
                       "audio/x-raw,rate=%4,channels=2 ! audioconvert ! %5 ! filesink location=\"%6\"")
            .arg(frequency)
            .arg(perBuffer)
            .arg((samples + perBuffer - 1) / perBuffer)
            .arg(sampleRate)
            .arg(encoder, path);
    // An empty file counts as a failure even when the pipeline ran to its end.
    return runLaunchLine(description) && QFile(path).size() > 0;
}

RecordingSink::RecordingSink(int sampleRate, bool clocked) : m_state(std::make_shared<State>())
{
    m_state->rate = sampleRate;
    m_state->clocked = clocked;
}

// Returns a copy made under the lock, because a streaming thread may be appending meanwhile.
std::vector<float> RecordingSink::samples() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->samples;
}

std::vector<RecordingSink::Stretch> RecordingSink::stretches() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stretches;
}

// The start and end of a buffer in seconds of stream time, that is, the position within the media
// and not the running time of the pipeline. None without a timestamp, without a segment on the
// pad, or when the segment is not in time format.
std::optional<StreamSpan> streamSpanOf(GstPad* pad, GstBuffer* buffer)
{
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return std::nullopt;
    // The event returned is a reference of our own. The segment parsed from it points into the
    // event, so it is released after the last use of the segment.
    GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
        return std::nullopt;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    std::optional<StreamSpan> span;
    if (segment->format == GST_FORMAT_TIME) {
        const auto position = [&](GstClockTime t) {
            return double(gst_segment_to_stream_time(segment, GST_FORMAT_TIME, t)) / GST_SECOND;
        };
        // With an unknown duration the span ends where it starts.
        const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0;
        span = StreamSpan{position(GST_BUFFER_PTS(buffer)), position(GST_BUFFER_PTS(buffer) + duration)};
    }
    gst_event_unref(event);
    return span;
}

// Replaces the whole plan and starts again at its first hold. The results are sized before the
// holds are moved away, and they are NaN until the hold has happened.
void StreamHold::plan(std::vector<Hold> holds)
{
    std::lock_guard lock(m_state->mutex);
    m_state->heldAt.assign(holds.size(), std::nan(""));
    m_state->holds = std::move(holds);
    m_state->next = 0;
    // The number of the plan lets a hold that is still sleeping notice that its plan has been
    // replaced.
    ++m_state->plans;
}

double StreamHold::heldAt(size_t index) const
{
    std::lock_guard lock(m_state->mutex);
    return index < m_state->heldAt.size() ? m_state->heldAt[index] : std::nan("");
}

// The result of the last hold in the plan, NaN while that one is pending.
double StreamHold::heldAt() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->heldAt.empty() ? std::nan("") : m_state->heldAt.back();
}

// Calls `seen` on the streaming thread for each buffer reaching the element's sink pad, before the
// element handles it. An element without such a pad is left alone.
void watchSinkBuffers(GstElement* element, std::function<void(GstPad*, GstBuffer*)> seen)
{
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    if (!pad)
        return;
    using Seen = std::function<void(GstPad*, GstBuffer*)>;
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            (*static_cast<Seen*>(data))(pad, GST_PAD_PROBE_INFO_BUFFER(info));
            return GST_PAD_PROBE_OK;
        },
        new Seen(std::move(seen)), [](gpointer data) { delete static_cast<Seen*>(data); });
    gst_object_unref(pad);
}

// Waits for the first buffer before looking inside, because a bin may create its real sink while
// changing state and could still be empty now.
void withAudioSinksInside(GstElement* sink, std::function<void(GstElement*)> found)
{
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (!pad)
        return;
    struct Pending {
        std::function<void(GstElement*)> found;
        // Held without a reference: the probe sits on this sink's own pad and goes away with it.
        GstElement* sink;
    };
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
            auto& pending = *static_cast<Pending*>(data);
            forEachAudioSink(pending.sink, pending.found);
            // Removes the probe after one run, which also frees Pending, and lets the buffer
            // through.
            return GST_PAD_PROBE_REMOVE;
        },
        new Pending{std::move(found), sink}, [](gpointer data) { delete static_cast<Pending*>(data); });
    gst_object_unref(pad);
}

void StreamHold::attach(GstElement* sink)
{
    watchSinkBuffers(sink, [state = m_state](GstPad* pad, GstBuffer* buffer) {
        std::unique_lock lock(state->mutex);
        // All holds of the plan are used up, so buffers pass undisturbed.
        if (state->next >= state->holds.size())
            return;
        const Hold hold = state->holds[state->next];
        const std::optional<StreamSpan> span = streamSpanOf(pad, buffer);
        // A negative position takes the next buffer that has a span. Otherwise the first buffer
        // ending after the position is held: for 1.0, one covering 0.98 to 1.00 passes and the
        // next one waits.
        if (!span || (hold.at >= 0 && span->end <= hold.at))
            return;
        const size_t index = state->next++;
        const unsigned plan = state->plans;
        // Released while sleeping, so that the test can read results or make a new plan in the
        // meantime.
        lock.unlock();
        g_usleep(gulong(std::max(hold.ms, 0)) * 1000);
        lock.lock();
        // Without this check a late hold could write into the results of the new plan, or past
        // their end.
        if (state->plans == plan)  // not a hold of a plan made since
            state->heldAt[index] = span->start;
    });
}

void StreamHold::attachInside(GstElement* sink)
{
    // The copy shares its state with this object, so plans made later also reach sinks attached
    // through it.
    withAudioSinksInside(sink, [hold = *this](GstElement* element) mutable { hold.attach(element); });
}

void OutputDelays::attach(GstElement* sink)
{
    withAudioSinksInside(sink, [state = m_state](GstElement* element) {
        // The time offset read below exists on base sinks, so other elements cannot be watched.
        if (!GST_IS_BASE_SINK(element))
            return;
        watchSinkBuffers(element, [state](GstPad* pad, GstBuffer* buffer) {
            const long long offset = gst_base_sink_get_ts_offset(GST_BASE_SINK(GST_PAD_PARENT(pad)));
            const std::optional<StreamSpan> span = streamSpanOf(pad, buffer);
            std::lock_guard lock(state->mutex);
            // An increase is a delay, placed at the start of the buffer that first shows it: going
            // from 0 to 20 ms at 1.5 s records 0.02 s at 1.5. A decrease just updates the offset
            // to compare with next.
            if (offset > state->offset && span)
                state->delays.push_back({span->start, double(offset - state->offset) / GST_SECOND});
            state->offset = offset;  // also back to none after a flush
        });
    });
}

std::vector<OutputDelays::Delay> OutputDelays::delays() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->delays;
}

// Adds up the delays from `from` to `to`, both included. It works on the copy from delays(), so
// the lock is not held during the sum.
double OutputDelays::addedBetween(double from, double to) const
{
    double added = 0;
    for (const auto& delay : delays())
        if (delay.at >= from && delay.at <= to)
            added += delay.seconds;
    return added;
}

GstElement* RecordingSink::makeElement()
{
    const QString description = QStringLiteral(
                                    "audioconvert ! audioresample ! audio/x-raw,format=F32LE,channels=1,rate=%1,"
                                    "layout=interleaved ! appsink name=recorder sync=%2")
                                    .arg(m_state->rate)
                                    .arg(m_state->clocked ? QStringLiteral("true") : QStringLiteral("false"));
    GError* error = nullptr;
    // TRUE gives the bin a pad for the unlinked input of its first element, so the whole chain can
    // be used as one sink. On failure the caller gets null.
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (!bin) {
        g_clear_error(&error);
        return nullptr;
    }
    GstElement* appsink = gst_bin_get_by_name(GST_BIN(bin), "recorder");
    // Before the sink waits for the buffer's time: the buffer comes late, as from a starved thread.
    m_hold.attach(appsink);
    GstAppSinkCallbacks callbacks{};
    // A plain C callback cannot capture, so the state arrives through the data pointer. That
    // points to a shared_ptr of its own, which keeps the state alive for the element even if the
    // recorder is destroyed first.
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
        auto& state = **static_cast<std::shared_ptr<State>*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* floats = reinterpret_cast<const float*>(map.data);
            const size_t n = map.size / sizeof(float);
            const GstSegment* segment = gst_sample_get_segment(sample);
            const guint64 position = segment && GST_BUFFER_PTS_IS_VALID(buffer)
                                         ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer))
                                         : GST_CLOCK_TIME_NONE;
            {
                std::lock_guard lock(state.mutex);
                // Noted before the samples are appended, so the index is that of the buffer's
                // first sample. Buffers without a position add samples but no stretch.
                if (GST_CLOCK_TIME_IS_VALID(position))
                    state.stretches.push_back({qint64(state.samples.size()), double(position) / GST_SECOND});
                state.samples.insert(state.samples.end(), floats, floats + n);
            }
            state.count += qint64(n);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<State>(m_state),
                               [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
    // Drops the reference taken by the lookup. The bin keeps its own.
    gst_object_unref(appsink);
    return bin;
}

PlayedFile playThrough(const QString& path, int sampleRate)
{
    // Not tied to the clock, so the file runs through as fast as it can be decoded.
    RecordingSink recorder(sampleRate, false);
    // The factory refers to the local recorder, so it has to be cleared before this function
    // returns.
    QueuePlayer::setSinkFactory([&] { return recorder.makeElement(); });
    const auto item = makePlayerItem(QUrl::fromLocalFile(path));
    PlayedFile played;
    {
        // The player lives in its own scope and is destroyed before the samples are read, so the
        // recording is complete by then.
        QueuePlayer player({item});
        // The file has ended when the current item becomes null. After a timeout of 30 seconds
        // neither flag is set, which tells a stall apart from an end or a failure.
        QObject::connect(&player, &QueuePlayer::currentItemChanged,
                         [&](const PlayerItemPtr& now, const PlayerItemPtr&) { played.ended = !now; });
        QObject::connect(&player, &QueuePlayer::itemFailed, [&](const PlayerItemPtr&, const QString&) { played.failed = true; });
        player.play();
        waitUntil([&] { return played.ended || played.failed; }, 30000);
        played.duration = item->hasKnownDuration() ? item->duration() : -1;
    }
    QueuePlayer::setSinkFactory({});
    played.samples = recorder.sampleCount();
    played.recorded = recorder.samples();
    return played;
}

}  // namespace sondrel::test
