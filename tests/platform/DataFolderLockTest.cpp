/*
 * Checks that a folder's lock has one holder at a time, even between two lock objects of one
 * process, and that it is free once the holder is destroyed.
 */
#include "platform/DataFolderLock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QProcess>

#include <memory>

#include <unistd.h>

using namespace sondrel;

namespace {

class DataFolderLockTest : public test::IsolatedTest {};

TEST_F(DataFolderLockTest, OneHolderAtATimeAndFreeAgainWhenItGoes)
{
    const QString folder = tempPath(QStringLiteral("datos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto first = std::make_unique<DataFolderLock>(folder);
    ASSERT_EQ(first->tryLock(), DataFolderLock::Result::acquired);
    EXPECT_TRUE(first->isLocked());

    DataFolderLock second(folder);
    EXPECT_EQ(second.tryLock(), DataFolderLock::Result::heldElsewhere);
    EXPECT_EQ(second.holderProcessId(), qint64(::getpid()));
    EXPECT_FALSE(second.isLocked());
    // A program started meanwhile does not keep it.
    QProcess child;
    // Started while the lock is held, and running for longer than the check below: had the child
    // inherited the lock, the second tryLock() would still find it taken.
    child.start(QStringLiteral("sleep"), {QStringLiteral("5")});
    ASSERT_TRUE(child.waitForStarted());

    first.reset();
    EXPECT_EQ(second.tryLock(), DataFolderLock::Result::acquired);
    child.kill();
    child.waitForFinished();
}

TEST_F(DataFolderLockTest, AFolderThatCannotHoldTheFileFails)
{
    // The parent folders are not created first, so there is nowhere to put the lock file.
    DataFolderLock lock(tempPath(QStringLiteral("no/such/folder")));
    EXPECT_EQ(lock.tryLock(), DataFolderLock::Result::failed);
    EXPECT_FALSE(lock.errorString().isEmpty());
}

}  // namespace
