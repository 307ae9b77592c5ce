/*
 * Makes audio files for tests along two paths: GStreamer pipelines built as text and run
 * in-process, and the command-line programs lame and ffmpeg run as child processes. The encoders
 * take their choice of elements from one table and go through one pipeline runner, which waits for
 * end of stream. Encoding counts as successful when the run ended well and the output file is not
 * empty. A hand-written PCM writer stands beside them for input whose samples must be known
 * exactly. GStreamer has to be initialised before a pipeline is run.
 */
#include "EncodedAudio.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sondrel::test {

QString extensionOf(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Mp3: return QStringLiteral("mp3");
    case AudioFormat::M4a: return QStringLiteral("m4a");
    case AudioFormat::Flac: return QStringLiteral("flac");
    case AudioFormat::Ogg: return QStringLiteral("ogg");
    case AudioFormat::Opus: return QStringLiteral("opus");
    case AudioFormat::Wav: return QStringLiteral("wav");
    case AudioFormat::Aiff: return QStringLiteral("aiff");
    case AudioFormat::Adts: return QStringLiteral("aac");
    }
    return {};
}

namespace {

// Gives the middle of a pipeline, placed between audioconvert and filesink, so a fragment must
// take raw audio and end in a byte stream that can be written as it is. Opus has an audioresample
// in front because the codec does not accept 44100 Hz, the default rate of encodeSine.
QString encoderOf(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Mp3: return QStringLiteral("lamemp3enc target=bitrate bitrate=128 cbr=true");
    case AudioFormat::M4a: return QStringLiteral("avenc_aac ! mp4mux");
    case AudioFormat::Flac: return QStringLiteral("flacenc");
    case AudioFormat::Ogg: return QStringLiteral("vorbisenc ! oggmux");
    case AudioFormat::Opus: return QStringLiteral("audioresample ! opusenc ! oggmux");
    case AudioFormat::Wav: return QStringLiteral("wavenc");
    case AudioFormat::Aiff: return QStringLiteral("aiffmux");
    case AudioFormat::Adts: return QStringLiteral("avenc_aac ! aacparse ! audio/mpeg,stream-format=adts");
    }
    return {};
}

}  // namespace

bool runLaunchLine(const QString& description, double timeoutSeconds)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // gst_parse_launch can return a partly built pipeline together with an error, so both are
    // checked and both released; such a pipeline counts as a failure.
    if (!pipeline || error) {
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    const GstClockTime timeout =
        timeoutSeconds > 0 ? GstClockTime(timeoutSeconds * double(GST_SECOND)) : GST_CLOCK_TIME_NONE;
    // Blocks until end of stream, an error or the time-out, whichever comes first. A null message
    // means the time ran out, which is why just that case prints the description.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, timeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    else
        std::fprintf(stderr, "not ended after %g s: %s\n", timeoutSeconds, qPrintable(description));
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes; this also makes
    // filesink close its file before the caller looks at the size.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

bool encodeSine(const QString& path, AudioFormat format, double seconds, double amplitude, int sampleRate,
               int channels)
{
    constexpr int kSamplesPerBuffer = 1024;
    // The source can stop only after whole buffers, so the length is rounded up: 1 s at 44100 Hz
    // is 43.07 buffers, thus 44, or 45056 samples (about 1.02 s). Tests should not expect the
    // exact duration asked for.
    const int buffers = static_cast<int>(std::ceil(seconds * sampleRate / kSamplesPerBuffer));
    QString location = path;
    // The path stands in double quotes in the launch line, so a quote inside it is escaped to keep
    // it from ending the value early.
    location.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // The encoder and the path go in through one two-argument arg() call, which replaces both at
    // once; with separate calls, a "%7" or similar inside an earlier text would be taken for a
    // place marker.
    const QString description =
        QStringLiteral("audiotestsrc wave=sine freq=440 volume=%1 samplesperbuffer=%2 num-buffers=%3 ! "
                       "audio/x-raw,format=S16LE,rate=%4,channels=%5 ! audioconvert ! %6 ! filesink location=\"%7\"")
            .arg(amplitude)
            .arg(kSamplesPerBuffer)
            .arg(buffers)
            .arg(sampleRate)
            .arg(channels)
            .arg(encoderOf(format), location);
    return runLaunchLine(description) && QFile(path).size() > 0;
}

bool runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The child's output goes straight to the test's own output, so its error messages show up in
    // the log and no pipe has to be read here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return false;  // no such program
    if (!process.waitForFinished(180000)) {
        std::fprintf(stderr, "not ended after 180 s: %s %s\n", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))));
        process.kill();
        // Waits for the killed process to be gone, since a QProcess should not be destroyed while
        // its program still runs.
        process.waitForFinished();
        return false;
    }
    // A crash can leave a meaningless exit code, so the exit status is checked as well.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

namespace {

QString quoted(QString path) { return QLatin1Char('"') + path.replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"'); }

}  // namespace

bool encodeWavFile(const QString& wavPath, const QString& outPath, AudioFormat format)
{
    // An old file has to go first: QFile::copy refuses to overwrite, and a leftover would pass the
    // size check at the end although nothing new was written.
    QFile::remove(outPath);
    bool ok = false;
    switch (format) {
    case AudioFormat::Wav:
        ok = QFile::copy(wavPath, outPath);
        break;
    case AudioFormat::Mp3:
        ok = runProgram(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
                                                 wavPath, outPath});
        break;
    // Both formats use the same arguments. ffmpeg chooses the container by the suffix of outPath,
    // so that has to be the one extensionOf gives: "m4a" for an MP4 file, "aac" for the bare
    // stream.
    case AudioFormat::M4a:
    case AudioFormat::Adts:
        ok = runProgram(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                   QStringLiteral("-i"), wavPath, QStringLiteral("-c:a"), QStringLiteral("aac"),
                                                   QStringLiteral("-b:a"), QStringLiteral("128k"), outPath});
        break;
    // FLAC, Ogg Vorbis, Opus and AIFF come here and share their encoder elements with encodeSine.
    default:
        ok = runLaunchLine(QStringLiteral("filesrc location=%1 ! wavparse ! audioconvert ! %2 ! filesink location=%3")
                             .arg(quoted(wavPath), encoderOf(format), quoted(outPath)));
        break;
    }
    return ok && QFile(outPath).size() > 0;
}

bool encodeMp3(const QString& wavPath, const QString& outPath, Mp3Maker maker)
{
    QFile::remove(outPath);
    const QString quiet = QStringLiteral("--quiet");
    bool ok = false;
    switch (maker) {
    case Mp3Maker::LameCbr:
        ok = runProgram(QStringLiteral("lame"), {quiet, QStringLiteral("-b"), QStringLiteral("128"), wavPath, outPath});
        break;
    case Mp3Maker::LameVbr:
        ok = runProgram(QStringLiteral("lame"), {quiet, QStringLiteral("-V"), QStringLiteral("2"), wavPath, outPath});
        break;
    case Mp3Maker::LameWithoutHeader:
        ok = runProgram(QStringLiteral("lame"), {quiet, QStringLiteral("-t"), QStringLiteral("-b"), QStringLiteral("128"), wavPath, outPath});
        break;
    case Mp3Maker::Ffmpeg:
        ok = runProgram(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                   QStringLiteral("-i"), wavPath, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                                   QStringLiteral("-b:a"), QStringLiteral("128k"), outPath});
        break;
    }
    return ok && QFile(outPath).size() > 0;
}

bool writeMultichannelWav(const QString& path, int sampleRate, int channels, qint64 frames,
              const std::function<double(qint64 frame, int channel)>& sample)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 dataSize = static_cast<quint32>(frames * channels * 2);
    QByteArray header;
    // Swaps its by-value parameter to little-endian in place and appends the raw bytes, so the
    // header comes out the same on a host of either byte order.
    auto u32 = [&header](quint32 v) { header.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 4); };
    auto u16 = [&header](quint16 v) { header.append(reinterpret_cast<const char*>(&(v = qToLittleEndian(v))), 2); };
    header.append("RIFF");
    // The RIFF size leaves out its own eight-byte start: the header is 44 bytes, hence 36 plus the
    // data. One second of 44100 Hz stereo has 176400 data bytes and gives 176436 here.
    u32(36 + dataSize);
    header.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(static_cast<quint16>(channels));
    u32(static_cast<quint32>(sampleRate));
    u32(static_cast<quint32>(sampleRate * channels * 2));
    u16(static_cast<quint16>(channels * 2));
    u16(16);
    header.append("data");
    u32(dataSize);
    file.write(header);
    // Left uninitialised because the loops below fill it completely, frame by frame with the
    // channels interleaved.
    QByteArray data(static_cast<qsizetype>(dataSize), Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(data.data());
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // Clamping before scaling keeps the result within 16 bits. The scale is symmetric: 1.0
            // gives 32767, -1.0 gives -32767, and 0.5 gives 16383.5, which lround takes to 16384.
            const double v = std::clamp(sample(f, c), -1.0, 1.0) * 32767.0;
            *out++ = qToLittleEndian(static_cast<qint16>(std::lround(v)));
        }
    return file.write(data) == data.size();
}

}  // namespace sondrel::test
