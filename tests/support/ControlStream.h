#pragma once

#include "support/AudioFixtures.h"
#include "support/MonitorCapture.h"

#include <QProcess>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace sondrel::test {

class PrivateSoundServer;

// A plain tone played through a private sound server beside the code under test, into an output of its own
// ("control") whose monitor is recorded. Sound the code under test loses at the same instant as this stream
// was lost by the server or the machine, not by that code. The tone is a separate process with the buffer of
// the player's server stream, paced by its output as a file is (not a live source).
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

// The tone's losses on the clock of another recording made beside it through the same server: `controlMark` and
// `mark` are the two recordings' sample counts read at one moment. Silences of the tone of 2 ms or more count.
class ServerLosses {
public:
    ServerLosses() = default;
    ServerLosses(const ControlStream& control, qint64 controlMark, qint64 mark, int sampleRate);

    // Seconds after the mark of a sample of the other recording.
    double when(qint64 sample) const { return double(sample - m_mark) / m_rate; }
    double sampleRate() const { return m_rate; }
    // Whether the other recording's samples [from, to] lie within 0.25 s of a loss of the tone.
    bool explain(qint64 from, qint64 to) const { return overlapsAny(m_lost, when(from), when(to)); }
    // The losses after the mark, one a line.
    std::string describe() const;

private:
    std::vector<ControlStream::Stretch> m_lost;
    qint64 m_mark = 0;
    double m_rate = 44100;
};

// Where a source lies in a recording (recorded[i + shift] = source[i]), stretch by stretch.
class ShiftTrack {
public:
    explicit ShiftTrack(qint64 shift) : m_changes{{0, shift}} {}
    // The shift in effect at a sample of the source.
    qint64 at(qint64 sourceSample) const;
    qint64 last() const { return m_changes.back().shift; }
    // Jumps nothing explained, described.
    const std::vector<std::string>& unexplained() const { return m_unexplained; }
    // A jump by the source sample it was found at and how far it moved the source later in the recording, in samples
    // (0: not found at all).
    struct Jump {
        qint64 at = 0;
        qint64 by = 0;
    };
    // The unexplained jumps that `explained` accepts (what the test knows besides the server's losses, told as `why`):
    // printed with it, no longer unexplained. Returns them.
    std::vector<Jump> explainAlso(const std::function<bool(const Jump&)>& explained, const std::string& why);

    // Whether source samples [from, to) meet a window that matched elsewhere or nowhere where the tone lost
    // sound (what the server's lost time disturbed).
    bool disturbed(qint64 from, qint64 to) const;
    // The scale at which the recording matches the source over source samples [from, from + count), each at
    // the shift in effect there (least squares).
    double gain(const std::vector<float>& source, const std::vector<float>& recorded, qint64 from, qint64 count) const;

    // Follows `source` in `recorded` over source samples [from, to) every `step`, with windows of `window`,
    // from the shift in effect at `from`; no window reaches past the recorded sample `recordedEnd`, and the last
    // one ends there (or at `to`). A window found at another shift is a jump: followed from there, and listed as
    // unexplained unless the tone lost sound within 0.25 s of it (a window that straddles the loss matches
    // nowhere; the next one finds the new shift). `what` names the source in the descriptions.
    void follow(const std::vector<float>& source, const std::vector<float>& recorded, qint64 from, qint64 to,
                qint64 step, const ServerLosses& losses, const std::string& what, qint64 window = 4096,
                qint64 recordedEnd = std::numeric_limits<qint64>::max());

private:
    struct Change {
        qint64 from = 0;  // source sample
        qint64 shift = 0;
    };
    struct Range {
        qint64 from = 0, to = 0;  // source samples
    };
    std::vector<Change> m_changes;
    std::vector<Range> m_disturbed;
    std::vector<std::string> m_unexplained;
    std::vector<Jump> m_unexplainedJumps;
};

}  // namespace sondrel::test
