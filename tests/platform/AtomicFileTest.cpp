// Whole-file writes on a full disk and the modes they leave.

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace sondrel;

namespace {

class AtomicFileTest : public test::IsolatedTest {
protected:
    // Gives an empty array for a file that can't be opened as well as for an empty one. The
    // contents compared below are never empty, so a vanished file still fails the comparison.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static mode_t mode(const QString& path)
    {
        struct stat info {};
        // The mask drops the file type bits, which leaves values such as 0644 to compare with; a
        // failed stat gives 0, which matches none of the expected modes.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would be
    // noticed.
    QStringList folderEntries() const { return QDir(tempPath({})).entryList(QDir::Files | QDir::Hidden); }
};

}  // namespace

// Content that fits in the file's buffer (so that only the closing flush meets the limit) and content larger
// than it, each streamed in one piece and in small pieces.
TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFileAndSaysSo)
{
    struct Case {
        const char* name;
        qsizetype size;
        qsizetype piece;
    };
    const Case cases[] = {{"buffered", 6500, 6500}, {"buffered in pieces", 9000, 100}, {"large", 200'000, 200'000},
                          {"large in pieces", 200'000, 4096}};
    const QString path = tempPath(QStringLiteral("datos.json"));
    const QByteArray old(3000, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(path, old));
        const QStringList before = folderEntries();
        const QByteArray content(c.size, 'n');

        bool written = true;
        QString error;
        {
            // The old 3,000 bytes fit under this limit and each case's size is over it, from 6,500
            // up.
            test::FileSizeLimit limit(4096);
            AtomicFile file(path);
            ASSERT_TRUE(file.open());
            // The result of each write is dropped, so commit() has to report a failure from an
            // earlier piece as well. The last piece is cut to what is left: 200,000 bytes in
            // pieces of 4,096 end with one of 3,392.
            for (qsizetype at = 0; at < content.size(); at += c.piece)
                file.write(content.constData() + at, std::min(c.piece, content.size() - at));
            written = file.commit();
            error = file.errorString();
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(read(path), old);
        EXPECT_EQ(folderEntries(), before) << "no temporary file is left";

        {
            test::FileSizeLimit limit(4096);
            written = writeFileAtomically(path, content, &error);
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(read(path), old);
    }
    // Within the limit the same writes go through.
    test::FileSizeLimit limit(4096);
    EXPECT_TRUE(writeFileAtomically(path, QByteArray(4000, 'n')));
    EXPECT_EQ(read(path), QByteArray(4000, 'n'));
}

TEST_F(AtomicFileTest, PrivateFilesAre0600AndSharedOnesKeepTheirMode)
{
    // A fixed mask makes the usual mode predictable: 0666 without the bits of 022 is 0644.
    const mode_t mask = ::umask(022);
    const QString fresh = tempPath(QStringLiteral("nuevo.json"));
    const QString widened = tempPath(QStringLiteral("viejo.json"));
    const QString exported = tempPath(QStringLiteral("lista.m3u"));
    ASSERT_TRUE(writeFileAtomically(widened, "viejo", nullptr, FileAccess::usual));
    ASSERT_EQ(mode(widened), 0644u);

    EXPECT_TRUE(writeFileAtomically(fresh, "nuevo"));
    // This file exists as 0644 from above; a write with the default access must narrow it to 0600,
    // not carry the old mode over.
    EXPECT_TRUE(writeFileAtomically(widened, "nuevo"));
    EXPECT_TRUE(writeFileAtomically(exported, "#EXTM3U\n", nullptr, FileAccess::usual));
    EXPECT_EQ(mode(fresh), 0600u);
    EXPECT_EQ(mode(widened), 0600u);
    EXPECT_EQ(mode(exported), 0644u);
    ::umask(mask);
}
