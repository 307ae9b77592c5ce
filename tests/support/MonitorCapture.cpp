#include "support/MonitorCapture.h"

#include <gst/gst.h>

#include <QRegularExpression>

namespace sondrel::test {

namespace {

// A recording source that falls behind drops what it cannot hold and says so in a warning
// ("Dropped N samples").
GstBusSyncReply countLost(GstBus*, GstMessage* message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_WARNING)
        return GST_BUS_PASS;
    gchar* debug = nullptr;
    gst_message_parse_warning(message, nullptr, &debug);
    const auto match = QRegularExpression(QStringLiteral("Dropped (\\d+) samples")).match(QString::fromUtf8(debug ? debug : ""));
    g_free(debug);
    if (match.hasMatch())
        *static_cast<std::atomic<qint64>*>(data) += match.captured(1).toLongLong();
    return GST_BUS_PASS;
}

}  // namespace

MonitorCapture::MonitorCapture(RecordingSink& recorder, const char* device)
{
    GstElement* source = gst_element_factory_make("pulsesrc", nullptr);
    GstElement* recording = recorder.makeElement();
    if (!source || !recording) {
        if (source)
            gst_object_unref(source);
        if (recording)
            gst_object_unref(recording);
        return;
    }
    // The recorder runs beside the code under test on a loaded machine: a buffer of seconds, not of
    // the default 200 ms, so that it loses nothing while its threads wait for a core.
    g_object_set(source, "device", device, "buffer-time", gint64(5 * G_USEC_PER_SEC), nullptr);
    m_pipeline = gst_pipeline_new(nullptr);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, countLost, new std::shared_ptr<std::atomic<qint64>>(m_lost),
                             [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<qint64>>*>(data); });
    gst_object_unref(bus);
    gst_bin_add_many(GST_BIN(m_pipeline), source, recording, nullptr);
    m_running = gst_element_link(source, recording)
        && gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

MonitorCapture::~MonitorCapture()
{
    stop();
    if (m_pipeline)
        gst_object_unref(m_pipeline);
}

void MonitorCapture::stop()
{
    if (m_pipeline)
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    m_running = false;
}

}  // namespace sondrel::test
