#pragma once

#include "support/AudioFixtures.h"

typedef struct _GstElement GstElement;

namespace sondrel::test {

// Records what a sound server's output plays (its monitor source, "speakers.monitor" of the private
// server) into a recording sink, from construction until destruction.
class MonitorCapture {
public:
    explicit MonitorCapture(RecordingSink& recorder, const char* device = "speakers.monitor");
    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    bool isRunning() const { return m_running; }
    void stop();

private:
    GstElement* m_pipeline = nullptr;
    bool m_running = false;
};

}  // namespace sondrel::test
