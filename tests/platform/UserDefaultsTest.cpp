/*
 * Checks the settings store from both ends: values set through it have to come back with their
 * exact kind after a reload from its JSON file, and a file it cannot read has to be kept under
 * another name while the store starts empty. The tests share one store, reached through
 * standard(), and fetch it again after a reload instead of using the earlier reference. Writes
 * happen in the background, so a test that looks at the file itself first waits for them.
 */
#include "platform/UserDefaults.h"
#include "support/QtPrinters.h"
#include "support/PermissionsEnforced.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

using namespace sondrel;

class UserDefaultsTest : public test::IsolatedTest {};

TEST_F(UserDefaultsTest, EveryKindSurvivesAReload)
{
    auto& defaults = UserDefaults::standard();
    // Split in two because the "b" of "bytes" would be read as another hex digit of \xFF. The
    // explicit length, 2 + 5 = 7, is needed since the first byte is a NUL, where a measured length
    // would stop at 0.
    const QByteArray data("\x00\xFF" "bytes", 7);
    // An eighth is exact in binary, so the seconds can be compared for equality below without a
    // tolerance.
    const Date date{123456789.125};
    defaults.set("flag", true);
    defaults.set("count", 42);
    defaults.set("ratio", 2.0);
    defaults.set("name", QStringLiteral("ñandú \"citado\""));
    defaults.set("blob", data);
    defaults.set("when", QVariant::fromValue(date));
    defaults.set("ids", QStringList{QStringLiteral("a"), QStringLiteral("b")});
    defaults.set("variants", QVariantMap{{QStringLiteral("x"), QStringLiteral("dark")}, {QStringLiteral("n"), 3}});

    // Nothing waits for the writes here: changes still pending must not be lost by a reload.
    UserDefaults::reloadForTesting();
    auto& again = UserDefaults::standard();
    EXPECT_EQ(again.boolValue("flag"), true);
    EXPECT_EQ(again.integerValue("count"), 42);
    // A double stays a double even when integral, and is not an integer.
    EXPECT_EQ(again.numberValue("ratio"), 2.0);
    EXPECT_FALSE(again.integerValue("ratio").has_value());
    EXPECT_EQ(again.stringValue("name"), QStringLiteral("ñandú \"citado\""));
    EXPECT_EQ(again.dataValue("blob"), data);
    ASSERT_TRUE(again.dateValue("when").has_value());
    EXPECT_EQ(again.dateValue("when")->seconds, date.seconds);
    EXPECT_EQ(again.stringListValue("ids"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    const auto map = again.dictionaryValue("variants");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->value("n").toLongLong(), 3);
    // Not every value is a text, so it is no map of texts.
    EXPECT_FALSE(again.stringMapValue("variants").has_value());
}

TEST_F(UserDefaultsTest, AnIdentifierListIsStoredAndReadAsItsTexts)
{
    const QList<QUuid> ids{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    QStringList texts;
    // QUuid gives lower-case text in braces by default; the store's form is upper case without
    // them.
    for (const QUuid& id : ids)
        texts << id.toString(QUuid::WithoutBraces).toUpper();
    auto& defaults = UserDefaults::standard();
    defaults.set("queue", QVariant::fromValue(ids));
    // Read back as texts before and after the file is written and read again.
    EXPECT_EQ(defaults.stringListValue("queue"), texts);
    // The list is turned into plain values by set() already, not first by the trip through the
    // file, so a reader sees the same kind before and after a restart.
    EXPECT_EQ(defaults.object("queue").typeId(), QMetaType::QVariantList);
    ASSERT_TRUE(defaults.waitForWrites());
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks at the raw bytes, so a matching pair of faults in writing and reading could not hide a
    // different form on disk.
    EXPECT_TRUE(file.readAll().contains(texts[1].toUtf8()));
    UserDefaults::reloadForTesting();
    EXPECT_EQ(UserDefaults::standard().stringListValue("queue"), texts);
}

TEST_F(UserDefaultsTest, KeysAndTextsHoldingNulAreWrittenAndReadBackWhole)
{
    // The file as a fuzzer made it: a key cut at its NUL would be written as "a" a second time, read back false.
    const auto values = UserDefaults::decodeFile(R"({"a":true,"a\u0000b":false})");
    ASSERT_TRUE(values.has_value());
    const QString nulKey = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    EXPECT_EQ(values->keys(), (QStringList{QStringLiteral("a"), nulKey}));
    const auto written = UserDefaults::encodeFile(*values);
    ASSERT_TRUE(written.has_value());
    // Compared byte for byte: the NUL has to leave as the six characters of its escape, and
    // neither key may be dropped or doubled.
    EXPECT_EQ(*written, QByteArray(R"({"a":true,"a\u0000b":false})"));
    const auto again = UserDefaults::decodeFile(*written);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->value(QStringLiteral("a")), QVariant(true));
    EXPECT_EQ(again->value(nulKey), QVariant(false));

    // Through the store and its file: a top-level key, a dictionary's key and a text.
    auto& defaults = UserDefaults::standard();
    const QString text = QStringLiteral("ñ") + QChar(u'\0') + QStringLiteral("z");
    defaults.set(QStringLiteral("x"), 1);
    defaults.set(QStringLiteral("x") + QChar(u'\0'), text);
    // The two keys differ only by a trailing NUL. Holding 1 and 2, they show after the reload
    // whether one has overwritten the other.
    defaults.set(QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), 1}, {QStringLiteral("k") + QChar(u'\0'), 2}});
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults::reloadForTesting();
    auto& reloaded = UserDefaults::standard();
    EXPECT_EQ(reloaded.integerValue(QStringLiteral("x")), 1);
    EXPECT_EQ(reloaded.stringValue(QStringLiteral("x") + QChar(u'\0')), text);
    EXPECT_EQ(reloaded.dictionaryValue(QStringLiteral("map")),
              (QVariantMap{{QStringLiteral("k"), qint64(1)}, {QStringLiteral("k") + QChar(u'\0'), qint64(2)}}));
}

TEST_F(UserDefaultsTest, KindsAreExact)
{
    auto& defaults = UserDefaults::standard();
    defaults.set("textTrue", QStringLiteral("true"));
    defaults.set("one", 1);
    EXPECT_FALSE(defaults.boolValue("textTrue").has_value());
    EXPECT_FALSE(defaults.boolValue("one").has_value());
    EXPECT_FALSE(defaults.stringValue("one").has_value());
    // The one conversion allowed here is from integer to number: 1 reads as 1.0, while the double
    // 2.0 in the first test does not read as an integer.
    EXPECT_EQ(defaults.numberValue("one"), 1.0);
}

TEST_F(UserDefaultsTest, PresenceAndRemovalPersist)
{
    auto& defaults = UserDefaults::standard();
    defaults.set("session.index", 3);
    EXPECT_TRUE(defaults.contains("session.index"));
    defaults.remove("session.index");
    EXPECT_FALSE(defaults.contains("session.index"));
    // The removal has to reach the file too, or the reload would bring the 3 back.
    UserDefaults::reloadForTesting();
    EXPECT_FALSE(UserDefaults::standard().contains("session.index"));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideNotLost)
{
    const QString path = UserDefaults::standard().filePath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written past the store, which learns of it only by the reload that follows.
    file.write("{not json");
    file.close();
    UserDefaults::reloadForTesting();
    EXPECT_TRUE(UserDefaults::standard().keys().isEmpty());
    // The end of the name is left open by the pattern; a count of exactly one also shows that the
    // file was not set aside twice.
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({QStringLiteral("Sondrel.json.unreadable-*")});
    EXPECT_EQ(aside.size(), 1);
}

TEST_F(UserDefaultsTest, AFileNestedAMillionDeepIsMovedAside)
{
    const QString path = UserDefaults::standard().filePath();
    // The brackets balance, so this is well-formed JSON and only its depth can be the reason to
    // refuse it. A parser that called itself for each bracket could run out of stack here.
    const QByteArray deep = "{\"themeVariantIDs\":" + QByteArray(1'000'000, '[') + QByteArray(1'000'000, ']') + "}";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(deep);
    file.close();
    UserDefaults::reloadForTesting();
    EXPECT_TRUE(UserDefaults::standard().keys().isEmpty());
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({QStringLiteral("Sondrel.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).path() + QLatin1Char('/') + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // All 2,000,020 bytes have to be there: 19 before the brackets, two million brackets and the
    // closing brace.
    EXPECT_EQ(kept.readAll(), deep);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsMovedAsideNotReplaced)
{
    // Something at the file's name that cannot be read as a file (here a folder with content).
    const QString path = UserDefaults::standard().filePath();
    // The inner folder serves as the content to find again under the new name.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    UserDefaults::reloadForTesting();
    auto& defaults = UserDefaults::standard();
    EXPECT_TRUE(defaults.keys().isEmpty());
    defaults.set("flag", true);
    defaults.waitForWrites();
    EXPECT_TRUE(QFileInfo(path).isFile());

    // Listing folders only proves that the thing set aside is the folder itself, not some file
    // written in its place.
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({QStringLiteral("Sondrel.json.unreadable-*")}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QDir(QFileInfo(path).path() + QLatin1Char('/') + aside[0] + QStringLiteral("/inside")).exists());
    UserDefaults::reloadForTesting();
    EXPECT_EQ(UserDefaults::standard().boolValue("flag"), true);
}

TEST_F(UserDefaultsTest, AFileWithoutReadPermissionIsToldAndMovedAside)
{
    UserDefaults::standard().set("flag", true);
    ASSERT_TRUE(UserDefaults::standard().waitForWrites());
    const QString path = UserDefaults::standard().filePath();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    {
        // Lives for the reload alone, so the checks after the block run without it.
        test::PermissionsEnforced heldToModes;
        UserDefaults::reloadForTesting();
    }
    auto& defaults = UserDefaults::standard();
    EXPECT_TRUE(defaults.keys().isEmpty());
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({QStringLiteral("Sondrel.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    // The message has to give the name the file really got, so the expected text is built from the
    // one found in the folder.
    EXPECT_EQ(defaults.loadProblem(),
              QStringLiteral("No se pudo leer Sondrel.json: no hay permiso para leerlo. Se usan los ajustes predeterminados. "
                             "El archivo original se guardó como %1.")
                  .arg(aside[0]));
    // The refused file has left its old name, so this load finds nothing to complain of and the
    // earlier problem must not linger.
    UserDefaults::reloadForTesting();
    EXPECT_FALSE(UserDefaults::standard().loadProblem());
}

// A change returns before the file is written: the write, and a failure to write, come from the store's own
// thread, and are told on a later turn of the event loop, or when asked to wait for them.
TEST_F(UserDefaultsTest, ChangesAreWrittenAfterwardsAndAFailureIsToldOnce)
{
    auto& defaults = UserDefaults::standard();
    const QString path = defaults.filePath();
    const QString folder = QFileInfo(path).path();
    // The folder has to go first, since a plain file cannot take a name that a folder still holds.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);  // the configuration folder is a file: nothing can be written under it
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList told;
    QObject listener;  // the store outlives the test: its failures are no longer heard once the test is over
    QObject::connect(&defaults, &UserDefaults::writeFailed, &listener,
                     [&](const QString& name, const QString&) { told << name; });

    defaults.set("userName", QStringLiteral("Ana"));
    defaults.set("userBio", QStringLiteral("x"));
    EXPECT_TRUE(told.isEmpty()) << "the write ran inside set()";
    EXPECT_FALSE(defaults.waitForWrites());
    // Two changes failed, yet one message came, and it names the file and not a key.
    EXPECT_EQ(told, QStringList{QStringLiteral("Sondrel.json")});
    defaults.set("flag", true);
    EXPECT_FALSE(defaults.waitForWrites());
    // Gives a message still queued the chance to arrive, so that a second one would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1) << "a run of failures is told once";

    // Only the blocking file is removed; the store has to make the folder again by itself.
    ASSERT_TRUE(QFile::remove(folder));
    defaults.set("volume", 0.5);
    EXPECT_TRUE(defaults.waitForWrites());
    EXPECT_TRUE(defaults.writeError().isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto values = UserDefaults::decodeFile(file.readAll());
    ASSERT_TRUE(values);
    // These two were set while writing failed. Finding them beside the volume shows that a failed
    // write loses no change: the next one that succeeds carries them along.
    EXPECT_EQ(values->value("userName"), QStringLiteral("Ana"));
    EXPECT_EQ(values->value("flag"), true);
    EXPECT_EQ(values->value("volume"), 0.5);
    EXPECT_EQ(told.size(), 1);
}
