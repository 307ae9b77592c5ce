// Opening a file for reading only when it is a regular one, never waiting on a special file.

#include "platform/RegularFile.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <vector>

using namespace sondrel;

namespace {
using RegularFileTest = test::IsolatedTest;
}  // namespace

TEST_F(RegularFileTest, ARegularFileIsReadAtAnyOffset)
{
    const QString path = tempPath(QStringLiteral("común.bin"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write("0123456789") == 10);
    }
    const QString link = tempPath(QStringLiteral("enlace.bin"));
    ASSERT_TRUE(QFile::link(path, link));

    for (const QString& name : {path, link}) {
        const RegularFile file(name);
        ASSERT_TRUE(file.isOpen()) << name.toStdString();
        EXPECT_EQ(file.size(), 10);
        char bytes[8] = {};
        EXPECT_EQ(file.readAt(bytes, 4, 3), 4);
        EXPECT_EQ(QByteArray(bytes, 4), QByteArray("3456"));
        EXPECT_EQ(file.readAt(bytes, 8, 6), 4) << "short at the end";
        EXPECT_EQ(QByteArray(bytes, 4), QByteArray("6789"));
        EXPECT_EQ(file.readAt(bytes, 8, 10), 0);
    }
}

TEST_F(RegularFileTest, TheProcessCountsTheBytesItsReadsGave)
{
    // The count checks of how much a reading looked at rely on it: every byte a read gave is counted, once.
    const QString path = tempPath(QStringLiteral("contado.bin"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QByteArray(100000, 'x')) == 100000);
    }
    const RegularFile file(path);
    ASSERT_TRUE(file.isOpen());
    std::vector<char> bytes(70000);
    const qint64 before = RegularFile::bytesReadInProcess();
    EXPECT_EQ(file.readAt(bytes.data(), 70000, 0), 70000);
    EXPECT_EQ(file.readAt(bytes.data(), 70000, 60000), 40000);
    EXPECT_EQ(file.readAt(bytes.data(), 10, 100000), 0);
    EXPECT_EQ(RegularFile::bytesReadInProcess() - before, 110000);
}

TEST_F(RegularFileTest, AnythingElseIsRefusedWithoutWaiting)
{
    // A FIFO with no writer would hold a blocking open forever.
    const QString fifo = tempPath(QStringLiteral("tubo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = tempPath(QStringLiteral("carpeta"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString device = tempPath(QStringLiteral("cero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));

    for (const QString& name : {fifo, folder, device, tempPath(QStringLiteral("no está"))}) {
        const RegularFile file(name);
        EXPECT_FALSE(file.isOpen()) << name.toStdString();
        EXPECT_EQ(file.size(), -1) << name.toStdString();
        EXPECT_LT(file.descriptor(), 0) << name.toStdString();
    }
}
