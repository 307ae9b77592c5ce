#pragma once

#include "support/AudioFixtures.h"
#include "support/MonitorCapture.h"

#include <QProcess>

#include <memory>
#include <vector>

namespace sondrel::test {

class PrivateSoundServer;

// A plain tone played through a private sound server beside the code under test, into an output of its own
// ("control") whose monitor is recorded. Sound the code under test loses at the same instant as this stream
// was lost by the server or the machine, not by that code. The tone is a separate process with the buffer of
// the player's server stream.
class ControlStream {
public:
    explicit ControlStream(PrivateSoundServer& server, int sampleRate = 44100);
    ~ControlStream();
    ControlStream(const ControlStream&) = delete;
    ControlStream& operator=(const ControlStream&) = delete;

    // The output is there, the tone plays and its recording has begun.
    bool isRunning() const;
    qint64 sampleCount() const { return m_recorder.sampleCount(); }
    // Ends the tone and the recording.
    void stop();
    qint64 lostSamples() const { return m_capture ? m_capture->lostSamples() : 0; }

    struct Stretch {
        double from = 0, to = 0;  // seconds after the mark
    };
    // Silences of the recorded tone of at least `minimumSamples`, in seconds after `mark` (a sample count
    // read at the moment the other recording is compared from).
    std::vector<Stretch> silences(qint64 mark, qint64 minimumSamples) const;

private:
    RecordingSink m_recorder;
    std::unique_ptr<MonitorCapture> m_capture;
    QProcess m_tone;
    bool m_started = false;
};

// Whether a stretch [from, to] (seconds) lies within `tolerance` of one of `lost`. Two recordings that lose no
// samples are compared by their sample counts read at one moment, which their delivery blurs by some tens of
// milliseconds.
bool overlapsAny(const std::vector<ControlStream::Stretch>& lost, double from, double to, double tolerance = 0.25);

}  // namespace sondrel::test
