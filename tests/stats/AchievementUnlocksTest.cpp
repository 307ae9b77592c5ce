/*
 * Checks the stored record of when a badge was first earned. AchievementUnlocks::record adds the
 * current Clock time for ids without a readable date and returns whether it added any; load and
 * unlockDate read the dates back from UserDefaults. A readable date is kept however often the
 * badge is reported again.
 */
#include "stats/AchievementUnlocks.h"

#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QVariantMap>

using namespace sondrel;

namespace {
class AchievementUnlocksTest : public sondrel::test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Reads m_now at each call, so a test moves time on by adding to the member.
        Clock::setForTesting([this] { return Date::fromUnix(m_now); });
    }
    void TearDown() override
    {
        // Removed before the fixture dies, since the installed function holds a pointer to it.
        Clock::setForTesting({});
        IsolatedTest::TearDown();
    }
    // Counts the changes of the unlock key while action runs and ignores other keys. It relies on
    // the signal arriving during the call, as the connection is cut right after.
    int writes(const std::function<void()>& action)
    {
        int count = 0;
        auto c = QObject::connect(&UserDefaults::standard(), &UserDefaults::changed, [&](const QString& key) {
            if (key == AchievementUnlocks::key)
                ++count;
        });
        action();
        QObject::disconnect(c);
        return count;
    }
    double m_now = 1'700'000'000;
};
}  // namespace

TEST_F(AchievementUnlocksTest, RecordsOnlyNewIdsAndWritesOnce)
{
    EXPECT_TRUE(AchievementUnlocks::load().isEmpty());
    EXPECT_FALSE(AchievementUnlocks::record({}));
    EXPECT_FALSE(UserDefaults::standard().contains(AchievementUnlocks::key));

    EXPECT_EQ(writes([] { EXPECT_TRUE(AchievementUnlocks::record({"critic"})); }), 1);
    m_now += 500;
    // critic is already known, so the mixed list writes once, for centurion, and leaves the
    // earlier date alone.
    EXPECT_EQ(writes([] { EXPECT_TRUE(AchievementUnlocks::record({"centurion", "critic"})); }), 1);
    EXPECT_EQ(writes([] { EXPECT_FALSE(AchievementUnlocks::record({"centurion", "critic"})); }), 0);

    const auto dates = AchievementUnlocks::load();
    EXPECT_EQ(dates.value("critic"), 1'700'000'000);
    EXPECT_EQ(dates.value("centurion"), 1'700'000'500);
    EXPECT_EQ(AchievementUnlocks::unlockDate("centurion"), Date::fromUnix(1'700'000'500));
    EXPECT_FALSE(AchievementUnlocks::unlockDate("digger"));

    // Stored as seconds since 1970 in a dictionary, and read back the same after a restart.
    UserDefaults::reloadForTesting();
    const QVariantMap stored = UserDefaults::standard().dictionaryValue(AchievementUnlocks::key).value();
    EXPECT_EQ(stored.value("critic").toDouble(), 1'700'000'000);
    EXPECT_EQ(AchievementUnlocks::load().size(), 2);
}

TEST_F(AchievementUnlocksTest, AnUnreadableEntryIsSkippedAndTheOthersKept)
{
    // A double and an integer both read as seconds, while a word and a list are passed over, so 2
    // of the 4 entries load.
    UserDefaults::standard().set(AchievementUnlocks::key,
                                 QVariantMap{{"critic", 1'600'000'000.0},
                                             {"centurion", QStringLiteral("ayer")},
                                             {"digger", qint64(1'500'000'000)},
                                             {"polyglot", QVariantList{1, 2}}});
    const auto dates = AchievementUnlocks::load();
    EXPECT_EQ(dates.size(), 2);
    EXPECT_EQ(dates.value("critic"), 1'600'000'000);
    EXPECT_EQ(dates.value("digger"), 1'500'000'000);
    EXPECT_FALSE(AchievementUnlocks::unlockDate("centurion"));

    // Earned again: the unreadable one gets a fresh date, the readable ones keep theirs, and the other
    // unreadable entry is written back untouched.
    EXPECT_TRUE(AchievementUnlocks::record({"critic", "centurion", "digger"}));
    const QVariantMap stored = UserDefaults::standard().dictionaryValue(AchievementUnlocks::key).value();
    EXPECT_EQ(stored.value("critic").toDouble(), 1'600'000'000);
    EXPECT_EQ(stored.value("centurion").toDouble(), m_now);
    EXPECT_EQ(stored.value("digger").toDouble(), 1'500'000'000);
    EXPECT_EQ(stored.value("polyglot").toList().size(), 2);
}

TEST_F(AchievementUnlocksTest, AValueThatIsNoDictionaryReadsAsEmptyAndIsReplaced)
{
    // A plain string where the dictionary belongs counts as no dates, and the next record replaces
    // it.
    UserDefaults::standard().set(AchievementUnlocks::key, QStringLiteral("roto"));
    EXPECT_TRUE(AchievementUnlocks::load().isEmpty());
    EXPECT_TRUE(AchievementUnlocks::record({"critic"}));
    EXPECT_EQ(AchievementUnlocks::load().value("critic"), m_now);
}
