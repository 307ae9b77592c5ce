/*
 * Plays a steady tone through the sound server beside the code under test and uses its silences to
 * tell sound the server lost from sound that code lost. ControlStream records the tone,
 * ServerLosses turns its silences into seconds after a mark, and ShiftTrack follows a source
 * through the other recording and asks ServerLosses about each jump it meets. The two marks must
 * be read at one moment, because seconds after the mark are the only clock the recordings share.
 */
#include "support/ControlStream.h"

#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace sondrel::test {

ControlStream::ControlStream(PrivateSoundServer& server, int sampleRate) : m_recorder(sampleRate)
{
    // The sink is loaded first because the capture records its monitor. Either early return leaves
    // m_started false, so isRunning() reports the failure.
    if (!server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=control")}))
        return;
    m_capture = std::make_unique<MonitorCapture>(m_recorder, "control.monitor");
    if (!m_capture->isRunning())
        return;
    m_tone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endsWithTheTest(m_tone);
    m_tone.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("is-live=false"),
                  QStringLiteral("wave=sine"), QStringLiteral("freq=441"), QStringLiteral("volume=0.4"),
                  QStringLiteral("!"), QStringLiteral("audio/x-raw,channels=1,rate=%1").arg(sampleRate),
                  QStringLiteral("!"), QStringLiteral("pulsesink"), QStringLiteral("device=control"),
                  QStringLiteral("buffer-time=250000"), QStringLiteral("latency-time=10000")});
    // Started once the tone is heard in the recording.
    m_started = m_tone.waitForStarted(30000) && waitUntil([this] {
        const auto samples = m_recorder.samples();
        // Only the newest tenth of a second counts: 4410 samples at 44100 Hz, or fewer while the
        // recording is shorter.
        const qint64 tail = std::min<qint64>(qint64(samples.size()), m_recorder.sampleRate() / 10);
        float loudest = 0;
        for (qint64 i = qint64(samples.size()) - tail; i < qint64(samples.size()); ++i)
            loudest = std::max(loudest, std::abs(samples[size_t(i)]));
        // A tone process that exits ends the wait early, and the state check after it then keeps
        // m_started false.
        return loudest > 0.1f || m_tone.state() == QProcess::NotRunning;
    }, 60000) && m_tone.state() == QProcess::Running;
}

ControlStream::~ControlStream() { stop(); }

bool ControlStream::isRunning() const { return m_started && m_tone.state() == QProcess::Running; }

void ControlStream::stop()
{
    if (m_capture)
        m_capture->stop();
    if (m_tone.state() != QProcess::NotRunning) {
        m_tone.terminate();
        if (!m_tone.waitForFinished(5000)) {
            m_tone.kill();
            m_tone.waitForFinished(5000);
        }
    }
}

std::vector<ControlStream::Stretch> ControlStream::silences(qint64 mark, qint64 minimumSamples) const
{
    const auto samples = m_recorder.samples();
    const double rate = m_recorder.sampleRate();
    std::vector<Stretch> found;
    qint64 run = 0;
    // Goes one past the last sample so that a silence reaching the end of the recording is closed
    // too.
    for (qint64 i = 0; i <= qint64(samples.size()); ++i) {
        if (i < qint64(samples.size()) && std::abs(samples[size_t(i)]) < 1e-6f) {
            ++run;
            continue;
        }
        // With rate and mark both 44100, a run of 441 samples ending at i = 88200 gives 0.99 s to
        // 1 s. Silences before the mark get negative times.
        if (run >= minimumSamples)
            found.push_back({double(i - run - mark) / rate, double(i - mark) / rate});
        run = 0;
    }
    return found;
}

bool overlapsAny(const std::vector<ControlStream::Stretch>& lost, double from, double to, double tolerance)
{
    // With a tolerance of 0.25, a loss from 1.0 to 1.1 s still meets a stretch from 1.3 to 1.4 s,
    // since 1.3 <= 1.35.
    for (const auto& stretch : lost)
        if (stretch.from - tolerance <= to && from <= stretch.to + tolerance)
            return true;
    return false;
}

ServerLosses::ServerLosses(const ControlStream& control, qint64 controlMark, qint64 mark, int sampleRate)
    : m_lost(control.silences(controlMark, sampleRate / 500)), m_mark(mark), m_rate(sampleRate)
{
}

std::string ServerLosses::describe() const
{
    std::ostringstream text;
    for (const auto& stretch : m_lost)
        if (stretch.to > 0)
            text << "the tone beside the player went silent from " << stretch.from << " s to " << stretch.to << " s\n";
    return text.str();
}

qint64 ShiftTrack::at(qint64 sourceSample) const
{
    // The constructor puts in the first change, so front() exists; it also serves samples before
    // 0. Among the changes that apply, the one added last wins.
    qint64 shift = m_changes.front().shift;
    for (const auto& change : m_changes)
        if (change.from <= sourceSample)
            shift = change.shift;
    return shift;
}

bool ShiftTrack::disturbed(qint64 from, qint64 to) const
{
    for (const auto& range : m_disturbed)
        if (range.from < to && from < range.to)
            return true;
    return false;
}

double ShiftTrack::gain(const std::vector<float>& source, const std::vector<float>& recorded, qint64 from,
                        qint64 count) const
{
    double dot = 0, energy = 0;
    for (qint64 i = std::max<qint64>(from, 0); i < from + count && i < qint64(source.size()); ++i) {
        const qint64 j = i + at(i);
        // Samples whose counterpart lies outside the recording are left out of both sums, so a
        // short recording does not lower the gain.
        if (j < 0 || j >= qint64(recorded.size()))
            continue;
        dot += double(source[size_t(i)]) * recorded[size_t(j)];
        energy += double(source[size_t(i)]) * source[size_t(i)];
    }
    return energy > 0 ? dot / energy : 0;
}

std::vector<ShiftTrack::Jump> ShiftTrack::explainAlso(const std::function<bool(const Jump&)>& explained,
                                                      const std::string& why)
{
    std::vector<Jump> taken;
    // k stays put after an erase because the next jump has moved into its place. Both lists are
    // erased together, as they share their indexes.
    for (size_t k = 0; k < m_unexplainedJumps.size();) {
        if (!explained(m_unexplainedJumps[k])) {
            ++k;
            continue;
        }
        std::cout << m_unexplained[k] << ": " << why << "\n";
        taken.push_back(m_unexplainedJumps[k]);
        m_unexplained.erase(m_unexplained.begin() + qsizetype(k));
        m_unexplainedJumps.erase(m_unexplainedJumps.begin() + qsizetype(k));
    }
    return taken;
}

void ShiftTrack::follow(const std::vector<float>& source, const std::vector<float>& recorded, qint64 from, qint64 to,
                        qint64 step, const ServerLosses& losses, const std::string& what, qint64 window,
                        qint64 recordedEnd)
{
    qint64 shift = at(from);
    const double rate = losses.sampleRate();
    // The last window's start.
    const auto last = [&] {
        // Depends on the current shift, so the bound moves when a jump is followed.
        return (recordedEnd == std::numeric_limits<qint64>::max() ? to : std::min(to, recordedEnd - shift)) - window;
    };
    // The final step is shortened to land on last(). For source samples 0 to 10000, a window of
    // 4096 and a step of 4000, windows start at 0, 4000 and 5904.
    for (qint64 here = from; here <= last(); here = here + step > last() && here < last() ? last() : here + step) {
        auto found = alignmentOf(source, recorded, here, window, 400, shift);
        if (found && *found == shift)
            continue;
        // The narrow search within 400 samples failed, so look up to two seconds either way.
        if (!found)
            found = alignmentOf(source, recorded, here, window, qint64(2 * rate), shift);
        // The jump may have happened anywhere since the previous window, so the span checked
        // against the losses starts one step earlier.
        const qint64 recordedFrom = shift + here - step;
        const qint64 recordedTo = (found ? *found : shift) + here + window;
        std::ostringstream text;
        text << (found ? "a jump of " + std::to_string(double(*found - shift) / rate) + " s" : std::string("no match"))
             << " of " << what << " at " << double(here) / rate << " s of it (" << losses.when(recordedFrom) << " s to "
             << losses.when(recordedTo) << " s after the mark)";
        if (losses.explain(recordedFrom, recordedTo)) {
            std::cout << text.str() << ", as the tone's\n";
            m_disturbed.push_back({here - step, here + window});
        } else {
            m_unexplained.push_back(text.str() + " while the tone played on");
            m_unexplainedJumps.push_back({here, found ? *found - shift : 0});
        }
        // Without a match the old shift stays in effect, and the next window searches around it
        // again.
        if (found) {
            shift = *found;
            m_changes.push_back({here, shift});
        }
    }
}

}  // namespace sondrel::test
