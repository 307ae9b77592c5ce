#include "support/ControlStream.h"

#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <cmath>

namespace sondrel::test {

ControlStream::ControlStream(PrivateSoundServer& server, int sampleRate) : m_recorder(sampleRate)
{
    if (!server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                       QStringLiteral("sink_name=control")}))
        return;
    m_capture = std::make_unique<MonitorCapture>(m_recorder, "control.monitor");
    if (!m_capture->isRunning())
        return;
    m_tone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_tone.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("is-live=true"),
                  QStringLiteral("wave=sine"), QStringLiteral("freq=441"), QStringLiteral("volume=0.4"),
                  QStringLiteral("!"), QStringLiteral("audio/x-raw,channels=1,rate=%1").arg(sampleRate),
                  QStringLiteral("!"), QStringLiteral("pulsesink"), QStringLiteral("device=control"),
                  QStringLiteral("buffer-time=250000"), QStringLiteral("latency-time=10000")});
    // Started once the tone is heard in the recording.
    m_started = m_tone.waitForStarted(30000) && waitUntil([this] {
        const auto samples = m_recorder.samples();
        const qint64 tail = std::min<qint64>(qint64(samples.size()), m_recorder.sampleRate() / 10);
        float loudest = 0;
        for (qint64 i = qint64(samples.size()) - tail; i < qint64(samples.size()); ++i)
            loudest = std::max(loudest, std::abs(samples[size_t(i)]));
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
    for (qint64 i = 0; i <= qint64(samples.size()); ++i) {
        if (i < qint64(samples.size()) && std::abs(samples[size_t(i)]) < 1e-6f) {
            ++run;
            continue;
        }
        if (run >= minimumSamples)
            found.push_back({double(i - run - mark) / rate, double(i - mark) / rate});
        run = 0;
    }
    return found;
}

bool overlapsAny(const std::vector<ControlStream::Stretch>& lost, double from, double to, double tolerance)
{
    for (const auto& stretch : lost)
        if (stretch.from - tolerance <= to && from <= stretch.to + tolerance)
            return true;
    return false;
}

}  // namespace sondrel::test
