#include "platform/StreamTypeFind.h"

#include "platform/FileWindow.h"
#include "platform/GStreamer.h"
#include "platform/RegularFile.h"

#include <QFileInfo>

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>

#include <cstring>

namespace sondrel::StreamTypeFind {

namespace {

// A tag demuxer nested in a tag demuxer's output: as many as a file holds tags at its start, within reason.
constexpr int kMaxLeadingTags = 8;
constexpr qint64 kId3v1Length = 128;

// The bytes of one range of the file, handed to the type finders.
struct Range {
    const RegularFile* file = nullptr;
    qint64 start = 0;
    qint64 size = 0;
};

GstFlowReturn readRange(GstObject* object, GstObject*, guint64 offset, guint length, GstBuffer** buffer)
{
    const auto* range = static_cast<const Range*>(g_object_get_data(G_OBJECT(object), "sondrel-range"));
    if (!range || offset >= guint64(range->size))
        return GST_FLOW_EOS;
    const qint64 count = std::min<qint64>(length, range->size - qint64(offset));
    GstBuffer* out = gst_buffer_new_allocate(nullptr, gsize(count), nullptr);
    GstMapInfo map;
    if (!gst_buffer_map(out, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(out);
        return GST_FLOW_ERROR;
    }
    qint64 done = 0;
    while (done < count) {
        const ssize_t got = range->file->readAt(map.data + done, size_t(count - done), range->start + qint64(offset) + done);
        if (got <= 0)
            break;
        done += got;
    }
    gst_buffer_unmap(out, &map);
    if (done == 0) {
        gst_buffer_unref(out);
        return GST_FLOW_EOS;
    }
    gst_buffer_set_size(out, gsize(done));
    *buffer = out;
    return GST_FLOW_OK;
}

}  // namespace

bool findsAudio(const RegularFile& file, const QString& path)
{
    if (!file.isOpen())
        return false;
    ensureGStreamer();
    // Any object will do as the finder's owner; it carries the range to the reads.
    GstObject* owner = GST_OBJECT(gst_object_ref_sink(gst_bin_new(nullptr)));
    Range range{&file, 0, file.size()};
    g_object_set_data(G_OBJECT(owner), "sondrel-range", &range);
    FileWindow source(file);
    const QByteArray suffix = QFileInfo(path).suffix().toUtf8();
    bool audio = false;
    for (int level = 0; level <= kMaxLeadingTags; ++level) {
        // The decoding bin names the file's suffix to its type finder; a tag demuxer names none.
        GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
        GstCaps* caps = gst_type_find_helper_get_range(owner, nullptr, readRange, guint64(range.size),
                                                       level == 0 && !suffix.isEmpty() ? suffix.constData() : nullptr,
                                                       &probability);
        if (!caps)
            break;
        const GstStructure* structure = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        const bool id3 = structure && gst_structure_has_name(structure, "application/x-id3");
        audio = structure && (g_str_has_prefix(gst_structure_get_name(structure), "audio/") ||
                              gst_structure_has_name(structure, "application/x-apetag"));
        gst_caps_unref(caps);
        if (!id3)
            break;
        // The tag demuxer strips the tag at the start and an ID3v1 tag at the end, and finds the type of the rest.
        unsigned char header[10];
        const std::optional<qint64> tag = source.read(range.start, header, 10) ? FileBytes::id3TagLength(header)
                                                                               : std::nullopt;
        if (!tag || *tag >= range.size)
            break;
        unsigned char end[3] = {};
        const bool id3v1 = range.size - *tag >= kId3v1Length &&
                           source.read(range.start + range.size - kId3v1Length, end, 3) && std::memcmp(end, "TAG", 3) == 0;
        range.start += *tag;
        range.size -= *tag + (id3v1 ? kId3v1Length : 0);
    }
    gst_object_unref(owner);
    return audio;
}

}  // namespace sondrel::StreamTypeFind
