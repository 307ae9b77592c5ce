/*
 * Finds the gain that brings a file to a common loudness, either from its tags or from its
 * samples. The tag path goes from readReplayGainNow through replayGainFromItems to parseGainText;
 * the measured path goes from measureLoudnessNow to gainForMeanSquare. The coroutines run these
 * blocking forms on the one-thread executor, so requests of both kinds queue behind one another.
 */
#include "library/VolumeNormalizer.h"

#include "platform/PcmReader.h"
#include "platform/TextTrim.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace sondrel {

namespace {

// strtof in the "C" locale, whatever the process locale.
std::optional<float> parseFloatWhole(const QByteArray& text)
{
    // Created once and kept for the whole run. Under a process locale with a decimal comma, plain
    // strtof would stop at the point in "-6.5".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtof skips leading white space by itself, which would let text through that is not purely
    // a number.
    if (text.isEmpty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    char* end = nullptr;
    const float value = strtof_l(text.constData(), &end, cLocale);
    if (end != text.constData() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

VolumeNormalizer& VolumeNormalizer::shared()
{
    static VolumeNormalizer instance;
    return instance;
}

VolumeNormalizer::VolumeNormalizer()
{
    m_executor.setMaxThreadCount(1);
    // A negative timeout keeps the idle thread alive instead of ending and restarting it between
    // files.
    m_executor.setExpiryTimeout(-1);
}

// "+6.5 dB" becomes "6.5 " once unit and sign are removed, then "6.5" after trimming, and gives
// 6.5.
std::optional<float> VolumeNormalizer::parseGainText(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QStringLiteral("dB"), Qt::CaseInsensitive);
    cleaned.remove(u'+');
    const QStringView trimmed = trimSpacesAndTabs(cleaned);
    // Text outside ASCII cannot be part of a number; an embedded NUL would cut the conversion short.
    for (QChar c : trimmed)
        if (c.unicode() == 0 || c.unicode() > 0x7F)
            return std::nullopt;
    const std::optional<float> value = parseFloatWhole(trimmed.toLatin1());
    // strtof also reads "nan" and "inf"; written as a negated "less than", the test refuses both.
    if (!value || !(std::fabs(*value) < 40.0f))
        return std::nullopt;
    return value;
}

// An unreadable gain is passed over and does not hide a readable one. Among several readable track
// gains the last one wins.
std::optional<float> VolumeNormalizer::replayGainFromItems(const std::vector<MetadataItem>& items)
{
    std::optional<float> track, album;
    for (const MetadataItem& item : items) {
        const QString key = item.key ? item.key->toUpper() : QString();
        // A peak is a sample ratio beside its gain ("REPLAYGAIN_TRACK_PEAK"), not a gain.
        if (!key.contains(QLatin1String("REPLAYGAIN")) || key.contains(QLatin1String("PEAK")) || !item.stringValue)
            continue;
        const std::optional<float> gain = parseGainText(*item.stringValue);
        if (!gain)
            continue;
        if (key.contains(QLatin1String("TRACK")))
            track = gain;
        else if (key.contains(QLatin1String("ALBUM")))
            album = gain;
    }
    return track ? track : album;
}

// A mean square of 0.01 is an RMS of 0.1, or -20 dBFS, so the gain is 20 - 18 = +2 dB.
float VolumeNormalizer::gainForMeanSquare(double meanSquare)
{
    // The negated test also catches NaN, which would pass through the clamp.
    if (!(meanSquare > 0))
        return 0;
    const double gain = -20.0 * std::log10(std::sqrt(meanSquare)) - 18.0;
    return static_cast<float>(std::clamp(gain, -15.0, 15.0));
}

std::optional<float> VolumeNormalizer::readReplayGainNow(const QString& path)
{
    const auto items = TagReader::readItems(path);
    if (!items)
        return std::nullopt;
    return replayGainFromItems(*items);
}

VolumeNormalizer::Loudness VolumeNormalizer::measureLoudnessNow(const QString& path)
{
    const std::optional<PcmPower> power = PcmReader::measure(path, kMeasuredSeconds);
    Loudness loudness;
    if (!power)
        return loudness;
    // Guards the divisions below. A file with nothing to measure gets 0 dB, unlike a failed
    // reading, which leaves the gain empty.
    if (power->channels <= 0 || power->frames <= 0) {
        loudness.gain = 0.0f;
        return loudness;
    }
    // Each channel's sum becomes a mean over the frames, and these are averaged over the channels:
    // means of 0.02 and 0 give 0.01.
    double sum = 0;
    for (double channelSum : power->sumOfSquares)
        sum += channelSum / static_cast<double>(power->frames);
    loudness.gain = gainForMeanSquare(sum / power->channels);
    // Fewer frames than were asked for: the decoding reached the end.
    if (power->sampleRate > 0 && power->frames < qint64(std::floor(power->sampleRate * kMeasuredSeconds)))
        loudness.decodedSeconds = double(power->frames) / power->sampleRate;
    return loudness;
}

std::optional<float> VolumeNormalizer::analyzeLoudnessNow(const QString& path)
{
    return measureLoudnessNow(path).gain;
}

// The path is taken by value because a coroutine's frame keeps its own copy, while a reference
// could dangle after the suspension.
QCoro::Task<std::optional<float>> VolumeNormalizer::readReplayGain(QString path)
{
    // Futures in named locals: GCC 12 mishandles temporaries inside co_await expressions.
    QFuture<std::optional<float>> future = QtConcurrent::run(&m_executor, &VolumeNormalizer::readReplayGainNow, path);
    std::optional<float> gain = co_await future;
    co_return gain;
}

QCoro::Task<std::optional<float>> VolumeNormalizer::analyzeLoudness(QString path)
{
    QFuture<std::optional<float>> future = QtConcurrent::run(&m_executor, &VolumeNormalizer::analyzeLoudnessNow, path);
    std::optional<float> gain = co_await future;
    co_return gain;
}

}  // namespace sondrel
