#include "app/SingleInstance.h"

#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

using namespace sondrel;

namespace {

class SingleInstanceTest : public test::IsolatedTest {
protected:
    QString makeFile(const QString& name)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }
    void record(SingleInstance& instance)
    {
        QObject::connect(&instance, &SingleInstance::openRequested, [this](const QStringList& paths) { opened << paths; });
        QObject::connect(&instance, &SingleInstance::showRequested, [this]() { ++shown; });
    }

    test::PrivateSessionBus bus;
    QList<QStringList> opened;
    int shown = 0;
};

TEST_F(SingleInstanceTest, LocalFileArgumentsKeepOnlyExistingLocalEntries)
{
    const QString song = makeFile(QStringLiteral("a song.mp3"));
    QDir(m_root.path()).mkpath(QStringLiteral("Álbum"));
    const QString folder = QDir(m_root.path()).filePath(QStringLiteral("Álbum"));
    const QStringList arguments{
        QStringLiteral("--verbose"),
        song,
        QStringLiteral("a song.mp3"),  // relative to the working folder
        QUrl::fromLocalFile(folder).toString(),
        QStringLiteral("http://example.com/x.mp3"),
        tempPath(QStringLiteral("missing.flac")),
        QString(),
    };
    EXPECT_EQ(SingleInstance::localFileArguments(arguments, m_root.path()), (QStringList{song, song, folder}));
    EXPECT_EQ(SingleInstance::acceptedPaths({QStringLiteral("relative.mp3"), song, tempPath("gone.mp3")}),
              QStringList{song});
}

TEST_F(SingleInstanceTest, SecondLaunchHandsItsFilesToTheFirstAndExits)
{
    ASSERT_TRUE(bus.isRunning());
    SingleInstance first(bus.connect(QStringLiteral("first-instance")));
    ASSERT_TRUE(first.becomePrimary());
    record(first);

    // Another process on the same session cannot take the name.
    SingleInstance other(bus.connect(QStringLiteral("other-instance")));
    EXPECT_FALSE(other.becomePrimary());

    const QString song = makeFile(QStringLiteral("tema.flac"));
    const auto result = bus.run(QStringLiteral(SONDREL_EXECUTABLE),
                                {QStringLiteral("--option"), song, QStringLiteral("https://example.com/a.mp3"),
                                 tempPath(QStringLiteral("missing.mp3"))},
                                30000);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QStringList{song});
    EXPECT_EQ(shown, 1);

    // Without files only the show request arrives.
    const auto bare = bus.run(QStringLiteral(SONDREL_EXECUTABLE), {}, 30000);
    EXPECT_EQ(bare.exitCode, 0) << bare.errors.toStdString();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(shown, 2);
}

TEST_F(SingleInstanceTest, PathsFromAPeerAreCheckedAgain)
{
    ASSERT_TRUE(bus.isRunning());
    SingleInstance first(bus.connect(QStringLiteral("first-instance")));
    ASSERT_TRUE(first.becomePrimary());
    record(first);
    // A peer that sends relative or missing paths gets only a show.
    const auto result = bus.run(QStringLiteral("dbus-send"),
                                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                 QStringLiteral("--dest=io.sondrel.Sondrel"), QStringLiteral("/io/sondrel/Sondrel"),
                                 QStringLiteral("io.sondrel.Sondrel.Activate"),
                                 QStringLiteral("array:string:relative.mp3,/no/such/file.mp3")});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(shown, 1);
}

}  // namespace
