#include "platform/Bookmark.h"
#include "support/TestEnvironment.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace sondrel;

class BookmarkTest : public test::IsolatedTest {
protected:
    // A bookmark's stored fields, in their order.
    struct Fields {
        quint32 magic = 0;
        quint16 version = 0;
        QString path;
        quint64 device = 0, inode = 0;
        qint64 size = 0, birthSeconds = 0;
        quint32 birthNanoseconds = 0;
    };

    QString makeFile(const QString& relative, const QByteArray& content = "audio")
    {
        const QString path = tempPath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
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

// A file system reuses a freed inode when it likes; the case is made here instead: a bookmark of a file
// that was removed, whose inode a later file now has (the later file's own bookmark with the removed
// file's path, size and birth time). The later file must not be taken for it.
TEST_F(BookmarkTest, ALaterFileReusingTheInodeIsNotTakenForTheMovedOne)
{
    const QString original = makeFile("music/album/song.mp3");
    const auto fieldsOf = [](const QByteArray& bookmark) {
        QDataStream in(bookmark);
        in.setVersion(QDataStream::Qt_6_4);
        Fields f;
        in >> f.magic >> f.version >> f.path >> f.device >> f.inode >> f.size >> f.birthSeconds >> f.birthNanoseconds;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        return f;
    };
    const Fields removed = fieldsOf(Bookmark::make(original));
    ASSERT_EQ(removed.version, 2);
    ASSERT_TRUE(QFile::remove(original));
    QThread::msleep(20);  // a later birth time, also on a coarse clock
    const QString later = makeFile("music/other/new.mp3", "later audio");
    Fields reusing = fieldsOf(Bookmark::make(later));
    ASSERT_NE(reusing.size, removed.size);

    const auto bookmarkOf = [](const Fields& f) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << f.magic << f.version << f.path << f.device << f.inode << f.size << f.birthSeconds << f.birthNanoseconds;
        return bytes;
    };
    // The same record with the later file's own size and birth time is found, so the search reaches it...
    reusing.path = original;
    Bookmark::clearCacheForTesting();
    EXPECT_EQ(Bookmark::resolve(bookmarkOf(reusing)), later);
    // ...but not with the removed file's: by birth time where the file system keeps one, else by size.
    reusing.size = removed.size;
    reusing.birthSeconds = removed.birthSeconds;
    reusing.birthNanoseconds = removed.birthNanoseconds;
    Bookmark::clearCacheForTesting();
    EXPECT_FALSE(Bookmark::resolve(bookmarkOf(reusing)).has_value());
    if (removed.birthSeconds != 0) {
        reusing.size = QFileInfo(later).size();  // a birth time that differs is enough
        Bookmark::clearCacheForTesting();
        EXPECT_FALSE(Bookmark::resolve(bookmarkOf(reusing)).has_value());
    }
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
