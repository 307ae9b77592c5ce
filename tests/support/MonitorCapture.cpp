#include "support/MonitorCapture.h"

#include <gst/gst.h>

namespace sondrel::test {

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
    g_object_set(source, "device", device, nullptr);
    m_pipeline = gst_pipeline_new(nullptr);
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
