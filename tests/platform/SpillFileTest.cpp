// Bytes kept in a spill file whose file fails under them: a file cut short (reads come back short, a touch of its
// mapped pages raises SIGBUS) and a file whose bytes were overwritten (reads succeed with other bytes). Nothing
// read back is other than what was stored, and nothing ends the process.

#include "platform/Json.h"
#include "platform/SpillFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <numeric>

#include <unistd.h>

using namespace sondrel;

namespace {

QByteArray pattern(char seed, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 13);
    return bytes;
}

class SpillFileTest : public test::IsolatedTest {
protected:
    QString folder()
    {
        const QString path = tempPath(QStringLiteral("spill"));
        QDir().mkpath(path);
        return path;
    }
};

struct Fault {
    const char* name;
    std::function<void(int fd)> apply;
};

const Fault kFaults[] = {
    {"file cut short", [](int fd) { ASSERT_EQ(::ftruncate(fd, 0), 0); }},
    {"bytes overwritten with zeros",
     [](int fd) {
         const QByteArray zeros(1 << 20, '\0');
         ASSERT_EQ(::pwrite(fd, zeros.constData(), size_t(zeros.size()), 0), zeros.size());
     }},
};

TEST_F(SpillFileTest, BytesThatNoLongerReadBackAsStoredAreRefusedAndTheirMappingDoesNotEndTheProcess)
{
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        SpillFile spill(folder());
        const QByteArray first = pattern('a', 70000), second = pattern('b', 300);
        const std::optional<QByteArray> a = spill.store(first, SpillFile::checksum(first));
        const std::optional<QByteArray> b = spill.store(second, SpillFile::checksum(second));
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(spill.holds(a->constData()));
        EXPECT_EQ(SpillFile::readBack(*a), first);
        EXPECT_EQ(SpillFile::storedChecksum(b->constData(), size_t(b->size())), SpillFile::checksum(second));
        const size_t damageBefore = SpillFile::damageCount();
        const size_t faultsBefore = SpillFile::mappingFaults();

        fault.apply(spill.descriptorForTesting());

        EXPECT_FALSE(SpillFile::readBack(*a));
        EXPECT_FALSE(SpillFile::readBack(*b));
        EXPECT_FALSE(SpillFile::readBack(QByteArray::fromRawData(a->constData() + 100, 50)))
            << "a part of a value is checked as the whole";
        std::vector<char> out(size_t(first.size()));
        EXPECT_EQ(SpillFile::copyOut(a->constData(), out.size(), out.data()), SpillFile::Read::failed);
        EXPECT_TRUE(spill.damaged());
        EXPECT_GE(SpillFile::damageCount(), damageBefore + 4);

        // A writer given them refuses to go on rather than write what it read.
        QByteArray written;
        {
            json::Writer writer(&written);
            writer.startArray().value(*b).endArray();
            EXPECT_FALSE(writer.ok());
            EXPECT_TRUE(writer.unreadableBytes());
        }
        EXPECT_FALSE(written.contains(second.toBase64()));

        // Read through the mapping, as code that only compares or hashes them does: the process goes on.
        const qint64 sum = std::accumulate(a->cbegin(), a->cend(), qint64(0));
        EXPECT_NE(sum, std::accumulate(first.cbegin(), first.cend(), qint64(0)));
        if (std::string_view(fault.name) == "file cut short") {
            EXPECT_GT(SpillFile::mappingFaults(), faultsBefore);
        }

        // Bytes in memory are not looked for in spill files.
        EXPECT_EQ(SpillFile::copyOut(first.constData(), out.size(), out.data()), SpillFile::Read::notHeld);
        EXPECT_EQ(SpillFile::readBack(first), first);
    }
}

}  // namespace
