// The encoder's delay read from an MP4 file whose header values are at the edge of 64 bits: a media duration
// past 2^63, or an "iTunSMPB" text whose priming and length add up past it.

#include "platform/EncoderDelay.h"

#include "support/CraftedFiles.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

using namespace sondrel;
using namespace sondrel::test;

namespace {

class EncoderDelayTest : public IsolatedTest {
protected:
    QString written(const QString& name, const QByteArray& bytes) const
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }
};

TEST_F(EncoderDelayTest, AMediaDurationPastSixtyThreeBitsGivesNoDelay)
{
    // The edit list alone gives the delay (1,024 samples) of a media of an ordinary length.
    const auto ordinary = EncoderDelay::read(written(QStringLiteral("normal.m4a"), mp4MediaDuration(44100)));
    ASSERT_TRUE(ordinary.has_value());
    EXPECT_EQ(ordinary->priming, 1024);
    EXPECT_EQ(ordinary->timescale, 44100);
    for (const quint64 duration : {quint64(1) << 63, ~quint64(0)}) {
        SCOPED_TRACE(duration);
        EXPECT_FALSE(EncoderDelay::read(written(QStringLiteral("enorme.m4a"), mp4MediaDuration(duration))).has_value());
    }
}

TEST_F(EncoderDelayTest, PrimingAndLengthAddingUpPastSixtyFourBitsLeaveTheEndOpen)
{
    const auto withText = [&](qint64 priming, qint64 length) {
        const QString path = written(QStringLiteral("smpb-%1.m4a").arg(priming), mp4MediaDuration(44100));
        TagLib::MP4::File file(QFile::encodeName(path).constData());
        const QString text = QStringLiteral(" 00000000 %1 00000000 %2").arg(priming, 16, 16, QLatin1Char('0')).arg(length, 16, 16, QLatin1Char('0'));
        file.tag()->setItem("----:com.apple.iTunes:iTunSMPB", TagLib::StringList(TagLib::String(text.toStdString())));
        EXPECT_TRUE(file.save());
        return EncoderDelay::read(path);
    };
    const auto ordinary = withText(2112, 44100);
    ASSERT_TRUE(ordinary.has_value());
    EXPECT_EQ(ordinary->firstSample(44100), 2112);
    EXPECT_EQ(ordinary->endSample(44100), 2112 + 44100);
    const auto huge = withText(qint64(1) << 62, qint64(1) << 62);
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(huge->priming, qint64(1) << 62);
    EXPECT_EQ(huge->endSample(44100), -1);
}

}  // namespace
