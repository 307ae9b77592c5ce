// One suite for every cloud database backend: what the sync client relies on.

#include "CloudBackends.h"
#include "SyncDevice.h"

#include "support/TestEnvironment.h"
#include "sync/CloudChangeToken.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

using namespace sondrel;
using namespace sondrel::test;

namespace {
// Initialising this variable registers the environment before main runs, and its TearDown is
// called after the last test. GoogleTest owns the object, so it must not be deleted here.
const auto* const kServerEnvironment = ::testing::AddGlobalTestEnvironment(new PostgresServerEnvironment);

// Every page of the zone's changes after `token`: records by name (latest page wins), deletions,
// and how often each name was reported.
struct Gathered {
    QHash<QString, CloudRecord> records;
    QHash<QString, QString> deletedTypes;
    QHash<QString, int> timesSeen;
    // The token of the last page that was read; empty when the first fetch already failed.
    QByteArray token;
    int pages = 0;
};

// Follows the pages by passing each returned token to the next fetch until moreComing is false.
// Without a token it starts at the beginning of the zone. A failed fetch is recorded as a test
// failure and ends the loop, and the caller gets what was gathered so far.
Gathered fetchAll(CloudDatabase& db, const QString& zone, std::optional<QByteArray> token = std::nullopt)
{
    Gathered gathered;
    for (;;) {
        auto page = await(db.fetchChanges(zone, token));
        EXPECT_TRUE(page.ok()) << (page.ok() ? "" : page.error().description.toStdString());
        if (!page.ok())
            return gathered;
        ++gathered.pages;
        for (const CloudRecord& record : page->records) {
            // A record removes an earlier deletion of its name, and a deletion removes an earlier
            // record, so a name ends up on one side only. The counter rises in both cases, which
            // is how the paging test notices a name that was sent twice.
            gathered.records.insert(record.name, record);
            gathered.deletedTypes.remove(record.name);
            ++gathered.timesSeen[record.name];
        }
        for (const CloudDeletion& deletion : page->deletions) {
            gathered.records.remove(deletion.name);
            gathered.deletedTypes.insert(deletion.name, deletion.type);
            ++gathered.timesSeen[deletion.name];
        }
        gathered.token = page->token;
        token = page->token;
        if (!page->moreComing)
            return gathered;
    }
}

// Compares the bytes instead of the values, so that 0.0 and -0.0 count as different and no
// rounding goes unnoticed.
bool bitEqual(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Gives each test a fresh backend, one connection and an empty zone of its own. The base class
// depends on the template parameter, so the tests have to reach these members through this->.
template <typename Backend>
class CloudDatabaseConformance : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_backend = std::make_unique<Backend>();
        // A fatal failure in SetUp keeps the test body from running, so a server that did not
        // start shows its error here and not as a series of later failures.
        ASSERT_TRUE(m_backend->ready()) << m_backend->error().toStdString();
        // The zone carries the test's name, for example
        // Zone-AnUnreadableTokenFetchesFromTheBeginning, so tests that share one database do not
        // see each other's records.
        m_zone = QStringLiteral("Zone-%1").arg(QString::fromLatin1(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        m_db = m_backend->connect(QStringLiteral("device-A"));
        auto deleted = await(m_db->deleteZone(m_zone));  // a leftover of an earlier run in the same process
        // The result is ignored because normally there is no such zone to delete.
        Q_UNUSED(deleted);
        auto zone = await(m_db->saveZone(m_zone));
        ASSERT_TRUE(zone.ok()) << zone.error().description.toStdString();
        EXPECT_EQ(zone.value(), m_zone);
    }

    // Checks only that the call as a whole succeeded. Errors of single records stay in the result
    // for the test to judge. After a failed call the result is empty, so a test should assert the
    // number of entries before it indexes them.
    CloudModifyResult modify(QList<CloudRecordSave> saves, QStringList deletions = {}, CloudDatabase* db = nullptr)
    {
        auto result = await((db ? db : m_db.get())->modifyRecords(m_zone, std::move(saves), std::move(deletions)));
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().description.toStdString());
        return result.ok() ? result.value() : CloudModifyResult{};
    }

    static CloudRecordSave track(const QString& name, const QString& title)
    {
        return CloudRecordSave(QStringLiteral("Track"), name).set(QStringLiteral("title"), title);
    }

    // Members are destroyed in reverse order, so the connection goes before the backend whose
    // store it may point to. Keep this order.
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<CloudDatabase> m_db;
    QString m_zone;
};

using Backends = ::testing::Types<InMemoryBackend, PostgresBackend>;
class BackendNames {
public:
    // GoogleTest calls this for each type, so a failure names InMemory or Postgres where it would
    // otherwise show only an index.
    template <typename T>
    static std::string GetName(int) { return T::name; }
};
TYPED_TEST_SUITE(CloudDatabaseConformance, Backends, BackendNames);

TYPED_TEST(CloudDatabaseConformance, ChangedKeysSaveKeepsUntouchedKeysAndRemovesClearedOnes)
{
    this->modify({CloudRecordSave(QStringLiteral("Track"), QStringLiteral("T1"))
                      .set(QStringLiteral("title"), QStringLiteral("Uno"))
                      .set(QStringLiteral("artist"), QStringLiteral("Artista"))
                      .set(QStringLiteral("year"), qint64(1999))
                      .set(QStringLiteral("duration"), 211.5)});
    // The second save sends a new title and clears two keys. The artist and the duration are not
    // mentioned, so they must survive. The genre was never set, and clearing it must not count as
    // an error.
    const auto second = this->modify({CloudRecordSave(QStringLiteral("Track"), QStringLiteral("T1"))
                                          .set(QStringLiteral("title"), QStringLiteral("Dos"))
                                          .clear(QStringLiteral("year"))
                                          .clear(QStringLiteral("genre"))});
    ASSERT_EQ(second.saves.size(), 1);
    EXPECT_FALSE(second.saves[0].error.has_value());

    const Gathered all = fetchAll(*this->m_db, this->m_zone);
    ASSERT_TRUE(all.records.contains(QStringLiteral("T1")));
    const CloudRecord& record = all.records[QStringLiteral("T1")];
    EXPECT_EQ(record.type, QStringLiteral("Track"));
    EXPECT_EQ(record.text(QStringLiteral("title")), QStringLiteral("Dos"));
    EXPECT_EQ(record.text(QStringLiteral("artist")), QStringLiteral("Artista"));
    EXPECT_EQ(record.number(QStringLiteral("duration")), 211.5);
    EXPECT_FALSE(record.has(QStringLiteral("year")));
    EXPECT_FALSE(record.has(QStringLiteral("genre")));
    // Title, artist and duration remain. The count shows that cleared keys are gone and not kept
    // as empty entries.
    EXPECT_EQ(record.fields.size(), 3);
}

TYPED_TEST(CloudDatabaseConformance, DeletingAMissingRecordGives11WhileTheRestOfTheBatchSucceeds)
{
    this->modify({this->track(QStringLiteral("R1"), QStringLiteral("a")),
                  CloudRecordSave(QStringLiteral("Playlist"), QStringLiteral("R2")).set(QStringLiteral("name"), QStringLiteral("b"))});
    // The missing name stands between two that exist, so the test sees that the failure neither
    // stops the deletions after it nor undoes those before it.
    const auto result = this->modify({this->track(QStringLiteral("R3"), QStringLiteral("c"))},
                                     {QStringLiteral("R1"), QStringLiteral("missing"), QStringLiteral("R2")});
    ASSERT_EQ(result.saves.size(), 1);
    EXPECT_FALSE(result.saves[0].error.has_value());
    ASSERT_EQ(result.deletions.size(), 3);
    // Results come back in the order of the request, which is what allows checking them by index.
    EXPECT_EQ(result.deletions[0].name, QStringLiteral("R1"));
    EXPECT_FALSE(result.deletions[0].error.has_value());
    ASSERT_TRUE(result.deletions[1].error.has_value());
    EXPECT_EQ(result.deletions[1].error->code, CloudError::unknownItem);
    EXPECT_FALSE(result.deletions[2].error.has_value());

    // A second deletion of the same record is missing too.
    const auto again = this->modify({}, {QStringLiteral("R1")});
    ASSERT_EQ(again.deletions.size(), 1);
    ASSERT_TRUE(again.deletions[0].error.has_value());
    EXPECT_EQ(again.deletions[0].error->code, CloudError::unknownItem);

    const Gathered all = fetchAll(*this->m_db, this->m_zone);
    EXPECT_EQ(all.records.keys(), QStringList{QStringLiteral("R3")});
    // A reported deletion still carries the type the record had, here two different ones in the
    // same batch. The name that never existed must not turn up as deleted.
    EXPECT_EQ(all.deletedTypes.value(QStringLiteral("R1")), QStringLiteral("Track"));
    EXPECT_EQ(all.deletedTypes.value(QStringLiteral("R2")), QStringLiteral("Playlist"));
    EXPECT_FALSE(all.deletedTypes.contains(QStringLiteral("missing")));
}

TYPED_TEST(CloudDatabaseConformance, QuotaGives25OnTheRecordThatDoesNotFit)
{
    // The big title alone has 10000 characters and exceeds the limit of 4000, while the two small
    // records fit. The last one also shows that the rejected record used up no space.
    this->m_backend->setQuota(4000);
    const auto result = this->modify({this->track(QStringLiteral("small-1"), QStringLiteral("a")),
                                      this->track(QStringLiteral("big"), QString(10000, QLatin1Char('x'))),
                                      this->track(QStringLiteral("small-2"), QStringLiteral("b"))});
    // The limit is lifted before the assertions, since a failed ASSERT leaves the test at once and
    // would skip this line.
    this->m_backend->setQuota(-1);
    ASSERT_EQ(result.saves.size(), 3);
    EXPECT_FALSE(result.saves[0].error.has_value());
    ASSERT_TRUE(result.saves[1].error.has_value());
    EXPECT_EQ(result.saves[1].error->code, CloudError::quotaExceeded);
    EXPECT_FALSE(result.saves[2].error.has_value());

    const Gathered all = fetchAll(*this->m_db, this->m_zone);
    QStringList names = all.records.keys();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("small-1"), QStringLiteral("small-2")}));
}

TYPED_TEST(CloudDatabaseConformance, AfterTheZoneWasDeletedFetchAndModifyGive26)
{
    this->modify({this->track(QStringLiteral("T1"), QStringLiteral("a"))});
    // This token was valid before the deletion. Using it and also starting without one shows that
    // both get zoneNotFound, so a vanished zone is not reported as an expired token.
    auto token = fetchAll(*this->m_db, this->m_zone).token;
    auto deleted = await(this->m_db->deleteZone(this->m_zone));
    ASSERT_TRUE(deleted.ok());

    auto withToken = await(this->m_db->fetchChanges(this->m_zone, token));
    ASSERT_FALSE(withToken.ok());
    EXPECT_EQ(withToken.error().code, CloudError::zoneNotFound);
    auto fromStart = await(this->m_db->fetchChanges(this->m_zone, std::nullopt));
    ASSERT_FALSE(fromStart.ok());
    EXPECT_EQ(fromStart.error().code, CloudError::zoneNotFound);
    auto write = await(this->m_db->modifyRecords(this->m_zone, {this->track(QStringLiteral("T2"), QStringLiteral("b"))}, {}));
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().code, CloudError::zoneNotFound);
    // Subscribing to a deleted zone has to fail as well, and must not create the zone again.
    auto subscribe = await(this->m_db->saveSubscription(this->m_zone, QStringLiteral("sondrel-zone-changes")));
    ASSERT_FALSE(subscribe.ok());
    EXPECT_EQ(subscribe.error().code, CloudError::zoneNotFound);
}

TYPED_TEST(CloudDatabaseConformance, ARecreatedZoneExpiresOldTokensWith21)
{
    this->modify({this->track(QStringLiteral("T1"), QStringLiteral("a"))});
    // The new zone has the same name as the one this token came from. A backend therefore has to
    // tell the two apart by more than the name, or the client would miss that everything was
    // removed.
    const QByteArray token = fetchAll(*this->m_db, this->m_zone).token;
    ASSERT_TRUE(await(this->m_db->deleteZone(this->m_zone)).ok());
    ASSERT_TRUE(await(this->m_db->saveZone(this->m_zone)).ok());

    auto old = await(this->m_db->fetchChanges(this->m_zone, token));
    ASSERT_FALSE(old.ok());
    EXPECT_EQ(old.error().code, CloudError::changeTokenExpired);

    // From the beginning the new zone is empty, and its token works.
    const Gathered fresh = fetchAll(*this->m_db, this->m_zone);
    EXPECT_TRUE(fresh.records.isEmpty());
    EXPECT_TRUE(fresh.deletedTypes.isEmpty());
    // The fresh zone has no changes at all, yet the token it hands out must be accepted.
    EXPECT_TRUE(await(this->m_db->fetchChanges(this->m_zone, fresh.token)).ok());
}

TYPED_TEST(CloudDatabaseConformance, SavingAnExistingZoneKeepsItsRecordsAndTokens)
{
    this->modify({this->track(QStringLiteral("T1"), QStringLiteral("a"))});
    const QByteArray token = fetchAll(*this->m_db, this->m_zone).token;
    ASSERT_TRUE(await(this->m_db->saveZone(this->m_zone)).ok());
    // The same subscription is saved twice, since a client may repeat the call; the second time
    // must succeed too.
    ASSERT_TRUE(await(this->m_db->saveSubscription(this->m_zone, QStringLiteral("sondrel-zone-changes"))).ok());
    ASSERT_TRUE(await(this->m_db->saveSubscription(this->m_zone, QStringLiteral("sondrel-zone-changes"))).ok());
    auto after = await(this->m_db->fetchChanges(this->m_zone, token));
    ASSERT_TRUE(after.ok());
    // The token is still valid and nothing follows it, so saving the zone or a subscription again
    // does not count as a change.
    EXPECT_TRUE(after->records.isEmpty());
    EXPECT_EQ(fetchAll(*this->m_db, this->m_zone).records.size(), 1);
}

TYPED_TEST(CloudDatabaseConformance, AnUnreadableTokenFetchesFromTheBeginning)
{
    this->modify({this->track(QStringLiteral("T1"), QStringLiteral("a"))});
    // An unreadable token is treated like none at all and gives the full contents. That differs
    // from a token of an earlier zone, which is an error.
    const Gathered all = fetchAll(*this->m_db, this->m_zone, QByteArray("not a token"));
    EXPECT_EQ(all.records.keys(), QStringList{QStringLiteral("T1")});
}

TYPED_TEST(CloudDatabaseConformance, PagingReportsEachNameOnceWithItsLatestState)
{
    // Three changes per page spread the ten names over several pages.
    auto db = this->m_backend->connect(QStringLiteral("device-A"), 3);
    QList<CloudRecordSave> saves;
    for (int i = 0; i < 10; ++i)
        saves.append(this->track(QStringLiteral("T%1").arg(i), QStringLiteral("v1")));
    this->modify(saves, {}, db.get());
    // After these calls T2 has been written three times and T7 twice, while T4 and T9 are deleted.
    // That leaves eight records and two deletions, ten names in all.
    this->modify({this->track(QStringLiteral("T2"), QStringLiteral("v2")), this->track(QStringLiteral("T7"), QStringLiteral("v2"))},
                 {QStringLiteral("T4"), QStringLiteral("T9")}, db.get());
    this->modify({this->track(QStringLiteral("T2"), QStringLiteral("v3"))}, {}, db.get());

    // Changes made while the pages are read wait for the next fetch, so no name comes twice.
    auto first = await(db->fetchChanges(this->m_zone, std::nullopt));
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first->moreComing);
    EXPECT_EQ(first->records.size() + first->deletions.size(), 3);
    // Rewrites one name that has already been delivered and another, T2, while the remaining pages
    // are still unread.
    this->modify({this->track(first->records.first().name, QStringLiteral("late")), this->track(QStringLiteral("T2"), QStringLiteral("late"))},
                 {}, db.get());
    Gathered rest = fetchAll(*db, this->m_zone, first->token);
    // The first page was fetched outside fetchAll, so its names are added to the counts by hand.
    // Each name must then have come once over the whole read.
    for (const CloudRecord& record : first->records)
        ++rest.timesSeen[record.name];
    for (const CloudDeletion& deletion : first->deletions)
        ++rest.timesSeen[deletion.name];
    // Seven names remain after the first page, too many for a single page of three.
    EXPECT_GE(rest.pages, 2);
    for (auto it = rest.timesSeen.cbegin(); it != rest.timesSeen.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();

    // From the beginning: every name once, with its latest state.
    const Gathered all = fetchAll(*db, this->m_zone);
    EXPECT_EQ(all.timesSeen.size(), 10);
    for (auto it = all.timesSeen.cbegin(); it != all.timesSeen.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(all.records.value(QStringLiteral("T2")).text(QStringLiteral("title")), QStringLiteral("late"));
    EXPECT_EQ(all.records.value(QStringLiteral("T7")).text(QStringLiteral("title")), QStringLiteral("v2"));
    // The test does not assume which name led the first page. If it was T0, the late write above
    // changed its title; otherwise it still has the first one.
    EXPECT_EQ(all.records.value(QStringLiteral("T0")).text(QStringLiteral("title")), first->records.first().name == QStringLiteral("T0") ? QStringLiteral("late") : QStringLiteral("v1"));
    EXPECT_EQ(all.deletedTypes.value(QStringLiteral("T4")), QStringLiteral("Track"));
    EXPECT_EQ(all.deletedTypes.value(QStringLiteral("T9")), QStringLiteral("Track"));
    EXPECT_EQ(all.records.size(), 8);

    // The token after the last page brings only what changed since.
    this->modify({this->track(QStringLiteral("T5"), QStringLiteral("v2"))}, {}, db.get());
    // Starting from the token of the complete read, only the record written after it may appear.
    const Gathered next = fetchAll(*db, this->m_zone, all.token);
    EXPECT_EQ(next.timesSeen.keys(), QStringList{QStringLiteral("T5")});
}

TYPED_TEST(CloudDatabaseConformance, AssetBytesAndDatesRoundTripExactly)
{
    QTemporaryDir folder;
    QByteArray bytes(70000, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    // A zero byte at the front would cut the data to nothing if it were handled as a C string
    // anywhere on the way.
    bytes[0] = '\0';
    const QString file = folder.filePath(QStringLiteral("art.jpg"));
    {
        // The inner block closes the file, so its contents are completely written before the asset
        // is read from it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Values that lose bits when written with too few digits or read with limits: 0.1 + 0.2 is
    // 0.30000000000000004, 5e-324 is the smallest positive double and DBL_MAX the largest finite
    // one.
    const QList<double> seconds{757382400.123456789, 0.1 + 0.2, -978307200.5, 1e-7, 5e-324, DBL_MAX, 0.0, 63113904000.000001};
    // The dates are the same numbers before now: a server keeps no date later than its clock.
    const auto dateOf = [](double s) { return Date{s > Date::now().seconds ? -s : s}; };
    // Each number is stored both as a date and as a plain double. DBL_MAX lies after the present,
    // so its date is -DBL_MAX, while the duration keeps the positive value.
    QList<CloudRecordSave> saves;
    for (int i = 0; i < seconds.size(); ++i)
        saves.append(CloudRecordSave(QStringLiteral("Track"), QStringLiteral("D%1").arg(i))
                         .set(QStringLiteral("modified"), dateOf(seconds[i]))
                         .set(QStringLiteral("duration"), seconds[i]));
    saves.append(CloudRecordSave(QStringLiteral("Track"), QStringLiteral("ART"))
                     .set(QStringLiteral("artwork"), CloudAsset::fromFile(file))
                     .set(QStringLiteral("title"), QStringLiteral("Ñandú \"comillas\" \\ barra 🎵"))
                     .set(QStringLiteral("count"), std::numeric_limits<qint64>::min())
                     .set(QStringLiteral("total"), std::numeric_limits<qint64>::max())
                     .set(QStringLiteral("trackSyncIDs"), QStringList{QStringLiteral("A|B"), QString(), QStringLiteral("ü")}));
    // A second record with the same file shows that equal contents under two names can both be
    // read in full.
    saves.append(CloudRecordSave(QStringLiteral("Track"), QStringLiteral("ART2")).set(QStringLiteral("artwork"), CloudAsset::fromFile(file)));
    const auto result = this->modify(saves);
    for (const auto& item : result.saves)
        EXPECT_FALSE(item.error.has_value()) << item.name.toStdString();

    // Reads through another device's connection, so the values have to come from the database and
    // not from anything the writer still holds.
    auto reader = this->m_backend->connect(QStringLiteral("device-B"));
    const Gathered all = fetchAll(*reader, this->m_zone);
    for (int i = 0; i < seconds.size(); ++i) {
        const CloudRecord record = all.records.value(QStringLiteral("D%1").arg(i));
        ASSERT_TRUE(record.date(QStringLiteral("modified")).has_value()) << i;
        EXPECT_TRUE(bitEqual(record.date(QStringLiteral("modified"))->seconds, dateOf(seconds[i]).seconds)) << i;
        ASSERT_TRUE(record.number(QStringLiteral("duration")).has_value()) << i;
        EXPECT_TRUE(bitEqual(*record.number(QStringLiteral("duration")), seconds[i])) << i;
        // A date is not a double, nor the other way round.
        EXPECT_FALSE(record.number(QStringLiteral("modified")).has_value());
        EXPECT_FALSE(record.date(QStringLiteral("duration")).has_value());
    }
    const CloudRecord art = all.records.value(QStringLiteral("ART"));
    ASSERT_TRUE(art.asset(QStringLiteral("artwork")).has_value());
    EXPECT_EQ(art.asset(QStringLiteral("artwork"))->readAll(), bytes);
    EXPECT_EQ(art.asset(QStringLiteral("artwork"))->size, bytes.size());
    EXPECT_EQ(all.records.value(QStringLiteral("ART2")).asset(QStringLiteral("artwork"))->readAll(), bytes);
    EXPECT_EQ(art.text(QStringLiteral("title")), QStringLiteral("Ñandú \"comillas\" \\ barra 🎵"));
    // A double could not carry these limits: 9223372036854775807 would become 9223372036854775808.
    // The integers must therefore travel as integers.
    EXPECT_EQ(art.integer(QStringLiteral("count")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(art.integer(QStringLiteral("total")), std::numeric_limits<qint64>::max());
    // The empty entry has to keep its place, and the one with a bar must not be split in two.
    EXPECT_EQ(art.texts(QStringLiteral("trackSyncIDs")), (QStringList{QStringLiteral("A|B"), QString(), QStringLiteral("ü")}));
    // Reading a field as another type gives nothing, not a converted value.
    EXPECT_FALSE(art.text(QStringLiteral("count")).has_value());
}

TYPED_TEST(CloudDatabaseConformance, ASavesResultGivesTheDatesItWroteAsAFetchReadsThem)
{
    // A date a day ahead of the server's clock, one in the past, and a date already stored that the save
    // leaves alone.
    const Date past{757382400.123456789};
    this->modify({this->track(QStringLiteral("F"), QStringLiteral("a")).set(QStringLiteral("updated"), past)});
    // The batch holds a valid save, a save of the same name under another type, which must fail,
    // and a deletion of the record. Each gets its own entry in the result.
    const auto result = this->modify({this->track(QStringLiteral("F"), QStringLiteral("b"))
                                          .set(QStringLiteral("modified"), Date::now() + 86400.0)
                                          .set(QStringLiteral("dateAdded"), past)
                                          .set(QStringLiteral("duration"), 1.5),
                                      CloudRecordSave(QStringLiteral("Device"), QStringLiteral("F"))
                                          .set(QStringLiteral("updated"), past)},
                                     {QStringLiteral("F")});
    ASSERT_EQ(result.saves.size(), 2);
    ASSERT_FALSE(result.saves[0].error.has_value());
    const QHash<QString, Date>& stored = result.saves[0].storedDates;
    QStringList keys = stored.keys();
    keys.sort();
    // The key updated was stored by the earlier save and is not sent here, so it must not be
    // listed. The duration is missing because it is a number and not a date.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("dateAdded"), QStringLiteral("modified")}));
    EXPECT_TRUE(bitEqual(stored.value(QStringLiteral("dateAdded")).seconds, past.seconds));
    // A failed save and a deletion store no date.
    ASSERT_TRUE(result.saves[1].error.has_value());
    EXPECT_TRUE(result.saves[1].storedDates.isEmpty());
    ASSERT_EQ(result.deletions.size(), 1);
    EXPECT_TRUE(result.deletions[0].storedDates.isEmpty());

    // F was deleted in the batch above and cannot be fetched any more, so the comparison with a
    // fetch uses a new record.
    const auto again = this->modify({this->track(QStringLiteral("G"), QStringLiteral("c"))
                                         .set(QStringLiteral("modified"), Date::now() + 86400.0)
                                         .set(QStringLiteral("dateAdded"), past)});
    ASSERT_EQ(again.saves.size(), 1);
    const CloudRecord record = fetchAll(*this->m_db, this->m_zone).records.value(QStringLiteral("G"));
    for (const QString& key : {QStringLiteral("modified"), QStringLiteral("dateAdded")}) {
        ASSERT_TRUE(record.date(key).has_value()) << key.toStdString();
        // The future date may be stored with another value than the one sent, so it is compared
        // with what a fetch returns and not with the input. A key missing from the result gives
        // Date{-1}, which does not match and fails the test.
        EXPECT_TRUE(bitEqual(again.saves[0].storedDates.value(key, Date{-1}).seconds, record.date(key)->seconds))
            << key.toStdString();
    }
}

TYPED_TEST(CloudDatabaseConformance, ASaveOverARecordOfAnotherTypeFailsAlone)
{
    this->modify({this->track(QStringLiteral("X"), QStringLiteral("a"))});
    // Both saves go in one batch: the type conflict on X must come back as invalidArguments, while
    // Y is stored as usual.
    const auto result = this->modify({CloudRecordSave(QStringLiteral("Device"), QStringLiteral("X")).set(QStringLiteral("name"), QStringLiteral("b")),
                                      this->track(QStringLiteral("Y"), QStringLiteral("c"))});
    ASSERT_EQ(result.saves.size(), 2);
    ASSERT_TRUE(result.saves[0].error.has_value());
    EXPECT_EQ(result.saves[0].error->code, CloudError::invalidArguments);
    EXPECT_FALSE(result.saves[1].error.has_value());

    // After a deletion the name can carry another type; the record comes back with only the sent keys.
    this->modify({}, {QStringLiteral("X")});
    const auto again = this->modify({CloudRecordSave(QStringLiteral("Device"), QStringLiteral("X")).set(QStringLiteral("name"), QStringLiteral("b"))});
    EXPECT_FALSE(again.saves[0].error.has_value());
    const CloudRecord record = fetchAll(*this->m_db, this->m_zone).records.value(QStringLiteral("X"));
    EXPECT_EQ(record.type, QStringLiteral("Device"));
    // Only the key sent after the deletion may be there. A title left over from the old track
    // would mean that the record had been revived and not created anew.
    EXPECT_EQ(record.fields.keys(), QStringList{QStringLiteral("name")});
}

TYPED_TEST(CloudDatabaseConformance, AnotherConnectionIsNotifiedOfAWriteButTheWriterIsNot)
{
    auto other = this->m_backend->connect(QStringLiteral("device-B"));
    QStringList writerSignals, otherSignals;
    QObject::connect(this->m_db.get(), &CloudDatabase::zoneChanged, [&](const QString& zone) { writerSignals.append(zone); });
    QObject::connect(other.get(), &CloudDatabase::zoneChanged, [&](const QString& zone) { otherSignals.append(zone); });
    // The slots are connected before either side registers, so that no notification can arrive
    // unheard.
    this->m_db->registerForNotifications();
    other->registerForNotifications();
    // Calls on one connection are served in order: after this answer both are listening.
    ASSERT_TRUE(await(other->fetchChanges(this->m_zone, std::nullopt)).ok());
    ASSERT_TRUE(await(this->m_db->fetchChanges(this->m_zone, std::nullopt)).ok());

    this->modify({this->track(QStringLiteral("T1"), QStringLiteral("a"))});
    // Notifications arrive through the event loop, so the test waits for one; modify returning
    // does not mean that the other side has heard.
    ASSERT_TRUE(waitUntil([&] { return !otherSignals.isEmpty(); }, 20000));
    EXPECT_EQ(otherSignals.first(), this->m_zone);

    // The other device's write reaches the first one; neither hears its own writes.
    otherSignals.clear();
    this->modify({this->track(QStringLiteral("T2"), QStringLiteral("b"))}, {}, other.get());
    ASSERT_TRUE(waitUntil([&] { return !writerSignals.isEmpty(); }, 20000));
    // This list was not cleared after the first write, so exactly one entry also shows that the
    // writer was not told of its own change.
    EXPECT_EQ(writerSignals, QStringList{this->m_zone});
    // That a signal does not come cannot be waited for, so events run for a fixed time before the
    // list is expected to be empty.
    processEventsFor(300);
    EXPECT_TRUE(otherSignals.isEmpty());

    // A call that changes nothing notifies nobody.
    writerSignals.clear();
    // Deleting a missing name fails for that entry and leaves the zone unchanged, so the other
    // device must hear nothing.
    this->modify({}, {QStringLiteral("missing")}, other.get());
    processEventsFor(300);
    EXPECT_TRUE(writerSignals.isEmpty());
}
