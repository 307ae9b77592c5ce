#include "platform/Bookmark.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace sondrel;

class BookmarkTest : public test::IsolatedTest {
protected:
    QString makeFile(const QString& relative)
    {
        const QString path = tempPath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
        return path;
    }
};

TEST_F(BookmarkTest, ResolvesInPlaceAfterAMoveToASiblingFolderAndNotAfterDeletion)
{
    const QString original = makeFile("music/album/song.mp3");
    const QByteArray bookmark = Bookmark::make(original);
    ASSERT_FALSE(bookmark.isEmpty());
    EXPECT_EQ(Bookmark::resolve(bookmark), original);

    QDir().mkpath(tempPath("music/other"));
    const QString moved = tempPath("music/other/renamed.mp3");
    ASSERT_TRUE(QFile::rename(original, moved));
    EXPECT_EQ(Bookmark::resolve(bookmark), moved);

    ASSERT_TRUE(QFile::remove(moved));
    EXPECT_FALSE(Bookmark::resolve(bookmark).has_value());
}

TEST_F(BookmarkTest, NoBookmarkForAMissingFileAndGarbageResolvesToNothing)
{
    EXPECT_TRUE(Bookmark::make(tempPath("missing.mp3")).isEmpty());
    EXPECT_FALSE(Bookmark::resolve(QByteArray()).has_value());
    EXPECT_FALSE(Bookmark::resolve(QByteArray("not a bookmark")).has_value());
}

TEST_F(BookmarkTest, ALaterFileReusingTheInodeIsNotTakenForTheMovedOne)
{
    // Free the inode, then create files until one reuses it: the bookmark must not resolve to it.
    const QString original = makeFile("music/album/song.mp3");
    const QByteArray bookmark = Bookmark::make(original);
    const auto inodeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : quint64(0);
    };
    const auto inode = inodeOf(original);
    ASSERT_TRUE(QFile::remove(original));
    QString reused;
    for (int i = 0; i < 200 && reused.isEmpty(); ++i) {
        const QString candidate = makeFile(QStringLiteral("music/other/new-%1.mp3").arg(i));
        if (inodeOf(candidate) == inode)
            reused = candidate;
    }
    if (reused.isEmpty())
        GTEST_SKIP() << "the file system did not reuse the inode";
    EXPECT_FALSE(Bookmark::resolve(bookmark).has_value());
}

TEST_F(BookmarkTest, MovedFilesResolveFromSeveralThreadsAtOnce)
{
    QList<QByteArray> bookmarks;
    QStringList moved;
    QDir().mkpath(tempPath("music/b"));
    for (int i = 0; i < 24; ++i) {
        const QString path = makeFile(QStringLiteral("music/a/%1.mp3").arg(i));
        bookmarks << Bookmark::make(path);
        moved << tempPath(QStringLiteral("music/b/%1.mp3").arg(i));
        ASSERT_TRUE(QFile::rename(path, moved.last()));
    }
    Bookmark::clearCacheForTesting();
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < bookmarks.size(); ++i) {
                    const int k = (i + t * 5) % int(bookmarks.size());
                    if (Bookmark::resolve(bookmarks[k]) != moved[k])
                        ++wrong;
                }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
