/*
 * Cuts a local file's decoded audio to its real samples with pad probes set up in two stages. When
 * a source element appears, the file's delays are read and stored by path, and its edit list may
 * be hidden on the way to the demuxer. When an audio decoder appears, the stored delays are looked
 * up and a probe on its output moves the segment and clips the buffers. The source must therefore
 * be handled before the decoder, or the decoder stays untrimmed. The mutex guards just the table
 * of delays, since each probe owns a copy of what it needs.
 */
#include "platform/StreamTrimmer.h"

#include "platform/GStreamer.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <QUrl>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace sondrel {

namespace {

QString localPathOf(const QByteArray& uri) { return QUrl::fromEncoded(uri).toLocalFile(); }

// Hides the track's edit list from the demuxer (its "edts" box becomes "free") and makes the movie as
// long as the media, so the demuxer plays the media whole and the trimming here applies the delays.
GstPadProbeReturn hideEditList(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    const auto& delay = *static_cast<const EncoderDelay*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    qsizetype edts = -1, mvhd = -1;
    bool longMovieHeader = false;
    {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return GST_PAD_PROBE_OK;
        // This array borrows the mapped memory without copying it, so it dies with the unmap and
        // only offsets leave the block.
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
        // An offset points at a box's type, which follows a 4-byte size, so the type of its first
        // child lies 8 bytes on. Asking for "elst" there passes over media bytes that merely spell
        // "edts".
        for (qsizetype at = data.indexOf("edts"); at >= 4 && at + 12 <= data.size(); at = data.indexOf("edts", at + 4))
            if (data.mid(at + 8, 4) == "elst") {
                edts = at;
                break;
            }
        if (edts >= 0) {
            mvhd = data.indexOf("mvhd");
            // The byte after the type is the version, and version 1 has 64-bit times. Its duration
            // starts 4 + 4 + 8 + 8 + 4 = 28 bytes from the type and ends at 36; in version 0 it
            // starts at 20 and ends at 24. A header that the buffer cuts short is left alone.
            longMovieHeader = mvhd >= 0 && mvhd + 5 <= data.size() && data[mvhd + 4] == 1;
            if (mvhd >= 0 && mvhd + (longMovieHeader ? 36 : 24) > data.size())
                mvhd = -1;
        }
        gst_buffer_unmap(buffer, &map);
    }
    if (edts < 0)
        return GST_PAD_PROBE_OK;
    // Making a shared buffer writable gives up the old reference and may return a copy, so the
    // probe must pass on the new pointer.
    if (!gst_buffer_is_writable(buffer)) {
        buffer = gst_buffer_make_writable(buffer);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    // Both names take four bytes, so the box keeps its size and nothing after it moves.
    gst_buffer_fill(buffer, gsize(edts), "free", 4);
    if (mvhd >= 0 && delay.movieDuration > 0) {
        if (longMovieHeader) {
            const quint64 duration = qToBigEndian(quint64(delay.movieDuration));
            gst_buffer_fill(buffer, gsize(mvhd + 28), &duration, 8);
        } else {
            // A longer duration would wrap in the 32-bit field, so it is capped.
            const quint32 duration = qToBigEndian(quint32(std::min<qint64>(delay.movieDuration, 0xFFFFFFFF)));
            gst_buffer_fill(buffer, gsize(mvhd + 20), &duration, 4);
        }
    }
    return GST_PAD_PROBE_OK;
}

// The state of one decoder's trimming, on its streaming thread.
struct Trim {
    EncoderDelay delay;
    // Zero until the audio format is known; until then segments and buffers pass unchanged.
    int rate = 0;
    int frameBytes = 0;
    qint64 first = 0;
    // One past the last sample to keep; negative leaves the end untrimmed.
    qint64 end = -1;
};

GstClockTime timeOf(qint64 sample, int rate) { return gst_util_uint64_scale_int(guint64(sample), GST_SECOND, rate); }

// Relies on GStreamer's order of events: caps fix the sample range, the segment is then fitted to
// it, and the buffers that follow are clipped against it.
GstPadProbeReturn trimDecoded(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto& trim = *static_cast<Trim*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GstAudioInfo audio; rawAudioOf(event, &audio)) {
            if (GST_AUDIO_INFO_RATE(&audio) > 0) {
                trim.rate = GST_AUDIO_INFO_RATE(&audio);
                trim.frameBytes = GST_AUDIO_INFO_BPF(&audio);
                trim.first = trim.delay.firstSample(trim.rate);
                trim.end = trim.delay.endSample(trim.rate);
            }
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && trim.rate > 0) {
            const GstSegment* original = nullptr;
            gst_event_parse_segment(event, &original);
            if (original->format != GST_FORMAT_TIME)
                return GST_PAD_PROBE_OK;
            GstSegment segment;
            gst_segment_copy_into(original, &segment);
            // The first real sample starts the stream: its time is where the segment's time begins.
            const GstClockTime start = timeOf(trim.first, trim.rate);
            if (segment.start < start) {
                segment.start = start;
                segment.position = std::max(segment.position, start);
            }
            if (trim.end >= 0) {
                const GstClockTime stop = timeOf(trim.end, trim.rate);
                // If the segment starts past the last real sample, it becomes empty rather than
                // stopping before its start.
                if (!GST_CLOCK_TIME_IS_VALID(segment.stop) || segment.stop > stop)
                    segment.stop = std::max(stop, segment.start);
            }
            GstEvent* replaced = gst_event_new_segment(&segment);
            // The sequence number ties a segment to the seek that caused it, so the replacement
            // carries it over.
            gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
            gst_event_unref(event);
            GST_PAD_PROBE_INFO_DATA(info) = replaced;
        }
        return GST_PAD_PROBE_OK;
    }

    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || trim.rate <= 0 || trim.frameBytes <= 0 || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    const qint64 samples = qint64(gst_buffer_get_size(buffer)) / trim.frameBytes;
    // timeOf rounds down, so the way back rounds to the nearest. Sample 1105 at 44100 Hz becomes
    // 25056689 ns, which scales back to about 1104.99998; rounding down again would give 1104.
    const qint64 index = qint64(gst_util_uint64_scale_int_round(GST_BUFFER_PTS(buffer), trim.rate, GST_SECOND));
    const qint64 keepFrom = std::max(index, trim.first);
    const qint64 keepTo = trim.end >= 0 ? std::min(index + samples, trim.end) : index + samples;
    if (keepTo <= keepFrom)
        return GST_PAD_PROBE_DROP;
    if (keepFrom == index && keepTo == index + samples)
        return GST_PAD_PROBE_OK;
    // With a first sample of 1105, a buffer of samples 0 to 1151 loses 1105 samples and keeps 47.
    // The call takes over the old buffer and leaves time and duration to be set here.
    buffer = gst_audio_buffer_truncate(buffer, trim.frameBytes, gsize(keepFrom - index), gsize(keepTo - keepFrom));
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_PTS(buffer) = timeOf(keepFrom, trim.rate);
    GST_BUFFER_DURATION(buffer) = timeOf(keepTo, trim.rate) - timeOf(keepFrom, trim.rate);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

}  // namespace

std::optional<EncoderDelay> StreamTrimmer::delayOf(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    // A path never opened and a file without delays both give an empty result.
    return m_delays.value(path);
}

std::optional<double> StreamTrimmer::trimmedDuration(const QString& path) const
{
    const auto delay = delayOf(path);
    return delay ? delay->lengthSeconds() : std::nullopt;
}

void StreamTrimmer::sourceCreated(GstElement* source)
{
    if (!source || !GST_IS_URI_HANDLER(source))
        return;
    gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(source));
    const QString path = uri ? localPathOf(QByteArray(uri)) : QString();
    g_free(uri);
    if (path.isEmpty())
        return;
    // Read before locking, so file access does not hold up other threads. An empty result is
    // stored too, replacing whatever an earlier opening left.
    const auto delay = EncoderDelay::read(path);
    {
        std::lock_guard lock(m_mutex);
        m_delays.insert(path, delay);
    }
    if (delay && delay->hideEditList)
        if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
            // Watching both push and pull covers either way the demuxer may get its data. The
            // probe owns its copy of the delays and frees it when it is removed.
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_PUSH | GST_PAD_PROBE_TYPE_PULL),
                              hideEditList, new EncoderDelay(*delay),
                              [](gpointer data) { delete static_cast<EncoderDelay*>(data); });
            gst_object_unref(pad);
        }
}

void StreamTrimmer::elementAdded(GstElement* element)
{
    if (!GST_IS_AUDIO_DECODER(element))
        return;
    // The key comes from the same conversion as in sourceCreated, so both sides agree on the path.
    const auto delay = delayOf(localPathOf(streamUriOf(GST_OBJECT(element))));
    if (!delay || delay->droppedByParser)
        return;
    GstPad* pad = gst_element_get_static_pad(element, "src");
    if (!pad)
        return;
    auto* trim = new Trim{*delay};
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), trimDecoded,
                      trim, [](gpointer data) { delete static_cast<Trim*>(data); });
    gst_object_unref(pad);
}

}  // namespace sondrel
