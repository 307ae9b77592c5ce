#pragma once

#include "support/AudioFixtures.h"

#include <atomic>
#include <memory>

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
    // Samples the recorder itself lost (it could not keep up): the recording then says nothing about
    // what was played.
    qint64 lostSamples() const { return m_lost->load(); }

private:
    GstElement* m_pipeline = nullptr;
    bool m_running = false;
    std::shared_ptr<std::atomic<qint64>> m_lost = std::make_shared<std::atomic<qint64>>(0);
};

}  // namespace sondrel::test
