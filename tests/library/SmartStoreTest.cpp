/*
 * Drives the library store's smart playlists through its JSON file and the user's settings, and
 * checks what a launch loads, seeds, rewrites and saves. A typical test puts a starting state in
 * the file or the settings, calls launch() to replace the store with one that reads that state,
 * then compares the lists in memory with the ones decoded from the file. What passes from one
 * launch to the next is the lists file and the settings, which hold older lists and the flag that
 * the defaults were offered. That state has to be in place before launch(), because the decisions
 * under test are taken while loading. The clock stands still, so stamped dates can be compared
 * exactly.
 */
#include "app/LibraryServices.h"
#include "library/LibraryManager.h"
#include "library/SmartEvaluator.h"

#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "support/QtPrinters.h"
#include "support/SettingsWriterHold.h"
#include "support/TestEnvironment.h"
#include "sync/CloudSyncManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// The time of every test here until it sets another. It is far from the 1000.25 that smartList()
// gives as creation date, so a stamp made by the store can't be mistaken for one that came with
// the list.
const Date kStoreNow{790000000.0};
// Set once the defaults have been dealt with, even when none of them was added. markSeeded() sets
// it beforehand, and other tests read it back after a launch.
const QString kSeededKey = QStringLiteral("defaultSmartPlaylistsSeeded_v10");

// Each rule gets an id of its own, which lets a test follow the rule through a rewrite that
// changes its type, value and sub-mode.
SmartRule storeRule(RuleType type, QString value = {}, QString subMode = {}, bool negated = false)
{
    // The braces take the negation before the sub-mode, the reverse of this helper's parameters.
    return SmartRule{QUuid::createUuid(), type, std::move(value), negated, std::move(subMode)};
}

// dateModified is left unset here: it is the store that stamps it when a list is added or updated.
SmartPlaylist smartList(const QString& name, QList<SmartRule> rules = {}, const QString& symbol = QStringLiteral("music.note"))
{
    SmartPlaylist list;
    list.id = QUuid::createUuid();
    list.name = name;
    list.rules = std::move(rules);
    list.symbolName = symbol;
    list.colorHex = QStringLiteral("#123456");
    list.dateCreated = Date{1000.25};
    return list;
}

// Keeps order and duplicates, so one comparison checks which lists there are, where they stand and
// how often, as with "A", "B", "A".
QStringList names(const QList<SmartPlaylist>& lists)
{
    QStringList out;
    for (const auto& l : lists)
        out << l.name;
    return out;
}

class SmartStore : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so that the singletons are dropped and made
        // again while its environment stands.
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        // Every store of the test is wired to the sync client as the application wires it.
        installLibraryServices();
        // Set before a test's first launch(), since seeding stamps its dates during the load.
        Clock::setForTesting([] { return kStoreNow; });
    }
    void TearDown() override
    {
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        IsolatedTest::TearDown();
    }

    // Worked out again on each call: one test moves to a new folder for each of its cases, and the
    // path has to follow.
    static QString filePath() { return appSupportPath(QStringLiteral("smart_playlists.json")); }

    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper:
    // the calling test goes on, already marked as failed.
    static void writeFile(const QByteArray& bytes) { ASSERT_TRUE(writeFileAtomically(filePath(), bytes)); }
    static void writeFile(const QList<SmartPlaylist>& lists) { writeFile(*encodeSmartPlaylists(lists)); }

    // A file that can't be opened gives nullopt, which is never equal to a list, not even to an
    // empty one. EXPECT_EQ(readFile(), lists) therefore also proves that the file is there.
    static std::optional<QList<SmartPlaylist>> readFile()
    {
        QFile file(filePath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return decodeSmartPlaylists(file.readAll());
    }

    // With the flag set the store offers no defaults, so a test finds only the lists it wrote
    // itself.
    static void markSeeded() { UserDefaults::standard().set(kSeededKey, true); }

    // A fresh store, loaded from the current files, as at a launch.
    static LibraryManager& launch()
    {
        // Drops the store of the launch before. References taken from it must not be used after
        // this, which is why tests that launch again first copy the lists or ids they still need.
        LibraryManager::resetForTesting();
        return LibraryManager::shared();
    }
};

}  // namespace

// With no lists file, no older lists and no flag, this counts as a first launch. That one launch
// has to create the lists, save them and set the flag.
TEST_F(SmartStore, FirstLaunchSeedsTheFiveDefaultsIntoTheFile)
{
    LibraryManager& store = launch();
    const QList<SmartPlaylist>& lists = store.smartPlaylists();
    ASSERT_EQ(names(lists), (QStringList{QStringLiteral("Mejor puntuadas"), QStringLiteral("Más salteadas"),
                                         QStringLiteral("Más reproducidas"), QStringLiteral("Sin calificar"),
                                         QStringLiteral("Nunca escuchadas")}));
    // Holds only what differs between the defaults. What they share, such as matchAll, the sort
    // order and the dates, is checked against fixed values in the loop.
    struct Expected {
        RuleType type;
        const char* value;
        const char* subMode;
        std::optional<qint64> limit;
        const char* symbol;
        const char* color;
    };
    // In the order of the names checked above, as the loop pairs them by index: row 1 is "Más
    // salteadas", with the value "1", the sub-mode "moreThan" and a limit of 50.
    const Expected expected[] = {
        {RuleType::ratingAtLeast, "4", "", std::nullopt, "star.fill", "#F59E0B"},
        {RuleType::mostSkipped, "1", "moreThan", 50, "bolt.fill", "#EF4444"},
        {RuleType::mostPlayed, "2", "", 50, "flame.fill", "#10B981"},
        {RuleType::ratingAtLeast, "", "unrated", std::nullopt, "sparkle", "#94A3B8"},
        {RuleType::notPlayedInDays, "", "never", std::nullopt, "moon.fill", "#8B5CF6"},
    };
    QSet<QUuid> ids;
    for (int i = 0; i < 5; ++i) {
        const SmartPlaylist& l = lists[i];
        SCOPED_TRACE(l.name.toStdString());
        // Has to stop the test on failure, since the lines below read rules[0].
        ASSERT_EQ(l.rules.size(), 1);
        EXPECT_EQ(l.rules[0].type, expected[i].type);
        EXPECT_EQ(l.rules[0].value, QLatin1String(expected[i].value));
        EXPECT_EQ(l.rules[0].subMode, QLatin1String(expected[i].subMode));
        EXPECT_FALSE(l.rules[0].isNegated);
        EXPECT_TRUE(l.matchAll);
        EXPECT_EQ(l.limit, expected[i].limit);
        EXPECT_EQ(l.sortOrder, SmartSortOrder::smart);
        EXPECT_EQ(l.symbolName, QLatin1String(expected[i].symbol));
        EXPECT_EQ(l.colorHex, QLatin1String(expected[i].color));
        EXPECT_EQ(l.dateCreated, kStoreNow);
        EXPECT_EQ(l.dateModified, kStoreNow);
        ids << l.id << l.rules[0].id;
    }
    // Five lists and five rules give ten ids. The set drops repeats, so an id used twice would
    // leave nine or fewer.
    EXPECT_EQ(ids.size(), 10);
    EXPECT_EQ(readFile(), lists);
    EXPECT_EQ(UserDefaults::standard().boolValue(kSeededKey), true);
}

TEST_F(SmartStore, DefaultsAreOfferedOnceOnly)
{
    // The id is copied out because the deletion changes the list it comes from. Index 1 is "Más
    // salteadas".
    const QUuid deleted = launch().smartPlaylists()[1].id;
    LibraryManager::shared().deleteSmartPlaylist(deleted);
    ASSERT_EQ(LibraryManager::shared().smartPlaylists().size(), 4);

    // Five less one is four, and the new store reads those four from the file without filling the
    // gap.
    EXPECT_EQ(launch().smartPlaylists().size(), 4);
    // Even an empty library with no file does not bring them back.
    QFile::remove(filePath());
    // The flag is still in the settings, so a missing file now means an empty library and not a
    // first launch.
    EXPECT_TRUE(launch().smartPlaylists().isEmpty());
    EXPECT_FALSE(QFile::exists(filePath())) << "without a readable file only the first seeding saves";
}

TEST_F(SmartStore, SeedingSkipsNamesInUseAndGoesFirst)
{
    // Lists the settings kept before the library had files of its own, and before the flag.
    UserDefaults::standard().set(LibraryManager::smartPlaylistsKey,
                                 *encodeSmartPlaylists({smartList(QStringLiteral("Mejor puntuadas")), smartList(QStringLiteral("Mías"))}));
    const QList<SmartPlaylist>& lists = launch().smartPlaylists();
    // Of the five defaults "Mejor puntuadas" is left out because its name is taken. The other four
    // go before the two older lists, which keep their own order: six in all.
    EXPECT_EQ(names(lists), (QStringList{QStringLiteral("Más salteadas"), QStringLiteral("Más reproducidas"),
                                         QStringLiteral("Sin calificar"), QStringLiteral("Nunca escuchadas"),
                                         QStringLiteral("Mejor puntuadas"), QStringLiteral("Mías")}));
    // The icon shows whose list was kept: the default of that name would have "star.fill".
    EXPECT_EQ(lists[4].symbolName, QStringLiteral("music.note"));
    EXPECT_EQ(readFile(), lists);
    EXPECT_EQ(UserDefaults::standard().boolValue(kSeededKey), true);
}

// The flag that the defaults were offered lives in the settings file. Losing that file or finding it damaged adds
// nothing to the user's lists (nor to none at all), at that launch or after; a first launch still gets them once.
TEST_F(SmartStore, ALostOrDamagedSettingsFileAddsNothingToTheLists)
{
    // Makes a damage step that writes the given bytes over the settings. The inner lambda holds
    // its own copy, since it runs long after this call has returned.
    const auto replaced = [](QByteArray bytes) {
        return [bytes](const QString& path) { ASSERT_TRUE(writeFileAtomically(path, bytes)); };
    };
    struct Case {
        const char* what;
        std::function<void(const QString&)> damage;
        bool told;  // the settings file is set aside and the problem told
    };
    // Whatever can't be read as a JSON object counts as damage and is told, even a well-formed
    // list that has the flag inside. A missing file, or a sound object without the flag, is no
    // problem to tell, yet must not bring the defaults back either.
    const Case cases[] = {
        {"cut in half", [](const QString& path) {
             // ReadWrite opens the file without emptying it, so size() still gives the full length
             // to halve.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(file.size() / 2));
         }, true},
        {"zero-filled", [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             const qint64 size = file.size();
             ASSERT_GT(size, 0);
             // Writing starts at position 0 and covers the old length exactly: the size stays the
             // same and no byte of the old text is left.
             ASSERT_EQ(file.write(QByteArray(size, '\0')), size);
         }, true},
        {"emptied", replaced({}), true},
        {"a JSON list", replaced("[{\"defaultSmartPlaylistsSeeded_v10\":true}]"), true},
        {"deleted", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, false},
        {"an object without the flag", replaced("{\"userName\":\"Ana\"}"), false},
    };
    // The second entry is a user who deleted every list. The lists file then holds an empty list,
    // which must still count as a library stored before.
    const QList<QStringList> kept{{QStringLiteral("Mías"), QStringLiteral("Rock nacional")}, {}};
    int folder = 0;
    for (const Case& c : cases) {
        for (const QStringList& userLists : kept) {
            SCOPED_TRACE(std::string(c.what) + ", lists kept: " + userLists.join(QStringLiteral(", ")).toStdString());
            // Six kinds of damage times two sets of lists use the folders 1 to 12. Without a new
            // folder the files of the case before would be found, and the five defaults asserted
            // below would not be seeded.
            test::isolateXdg(m_root.filePath(QString::number(++folder)));
            // A first launch, then the user's own lists in place of the defaults.
            LibraryManager& first = launch();
            ASSERT_EQ(first.smartPlaylists().size(), 5);
            // Goes through a copy, because each deletion changes the store's own list during the
            // loop.
            for (const SmartPlaylist& list : QList<SmartPlaylist>(first.smartPlaylists()))
                first.deleteSmartPlaylist(list.id);
            for (const QString& name : userLists)
                first.addSmartPlaylist(smartList(name));
            // Settings are written in the background. A write still pending here could land after
            // the damage and replace the damaged file with a sound one.
            ASSERT_TRUE(UserDefaults::standard().waitForWrites());
            const QString settings = UserDefaults::standard().filePath();
            ASSERT_TRUE(QFile::exists(settings));

            c.damage(settings);
            UserDefaults::reloadForTesting();  // as the next launch reads it
            EXPECT_EQ(UserDefaults::standard().loadProblem().has_value(), c.told);
            // The flag is gone, so only the lists file tells the store that this is no first
            // launch.
            EXPECT_EQ(names(launch().smartPlaylists()), userLists);
            // Stops here if the file is missing or can't be decoded, as the next line dereferences
            // the result.
            ASSERT_TRUE(readFile());
            EXPECT_EQ(names(*readFile()), userLists);
            // The flag is set again, so that the next launches decide alike.
            EXPECT_EQ(UserDefaults::standard().boolValue(kSeededKey), true);
            // Waits for the flag to reach the disk, then reads the settings again, so that the
            // check below is about the file and not about the value in memory.
            ASSERT_TRUE(UserDefaults::standard().waitForWrites());
            UserDefaults::reloadForTesting();
            EXPECT_EQ(UserDefaults::standard().boolValue(kSeededKey), true);
            EXPECT_EQ(names(launch().smartPlaylists()), userLists);
        }
    }
}

// A settings file found damaged tells that the user had the application before, even where no library file is left.
TEST_F(SmartStore, ADamagedSettingsFileIsNoFirstLaunch)
{
    // Three hundred zero bytes are neither an empty file nor JSON. No lists file exists in this
    // test, so the damage itself is the only trace of earlier use.
    ASSERT_TRUE(writeFileAtomically(UserDefaults::standard().filePath(), QByteArray(300, '\0')));
    UserDefaults::reloadForTesting();
    // The problem has to be known before the launch, since the store decides about seeding while
    // it loads.
    ASSERT_TRUE(UserDefaults::standard().loadProblem());
    EXPECT_TRUE(launch().smartPlaylists().isEmpty());
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_EQ(UserDefaults::standard().boolValue(kSeededKey), true);
}

// Two rewrites happen on loading: old rule types turn into a newer type with a sub-mode, and old
// icons change for certain pairs of name and icon. Ids and negation stay as they were.
TEST_F(SmartStore, LoadRewritesOldRulesAndIcons)
{
    markSeeded();
    struct Case {
        SmartRule before;
        RuleType type;
        const char* value;
        const char* subMode;
    };
    // A rule is rewritten only if its sub-mode is empty. So unrated with "3" becomes ratingAtLeast
    // with no value and the sub-mode "unrated", while unrated with "atMost" stays as it is.
    // mostSkipped keeps its type and its value "2" and gains "moreThan". The last two types have
    // nothing to rewrite, even without a sub-mode.
    const Case cases[] = {
        {storeRule(RuleType::unrated, QStringLiteral("3")), RuleType::ratingAtLeast, "", "unrated"},
        {storeRule(RuleType::unrated, QStringLiteral("3"), {}, true), RuleType::ratingAtLeast, "", "unrated"},
        {storeRule(RuleType::neverPlayed, QStringLiteral("7")), RuleType::notPlayedInDays, "", "never"},
        {storeRule(RuleType::mostSkipped, QStringLiteral("2")), RuleType::mostSkipped, "2", "moreThan"},
        {storeRule(RuleType::mostSkipped, QStringLiteral("2"), QStringLiteral("never")), RuleType::mostSkipped, "2", "never"},
        {storeRule(RuleType::unrated, QStringLiteral("3"), QStringLiteral("atMost")), RuleType::unrated, "3", "atMost"},
        {storeRule(RuleType::neverSkipped), RuleType::neverSkipped, "", ""},
        {storeRule(RuleType::mostPlayed, QStringLiteral("4")), RuleType::mostPlayed, "4", ""},
    };
    QList<SmartRule> before;
    for (const Case& c : cases)
        before << c.before;

    // The first four lists pair a default's name with an icon to be replaced. The last three each
    // miss one half of such a pair: another icon, another name, or the same name in lower case.
    const QList<SmartPlaylist> written{
        smartList(QStringLiteral("Sin calificar"), before, QStringLiteral("questionmark.circle")),
        smartList(QStringLiteral("Más salteadas"), {}, QStringLiteral("play.circle.fill")),
        smartList(QStringLiteral("Más reproducidas"), {}, QStringLiteral("ear.trianglebadge.exclamationmark")),
        smartList(QStringLiteral("Nunca escuchadas"), {}, QStringLiteral("forward.fill")),
        smartList(QStringLiteral("Sin calificar"), {}, QStringLiteral("star.fill")),
        smartList(QStringLiteral("Otra"), {}, QStringLiteral("forward.fill")),
        smartList(QStringLiteral("sin calificar"), {}, QStringLiteral("questionmark.circle")),
    };
    writeFile(written);

    const QList<SmartPlaylist> loaded = launch().smartPlaylists();
    ASSERT_EQ(loaded.size(), written.size());
    const SmartPlaylist& first = loaded[0];
    // The loop below reads both sides by the same index, so the counts must agree first.
    ASSERT_EQ(first.rules.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const SmartRule& after = first.rules[qsizetype(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(after.id, cases[i].before.id);
        EXPECT_EQ(after.isNegated, cases[i].before.isNegated);
        EXPECT_EQ(after.type, cases[i].type);
        EXPECT_EQ(after.value, QLatin1String(cases[i].value));
        EXPECT_EQ(after.subMode, QLatin1String(cases[i].subMode));
    }
    // One for each list written, in order: four replaced icons, then three left alone, which shows
    // that the name is compared with its case.
    const char* symbols[] = {"sparkle", "bolt.fill", "flame.fill", "moon.fill", "star.fill", "forward.fill",
                             "questionmark.circle"};
    for (int i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(loaded[i].symbolName, QLatin1String(symbols[i])) << i;
    EXPECT_EQ(readFile(), loaded) << "the file is rewritten at every launch that could read it";
}

// Evaluates each old rule as it was written and as the launch rewrote it, plain and negated, and
// expects the same tracks in the same order.
TEST_F(SmartStore, RewrittenRulesSelectTheSameTracks)
{
    QList<Track> tracks;
    for (int i = 0; i < 6; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        // Ratings run from 0 to 4 and the last track has none, so a rewrite that treated "rated 0"
        // and "no rating" differently from the old rule would show. Play counts go 0, 1, 2, 0, 1,
        // 2, and skips from 0 to 5, on both sides of the rule's value of 2.
        t.rating = i == 5 ? std::nullopt : std::optional<qint64>(i);
        t.playCount = i % 3;
        t.skipCount = i;
        t.lastPlayed = kStoreNow - i * 86400.0;
        tracks << t;
    }
    for (const RuleType type : {RuleType::unrated, RuleType::neverPlayed, RuleType::mostSkipped}) {
        for (const bool negated : {false, true}) {
            markSeeded();
            const SmartPlaylist old = smartList(QStringLiteral("x"), {storeRule(type, QStringLiteral("2"), {}, negated)});
            writeFile({old});
            const SmartPlaylist rewritten = launch().smartPlaylists().first();
            // Proves that the rule really was rewritten. Otherwise the comparison below would set
            // a rule against itself and pass without testing anything.
            ASSERT_NE(rewritten.rules.first().subMode, QString());
            SmartEvaluator evaluator(tracks, {}, {}, kStoreNow);
            EXPECT_EQ(evaluator.evaluate(old, tracks), evaluator.evaluate(rewritten, tracks))
                << RuleTypes::rawValue(type).toStdString() << negated;
        }
    }
}

// Lists taken over from the settings are saved just as they are. The old rule type and icon are
// rewritten only when a later launch reads them from the file.
TEST_F(SmartStore, LegacyDataMovesIntoTheFileUnchanged)
{
    const QList<SmartPlaylist> legacy{
        smartList(QStringLiteral("Sin calificar"), {storeRule(RuleType::unrated)}, QStringLiteral("questionmark.circle"))};
    UserDefaults::standard().set(LibraryManager::smartPlaylistsKey, *encodeSmartPlaylists(legacy));
    markSeeded();

    EXPECT_EQ(launch().smartPlaylists(), legacy);
    EXPECT_EQ(readFile(), legacy);
    // The older copy is removed once the file holds the lists, leaving a single source for the
    // next launch.
    EXPECT_FALSE(UserDefaults::standard().contains(LibraryManager::smartPlaylistsKey));

    // From then on the file is read (and rewritten).
    EXPECT_EQ(launch().smartPlaylists().first().symbolName, QStringLiteral("sparkle"));
}

TEST_F(SmartStore, UndecodableLegacyDataIsIgnoredAndKept)
{
    // Well-formed JSON that is not a list of smart playlists. The data stays under its key, and no
    // file is written that would later be read in its place.
    UserDefaults::standard().set(LibraryManager::smartPlaylistsKey, QByteArray("[{\"id\":1}]"));
    markSeeded();
    EXPECT_TRUE(launch().smartPlaylists().isEmpty());
    EXPECT_TRUE(UserDefaults::standard().contains(LibraryManager::smartPlaylistsKey));
    EXPECT_FALSE(QFile::exists(filePath()));
}

// A file that was there, readable or not, tells a library stored before: the defaults are not added to it.
TEST_F(SmartStore, UndecodableFileIsMovedAsideThenLegacyDataApplies)
{
    // One unknown rule type is enough to make the whole file undecodable: "Artista" is the stored
    // form of this type, and "artist" is not accepted for it.
    QByteArray bad = *encodeSmartPlaylists({smartList(QStringLiteral("Mía"), {storeRule(RuleType::artist)})});
    bad.replace("Artista", "artist");
    writeFile(bad);
    const QList<SmartPlaylist> legacy{smartList(QStringLiteral("Vieja"))};
    UserDefaults::standard().set(LibraryManager::smartPlaylistsKey, *encodeSmartPlaylists(legacy));

    const QList<SmartPlaylist> lists = launch().smartPlaylists();
    // Only the older list appears. The flag was not set before this launch, so it is the
    // unreadable file that keeps the defaults out.
    EXPECT_EQ(lists, legacy);
    EXPECT_EQ(readFile(), lists);
    EXPECT_EQ(UserDefaults::standard().boolValue(kSeededKey), true);

    const QStringList aside = QDir(appSupportFolder()).entryList({QStringLiteral("smart_playlists.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(appSupportPath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The bytes are compared, not just the name: the file set aside must still hold all that the
    // user had.
    EXPECT_EQ(kept.readAll(), bad);
}

TEST_F(SmartStore, AddUpdateAndDelete)
{
    markSeeded();
    LibraryManager& store = launch();
    int changes = 0;
    // Runs on the store's own thread, so the count is up to date as soon as each call returns.
    QObject::connect(&store, &LibraryManager::smartPlaylistsChanged, &store, [&] { ++changes; });

    SmartPlaylist a = smartList(QStringLiteral("A"));
    const SmartPlaylist b = smartList(QStringLiteral("B"));
    store.addSmartPlaylist(a);
    store.addSmartPlaylist(b);
    store.addSmartPlaylist(a);  // no check for a duplicate id
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(names(store.smartPlaylists()), (QStringList{"A", "B", "A"}));
    EXPECT_EQ(store.smartPlaylists()[0].dateModified, kStoreNow);
    EXPECT_EQ(readFile(), store.smartPlaylists());

    // Unknown id: nothing changes and nothing is written.
    QFile::remove(filePath());
    store.updateSmartPlaylist(smartList(QStringLiteral("Z")));
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(QFile::exists(filePath()));

    // A minute later, so that a new stamp can be told from the one made when the list was added.
    Clock::setForTesting([] { return kStoreNow + 60; });
    a.name = QStringLiteral("A2");
    store.updateSmartPlaylist(a);
    EXPECT_EQ(changes, 4);
    // Two entries share this id and only the first is updated. The second keeps its name and its
    // earlier stamp.
    ASSERT_EQ(names(store.smartPlaylists()), (QStringList{"A2", "B", "A"}));
    EXPECT_EQ(store.smartPlaylists()[0].dateModified, kStoreNow + 60);
    EXPECT_EQ(store.smartPlaylists()[2].dateModified, kStoreNow);
    EXPECT_EQ(readFile(), store.smartPlaylists());

    store.deleteSmartPlaylist(a.id);  // both entries with that id go
    EXPECT_EQ(names(store.smartPlaylists()), QStringList{"B"});
    // With the file gone, finding it again after the next call proves that the call saved.
    QFile::remove(filePath());
    store.deleteSmartPlaylist(QUuid::createUuid());  // saves also when nothing was removed
    EXPECT_EQ(readFile(), store.smartPlaylists());
}

// Saving the lists leaves the settings file to the settings' writer thread: the window never waits for it.
TEST_F(SmartStore, SavingTheListsWritesTheSettingsOnTheirWriterThread)
{
    // The store is made and its first writes are awaited before the watch begins, so that the
    // seeding is not counted among the writes under test.
    LibraryManager& library = LibraryManager::shared();
    UserDefaults::standard().waitForWrites();
    test::SettingsWriterHold watch;
    SmartPlaylist list = smartList(QStringLiteral("Nueva"));
    library.addSmartPlaylist(list);
    list.name = QStringLiteral("Renombrada");
    library.updateSmartPlaylist(list);
    library.deleteSmartPlaylist(list.id);
    UserDefaults::standard().waitForWrites();
    const QList<QThread*> threads = watch.writeThreads();
    // Without this the next check would also pass if no settings had been written at all.
    EXPECT_FALSE(threads.isEmpty());
    EXPECT_EQ(threads.count(QThread::currentThread()), 0) << "settings written on the window's thread";
}

TEST_F(SmartStore, EverySaveCallsTheSyncHook)
{
    UserDefaults::standard().set(CloudSyncManager::enabledKey, true);
    // The client made before the setting is dropped, so that the next one starts with sync turned
    // on.
    CloudSyncManager::resetForTesting();
    ASSERT_TRUE(CloudSyncManager::shared().isEnabled());

    launch();  // the seeding saves
    EXPECT_TRUE(CloudSyncManager::shared().hasPendingPass());

    // A new client has no pass pending. Without this the pass left by the seeding would satisfy
    // the next check by itself.
    CloudSyncManager::resetForTesting();
    launch();  // a readable file is rewritten, and the hook runs again
    EXPECT_TRUE(CloudSyncManager::shared().hasPendingPass());

    CloudSyncManager::resetForTesting();
    QFile::remove(filePath());
    launch();  // nothing read, nothing seeded: no save
    EXPECT_FALSE(CloudSyncManager::shared().hasPendingPass());

    // A failed write still calls the hook.
    QDir().mkpath(filePath() + QStringLiteral("/blocker"));
    // A folder with something in it now stands where the file should go. A file can't be renamed
    // over it, so the save fails whatever rights the test runs with.
    EXPECT_FALSE(LibraryManager::shared().saveSmartPlaylists());
    EXPECT_TRUE(CloudSyncManager::shared().hasPendingPass());
}

TEST_F(SmartStore, EvaluationUsesTheStoresLists)
{
    markSeeded();
    LibraryManager& store = launch();
    QList<Track> tracks;
    for (const char* title : {"Uno", "Dos", "Tres"}) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = QString::fromUtf8(title);
        // Only "Tres" starts with T and gets 5. "Uno" and "Dos" get 1 and stay below the rule's
        // value of 5.
        t.rating = title[0] == 'T' ? 5 : 1;
        tracks << t;
    }
    store.setTracks(tracks);
    Playlist playlist;
    playlist.id = QUuid::createUuid();
    playlist.trackIDs = {tracks[0].id};
    store.setPlaylists({playlist});
    SmartPlaylist best = smartList(QStringLiteral("Mejores"), {storeRule(RuleType::ratingAtLeast, QStringLiteral("5"))});
    store.addSmartPlaylist(best);

    // One rule naming two lists by id, separated by a comma: an ordinary playlist and a smart one.
    // A track in either of them matches, so "Uno" comes from the first, "Tres" from the second,
    // and "Dos" from neither.
    const SmartPlaylist either = smartList(
        QStringLiteral("Una u otra"),
        {storeRule(RuleType::inPlaylist, json::uuidString(playlist.id) + QStringLiteral(",") + json::uuidString(best.id))});
    const auto titles = [](const QList<Track>& list) {
        QStringList out;
        for (const Track& t : list)
            out << t.title;
        return out;
    };
    EXPECT_EQ(titles(store.tracksForSmartPlaylist(either)), (QStringList{"Uno", "Tres"}));
    // The records' own entry point falls back to the store's lists when handed none.
    EXPECT_EQ(titles(either.evaluate(tracks, {}, {})), (QStringList{"Uno", "Tres"}));
    // The rule is handed no lists here, yet "Tres" belongs only through the smart list added to
    // the store, so the rule has to look it up there.
    EXPECT_TRUE(either.rules[0].matches(tracks[2], {}, {}, {}));
    EXPECT_FALSE(either.rules[0].matches(tracks[1], {}, {}, {}));
}
