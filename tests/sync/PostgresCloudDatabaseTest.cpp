// The PostgreSQL backend beyond the shared suite: concurrent writers, the setup script, the service
// lookup, the schema check and the listener's reconnection.

#include "CloudBackends.h"
#include "SyncDevice.h"

#include "prefs/CloudSyncSettingsController.h"
#include "prefs/widgets/CloudSyncSettingsView.h"
#include "support/TestEnvironment.h"
#include "sync/PostgresService.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <clocale>

using namespace sondrel;
using namespace sondrel::test;

namespace {

// Gives each test a connected backend and an empty zone of its own. The zone is named after the
// running test, so tests that share the server do not see each other's records.
class PostgresCloud : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_backend = std::make_unique<PostgresBackend>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // backend without checking it again.
        ASSERT_TRUE(m_backend->ready()) << m_backend->error().toStdString();
        m_zone = QStringLiteral("Zone-%1").arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        auto db = m_backend->connect(QStringLiteral("setup"));
        // The result is ignored on purpose: on a first run there is no such zone to delete. When a
        // test is repeated in the same process, this removes the records of the run before.
        await(db->deleteZone(m_zone));
        ASSERT_TRUE(await(db->saveZone(m_zone)).ok());
    }

    std::unique_ptr<PostgresBackend> m_backend;
    QString m_zone;
};

// Runs as a coroutine beside the caller, so `zone` and `prefix` are taken by value and outlive the
// temporaries they come from. The pointers refer to the caller's locals, which must live until
// `*done` is set. `count` must be at least 2 for the loop to work, because names are numbered
// modulo count / 2.
QCoro::Task<> writeMany(CloudDatabase* db, QString zone, QString prefix, int count, int* failures, bool* done)
{
    for (int i = 0; i < count; ++i) {
        // 500 names, each written twice: the second value is the final one.
        CloudRecordSave save(QStringLiteral("Track"), QStringLiteral("%1-%2").arg(prefix).arg(i % (count / 2)));
        // Stores the loop index, so the two writes of a name differ. With count = 1000, name A-0
        // gets 0 at i = 0 and 500 at i = 500.
        save.set(QStringLiteral("n"), qint64(i));
        auto call = db->modifyRecords(zone, {save}, {});
        auto result = co_await call;
        // A call can succeed while its record is refused, so both levels are checked. The record's
        // result is read only after the call is known to have succeeded.
        if (!result.ok() || result->saves.first().error)
            ++*failures;
    }
    *done = true;
}

// Follows the zone through change tokens until both writers have ended, keeping the last value
// seen for each name. It shares the writers' flags and the result variables with the test through
// pointers, so those must outlive it.
QCoro::Task<> readWhileWriting(CloudDatabase* db, QString zone, const bool* writer1Done, const bool* writer2Done,
                               QHash<QString, qint64>* seen, int* fetches, int* failures, bool* done)
{
    // Empty for the first fetch, which therefore starts from the beginning. Each successful page
    // replaces it.
    std::optional<QByteArray> token;
    bool last = false;
    while (!last) {
        // The flags are read before fetching, not after. If they were read afterwards, a write
        // that landed between the fetch and the check could end the loop without having been read.
        last = *writer1Done && *writer2Done;  // one more fetch after both writers ended
        // Takes page after page until the backend reports nothing more. A failed page ends only
        // this inner loop: the token stays as it was, and the outer loop goes on from there.
        for (;;) {
            auto call = db->fetchChanges(zone, token);
            auto page = co_await call;
            ++*fetches;
            if (!page.ok()) {
                ++*failures;
                break;
            }
            // A later page overwrites an earlier value of the same name. A record without an
            // integer `n` is stored as -1, which no writer uses, so the final comparison would
            // show it.
            for (const CloudRecord& record : page->records)
                seen->insert(record.name, record.integer(QStringLiteral("n")).value_or(-1));
            token = page->token;
            if (!page->moreComing)
                break;
        }
    }
    *done = true;
}

}  // namespace

// Two writers and a reader share one zone at the same time. If change numbers became visible out
// of order, a reader could move its token past a write that had not yet appeared and never see it.
// The test looks for such gaps by comparing what the reader collected with what was written.
TEST_F(PostgresCloud, AReaderWithTokensMissesNoChangeOfTwoConcurrentWriters)
{
    auto writer1 = m_backend->connect(QStringLiteral("writer-1"));
    auto writer2 = m_backend->connect(QStringLiteral("writer-2"));
    auto reader = m_backend->connect(QStringLiteral("reader"), 50);
    constexpr int kWrites = 1000;
    int writeFailures = 0, readFailures = 0, fetches = 0;
    bool done1 = false, done2 = false, readerDone = false;
    QHash<QString, qint64> seen;
    // The tasks are held in locals and not awaited one after another, so the three coroutines
    // interleave wherever they wait for the database.
    auto task1 = writeMany(writer1.get(), m_zone, QStringLiteral("A"), kWrites, &writeFailures, &done1);
    auto task2 = writeMany(writer2.get(), m_zone, QStringLiteral("B"), kWrites, &writeFailures, &done2);
    auto task3 = readWhileWriting(reader.get(), m_zone, &done1, &done2, &seen, &fetches, &readFailures, &readerDone);
    ASSERT_TRUE(waitUntil([&] { return done1 && done2 && readerDone; }, 240000));
    EXPECT_EQ(writeFailures, 0);
    EXPECT_EQ(readFailures, 0);
    // One fetch at the start and one at the end already make two. Only a third shows that the
    // reader also fetched in between.
    EXPECT_GT(fetches, 2);

    QSet<QString> expected;
    for (int i = 0; i < kWrites / 2; ++i) {
        expected.insert(QStringLiteral("A-%1").arg(i));
        expected.insert(QStringLiteral("B-%1").arg(i));
    }
    // Comparing whole sets catches both a missing name and an unexpected one.
    EXPECT_EQ(QSet<QString>(seen.keyBegin(), seen.keyEnd()), expected);
    for (int i = 0; i < kWrites / 2; ++i) {
        // The second write of each name must be the one left: A-0 ends at 500 and A-499 at 999.
        EXPECT_EQ(seen.value(QStringLiteral("A-%1").arg(i)), i + kWrites / 2);
        EXPECT_EQ(seen.value(QStringLiteral("B-%1").arg(i)), i + kWrites / 2);
    }
}

// Runs the setup script through its main uses in sequence: first setup, a second run, a schema
// newer than the script knows, the help and an invalid role name. The later steps rely on the role
// and database made by the first.
TEST_F(PostgresCloud, TheSetupScriptCreatesRoleDatabaseAndSchemaAndPrintsTheServiceLines)
{
    // The server lives as long as the test process: start from a server without what an earlier
    // repetition of this test made (it leaves the schema at version 2).
    const auto clean = m_backend->server()->psql(QStringLiteral("postgres"),
                                                 "DROP DATABASE IF EXISTS music_db WITH (FORCE);\nDROP ROLE IF EXISTS music_user;\n");
    // The database is dropped before the role, since PostgreSQL refuses to drop a role that still
    // owns one. FORCE ends sessions that are still connected, and IF EXISTS lets a first run pass.
    ASSERT_EQ(clean.exitCode, 0) << clean.err.constData();

    QTemporaryDir folder;
    const QString passwordFile = folder.filePath(QStringLiteral("password"));
    {
        // The file lives in its own block so that its destructor has flushed and closed it before
        // the script reads it.
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The dollar signs, the space and the single quotes mean something to a shell or in an SQL
        // literal, so a quoting mistake on the way to the server would show.
        file.write("s3cr3t$pw$ 'quoted'\n");
    }
    const auto run = m_backend->server()->runSetupScript(
        {QStringLiteral("--role"), QStringLiteral("music_user"), QStringLiteral("--database"), QStringLiteral("music_db"),
         QStringLiteral("--password-file"), passwordFile, QStringLiteral("--service-host"), QStringLiteral("nas.local"),
         QStringLiteral("--ca-file"), QStringLiteral("/home/u/ca.crt")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QString out = QString::fromUtf8(run.out);
    // The lines are compared as one block, so their order counts as well. The port is filled in
    // from the running server.
    EXPECT_TRUE(out.contains(QStringLiteral("[sondrel]\nhost=nas.local\nport=%1\ndbname=music_db\nuser=music_user\n"
                                            "sslmode=verify-full\nsslrootcert=/home/u/ca.crt\n")
                                 .arg(m_backend->server()->port())))
        << out.toStdString();
    // The printed lines are meant to be copied to other devices, so the password must not be among
    // them.
    EXPECT_FALSE(out.contains(QStringLiteral("s3cr3t")));

    // Packs four facts into one row: the database's owner, the schema version, the owner of the
    // records table, and whether the password is stored as a SCRAM hash. A boolean joined to text
    // becomes "true", not the "t" that psql prints for a plain boolean.
    const auto owner = m_backend->server()->psql(
        QStringLiteral("music_db"),
        "SELECT pg_get_userbyid(d.datdba) || ' ' || (SELECT schema_version FROM meta) || ' ' || "
        "(SELECT tableowner FROM pg_tables WHERE tablename = 'records') || ' ' || "
        "(SELECT rolpassword LIKE 'SCRAM-SHA-256$%' FROM pg_authid WHERE rolname = 'music_user') "
        "FROM pg_database d WHERE datname = 'music_db';");
    ASSERT_EQ(owner.exitCode, 0) << owner.err.constData();
    EXPECT_EQ(owner.out.trimmed(), QByteArray("music_user 1 music_user true"));

    // Running it again changes nothing and succeeds; a newer schema is refused.
    // The address for the other devices is never this machine's loopback (PGHOST is 127.0.0.1 here).
    const auto defaulted = m_backend->server()->runSetupScript({QStringLiteral("--role"), QStringLiteral("music_user"),
                                                                QStringLiteral("--database"), QStringLiteral("music_db"),
                                                                QStringLiteral("--no-password")});
    EXPECT_EQ(defaulted.exitCode, 0) << defaulted.err.constData();
    EXPECT_FALSE(defaulted.out.contains("host=127.0.0.1")) << defaulted.out.constData();
    // With no --service-host given, the script has to name that option on its error output instead
    // of offering the loopback address.
    EXPECT_TRUE(defaulted.err.contains("--service-host")) << defaulted.err.constData();
    EXPECT_TRUE(defaulted.out.contains("\\:")) << "how to write \":\" in ~/.pgpass";

    // Raises the stored version above the 1 that the script created, so the next run meets a
    // schema newer than its own.
    ASSERT_EQ(m_backend->server()->psql(QStringLiteral("music_db"), "UPDATE meta SET schema_version = 2;").exitCode, 0);
    const auto newer = m_backend->server()->runSetupScript({QStringLiteral("--role"), QStringLiteral("music_user"), QStringLiteral("--database"),
                                                            QStringLiteral("music_db"), QStringLiteral("--no-password")});
    EXPECT_NE(newer.exitCode, 0);
    EXPECT_TRUE(newer.err.contains("más nuevo")) << newer.err.constData();

    // Help is the usage alone, and needs no server.
    const auto help = m_backend->server()->runSetupScript({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Uso: sync-server-setup")) << help.out.constData();
    // These are pieces of shell source, so finding one would mean that the help had printed lines
    // of the script along with the usage.
    EXPECT_FALSE(help.out.contains("set -") || help.out.contains("SCHEMA_VERSION") || help.out.contains("#!"))
        << help.out.constData();
    // A name that is not a plain identifier never reaches the SQL.
    const auto hostile = m_backend->server()->runSetupScript({QStringLiteral("--role"), QStringLiteral("x\"; DROP DATABASE music_db; --"),
                                                              QStringLiteral("--no-password")});
    // The refusal alone is not enough: the query in the next check needs music_db to exist, so it
    // shows that the embedded DROP DATABASE was not run.
    EXPECT_NE(hostile.exitCode, 0);
    EXPECT_EQ(m_backend->server()->psql(QStringLiteral("music_db"), "SELECT 1;").exitCode, 0);
}

// Takes a freshly made database back to the state without the date limit, shows that it then keeps
// a future date, runs the script again and writes dates of several kinds. Only numeric dates in
// the future may be changed. Dates in the past and values that are not dates must stay as written.
TEST_F(PostgresCloud, DatesLaterThanTheServersClockAreStoredAsTheTimeOfTheWriteAlsoInADatabaseMadeBefore)
{
    const auto clean = m_backend->server()->psql(QStringLiteral("postgres"),
                                                 "DROP DATABASE IF EXISTS clock_db WITH (FORCE);\nDROP ROLE IF EXISTS clock_user;\n");
    ASSERT_EQ(clean.exitCode, 0) << clean.err.constData();
    // One list for all the runs, so the later ones address exactly the database that the first one
    // made.
    const QStringList arguments{QStringLiteral("--role"), QStringLiteral("clock_user"), QStringLiteral("--database"),
                                QStringLiteral("clock_db"), QStringLiteral("--no-password"), QStringLiteral("--service-host"),
                                QStringLiteral("nas.local")};
    const auto made = m_backend->server()->runSetupScript(arguments);
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    // A database set up by an earlier version of the script: the same tables, nothing beside them.
    const auto older = m_backend->server()->psql(
        QStringLiteral("clock_db"),
        "DROP TRIGGER IF EXISTS records_dates_not_after_now ON records;\nDROP FUNCTION IF EXISTS records_dates_not_after_now();\n"
        "INSERT INTO zones (zone_name, generation) VALUES ('Z', gen_random_uuid());\n");
    // The same statement also inserted zone 'Z', under which write() files its records.
    ASSERT_EQ(older.exitCode, 0) << older.err.constData();

    // Each row: a record written with these fields, and whether its "modified" must be the server's time.
    const QByteArray exact = "{\"t\": 757382400.123456789}";
    // The name labels the case and is also the record name. `limited` tells which check applies
    // below. The "text-not-date" row holds the digits of a future date, but as a string under "s",
    // so it has to be left alone.
    const struct {
        const char* name;
        QByteArray fields;
        bool limited;
    } rows[] = {
        {"year-2100", "{\"modified\": {\"t\": 3124137600}, \"title\": {\"s\": \"x\"}}", true},
        {"year-99999999", "{\"modified\": {\"t\": 3155632022982096}, \"dateAdded\": " + exact + "}", true},
        {"past", "{\"modified\": " + exact + "}", false},
        {"text-not-date", "{\"modified\": {\"s\": \"3124137600\"}}", false},
    };
    // Inserts the record or, if it exists, replaces its fields. Both paths are used: "year-2100"
    // is written before the limit is added, so its second write is an UPDATE, while the other rows
    // are plain INSERTs.
    const auto write = [&](const char* name, const QByteArray& fields) {
        const QByteArray sql = "INSERT INTO records (zone_name, record_name, record_type, fields, change_number) "
                               "VALUES ('Z', '" + QByteArray(name) + "', 'Track', '" + fields +
                               "', 1) ON CONFLICT (zone_name, record_name) DO UPDATE SET fields = EXCLUDED.fields;";
        const auto run = m_backend->server()->psql(QStringLiteral("clock_db"), sql);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    };
    // Reads one value as text by its path inside the JSON: "{modified,t}" goes to `modified` and
    // then to its `t`. Trimming removes the line end that psql adds.
    const auto stored = [&](const char* name, const char* path) {
        return m_backend->server()
            ->psql(QStringLiteral("clock_db"), "SELECT fields #>> '" + QByteArray(path) + "' FROM records WHERE record_name = '" +
                                                   QByteArray(name) + "';")
            .out.trimmed();
    };
    write("year-2100", rows[0].fields);
    // Checks the starting point. If the date were already limited here, the later checks would not
    // show that running the script again is what adds the limit.
    ASSERT_EQ(stored("year-2100", "{modified,t}"), QByteArray("3124137600")) << "the older database keeps any date";

    // Running the script again (twice: it may be run any number of times) adds the limit.
    for (int run = 0; run < 2; ++run) {
        const auto again = m_backend->server()->runSetupScript(arguments);
        ASSERT_EQ(again.exitCode, 0) << again.err.constData();
    }
    const auto triggers = m_backend->server()->psql(
        QStringLiteral("clock_db"), "SELECT count(*) FROM pg_trigger WHERE tgrelid = 'records'::regclass AND NOT tgisinternal;");
    // Two further runs must leave a single trigger, not one for each run. Triggers that PostgreSQL
    // makes itself, for constraints for instance, are left out of the count by tgisinternal.
    EXPECT_EQ(triggers.out.trimmed(), QByteArray("1"));

    // The clock is read just before and just after the writes, so a date replaced by the server's
    // time has to fall between the two.
    const double before = Date::now().seconds;
    for (const auto& row : rows)
        write(row.name, row.fields);
    const double after = Date::now().seconds;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An unlimited row is read as the whole `modified` object, because "text-not-date" has no
        // `t` inside it.
        const QByteArray modified = stored(row.name, row.limited ? "{modified,t}" : "{modified}");
        if (row.limited) {
            bool number = false;
            const double seconds = modified.toDouble(&number);
            ASSERT_TRUE(number) << modified.constData();
            // The lower bound has five seconds of slack and the upper one none, so a stored time
            // that still lies in the future fails.
            EXPECT_GE(seconds, before - 5.0);
            EXPECT_LE(seconds, after);
        } else {
            // Compared as text, because 757382400.123456789 has more digits than a double can
            // hold. Converting it to a number would hide a loss of precision.
            EXPECT_EQ(modified, row.name == QByteArray("past") ? QByteArray("{\"t\": 757382400.123456789}")
                                                                : QByteArray("{\"s\": \"3124137600\"}"));
        }
    }
    EXPECT_EQ(stored("year-99999999", "{dateAdded,t}"), QByteArray("757382400.123456789")) << "dates in the past stay exact";
    EXPECT_EQ(stored("year-2100", "{title,s}"), QByteArray("x"));
}

// Raises the schema version in the shared database for a single call. The client must refuse to
// work with it, with an error that names the version found and tells the user to update.
TEST_F(PostgresCloud, ANewerSchemaIsRefusedWithAClearMessage)
{
    ASSERT_EQ(m_backend->server()->psql(PostgresBackend::kService, "UPDATE meta SET schema_version = 7;").exitCode, 0);
    auto db = m_backend->connect(QStringLiteral("device-A"));
    auto result = await(db->fetchChanges(m_zone, std::nullopt));
    // The version is put back before the result is examined. An ASSERT returns from the test at
    // once, and a version left at 7 would make the following tests fail too.
    ASSERT_EQ(m_backend->server()->psql(PostgresBackend::kService, "UPDATE meta SET schema_version = 1;").exitCode, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, CloudError::serverRejectedRequest);
    EXPECT_TRUE(result.error().description.contains(QStringLiteral("versión más nueva (7)"))) << result.error().description.toStdString();
    EXPECT_TRUE(result.error().description.contains(QStringLiteral("Actualizá Sondrel")));
    // The next call checks again.
    EXPECT_TRUE(await(db->fetchChanges(m_zone, std::nullopt)).ok());
}

// Compares a client whose service exists with one whose service is not defined. The second must
// report no account, explain the reason and refuse to fetch, and the same explanation has to reach
// the sync status.
TEST_F(PostgresCloud, WithoutAConfiguredServiceThereIsNoAccount)
{
    auto configured = m_backend->connect(QStringLiteral("device-A"));
    auto status = await(configured->accountStatus());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), CloudAccountStatus::available);

    // Starts from the settings of a working device and changes only the service name, so the
    // missing service is the one difference.
    PostgresWorker::Settings settings = PostgresBackend::settings(QStringLiteral("device-A"));
    settings.service = QStringLiteral("sondrel");  // the default service, which the test's file does not define
    PostgresCloudDatabase unconfigured(settings);
    status = await(unconfigured.accountStatus());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), CloudAccountStatus::noAccount);
    // Only the client without a service has a problem to report, and its text names the service it
    // looked for.
    EXPECT_TRUE(configured->accountProblem().isEmpty());
    EXPECT_TRUE(unconfigured.accountProblem().contains(QStringLiteral("servicio «sondrel»")))
        << unconfigured.accountProblem().toStdString();
    auto fetch = await(unconfigured.fetchChanges(m_zone, std::nullopt));
    ASSERT_FALSE(fetch.ok());
    EXPECT_EQ(fetch.error().code, CloudError::notAuthenticated);
    // For this error the sync manager passes the database layer's description on unchanged instead
    // of putting a general text in its place.
    EXPECT_EQ(CloudSyncManager::cloudErrorText(fetch.error()), fetch.error().description);

    // Switching on says what is missing, in the database layer's words.
    SyncDevice device([settings](const QString&) { return std::make_shared<PostgresCloudDatabase>(settings); });
    // The factory above captured the settings by value, so the device builds its own database with
    // the same undefined service.
    device.enable();
    EXPECT_EQ(device.sync().status(), CloudSyncStatus::unavailable(unconfigured.accountProblem()));
}

TEST_F(PostgresCloud, TheServiceFileIsReadAsLibpqDoesAndVerifiesCertificatesByDefault)
{
    const QString path = tempPath(QStringLiteral("services.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The wanted section stands between two others that also have a host. A parser that started
    // too early or read on too far would return another host. The spaces around the first equals
    // sign must not end up in the value.
    file.write("# comment\n[other]\nhost=a\n\n[sondrel]\nhost = db.example\nport=5433\n[next]\nhost=b\n");
    file.close();
    const QByteArray previous = qgetenv("PGSERVICEFILE");
    qputenv("PGSERVICEFILE", QFile::encodeName(path));
    const auto found = PostgresService::find(QStringLiteral("sondrel"));
    const auto missing = PostgresService::find(QStringLiteral("absent"));
    // A name with a space and an extra option in it must be looked up as a whole, and so not
    // found, instead of matching the section its first word names.
    const auto hostile = PostgresService::find(QStringLiteral("sondrel host=evil"));
    // Restored before the first assertion, so a failure cannot leave the variable pointing at this
    // test's file.
    qputenv("PGSERVICEFILE", previous);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->value(QStringLiteral("host")), QStringLiteral("db.example"));
    EXPECT_EQ(found->value(QStringLiteral("port")), QStringLiteral("5433"));
    // Just host and port: nothing from the neighbouring sections was mixed in.
    EXPECT_EQ(found->size(), 2);
    EXPECT_FALSE(missing.has_value());
    EXPECT_FALSE(hostile.has_value());

    // The section read above has no sslmode, so full verification is added.
    EXPECT_TRUE(PostgresService::connectOptions(QStringLiteral("sondrel"), *found, QStringLiteral("sondrel"))
                    .contains(QStringLiteral("sslmode=verify-full")));
    // A service that sets its own sslmode gets none from the options, so its choice is not
    // overridden.
    EXPECT_FALSE(PostgresService::connectOptions(QStringLiteral("sondrel"), {{QStringLiteral("sslmode"), QStringLiteral("require")}},
                                                 QStringLiteral("sondrel"))
                     .contains(QStringLiteral("sslmode=")));
}

// libpq ignores a password file that the group or others can access, and the login then fails as
// if no password had been given. The test checks that the error names the file in that case, that
// it does not when the password is simply wrong, and that the listener and the sync status report
// refusals as well.
TEST_F(PostgresCloud, APasswordFileThatOthersCanReadIsNamedWhenThePasswordIsRefused)
{
    const auto clean = m_backend->server()->psql(QStringLiteral("postgres"),
                                                 "DROP DATABASE IF EXISTS pw_db WITH (FORCE);\nDROP ROLE IF EXISTS pw_user;\n");
    ASSERT_EQ(clean.exitCode, 0) << clean.err.constData();
    QTemporaryDir folder;
    const QString secret = folder.filePath(QStringLiteral("secret"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("clave:buena\n");
    }
    const auto setup = m_backend->server()->runSetupScript(
        {QStringLiteral("--role"), QStringLiteral("pw_user"), QStringLiteral("--database"), QStringLiteral("pw_db"),
         QStringLiteral("--password-file"), secret, QStringLiteral("--service-host"), QStringLiteral("nas.local")});
    ASSERT_EQ(setup.exitCode, 0) << setup.err.constData();
    QString error;
    // The cases below depend on the server asking this role for a password. Otherwise a wrong one
    // would not be noticed.
    ASSERT_TRUE(m_backend->server()->requirePassword(QStringLiteral("pw_user"), &error)) << error.toStdString();

    const QString services = folder.filePath(QStringLiteral("services.conf"));
    {
        QFile file(services);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // TLS is turned off explicitly. Without an sslmode the client would ask for a verified
        // certificate, and the cases would fail for a reason other than the password.
        file.write(QStringLiteral("[sondrel]\nhost=127.0.0.1\nport=%1\ndbname=pw_db\nuser=pw_user\nsslmode=disable\n")
                       .arg(m_backend->server()->port())
                       .toUtf8());
    }
    const QString passwords = folder.filePath(QStringLiteral("pgpass"));
    // Replaces the whole file and then sets its mode, so nothing carries over from the case
    // before. The modes used here all keep read and write for the owner, which the next call needs
    // to open the file again.
    const auto writePasswords = [&](const QByteArray& password, QFile::Permissions mode) {
        QFile file(passwords);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The fields of a line are host, port, database, user and password, separated by colons. A
        // colon inside the password is therefore written with a backslash before it.
        file.write("127.0.0.1:" + QByteArray::number(m_backend->server()->port()) + ":pw_db:pw_user:" + password + "\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(mode));
    };
    const QByteArray previousServices = qgetenv("PGSERVICEFILE");
    const QByteArray previousPasswords = qgetenv("PGPASSFILE");
    qputenv("PGSERVICEFILE", QFile::encodeName(services));
    qputenv("PGPASSFILE", QFile::encodeName(passwords));
    // Runs on each way out of the test, including the return inside a failed ASSERT. Being
    // declared before the databases and the device, it is destroyed after them, so the variables
    // stay in place while those are in use.
    const auto restore = qScopeGuard([&] {
        qputenv("PGSERVICEFILE", previousServices);
        qputenv("PGPASSFILE", previousPasswords);
    });
    PostgresWorker::Settings settings = PostgresBackend::settings(QStringLiteral("device-A"));
    settings.service = QStringLiteral("sondrel");

    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    // The first two cases have the right password in a file that is too open, so they fail only
    // because of its mode. The last is the opposite: a private file with a wrong password, where
    // naming the permissions would mislead.
    const struct {
        const char* what;
        QByteArray password;
        QFile::Permissions mode;
        bool connects;
        bool namesTheFile;
    } cases[] = {
        {"readable by others", "clave\\:buena", owner | QFile::ReadGroup | QFile::ReadOther, false, true},
        {"writable by the group", "clave\\:buena", owner | QFile::WriteGroup, false, true},
        {"private", "clave\\:buena", owner, true, false},
        {"private, wrong password", "otra", owner, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writePasswords(c.password, c.mode);
        // A new client for each case, so that no connection opened with an earlier password file
        // is used again.
        PostgresCloudDatabase db(settings);
        const auto fetched = await(db.fetchChanges(m_zone, std::nullopt));
        // zoneNotFound also counts as connected: the zone was made in the fixture's database, not
        // in pw_db, so this answer can come only after a successful login.
        ASSERT_EQ(fetched.ok() || fetched.error().code == CloudError::zoneNotFound, c.connects)
            << (fetched.ok() ? std::string() : fetched.error().description.toStdString());
        if (c.connects)
            continue;
        EXPECT_EQ(fetched.error().code, CloudError::notAuthenticated);
        const QString text = CloudSyncManager::cloudErrorText(fetched.error());
        // Both the path and the phrase about other users have to appear. Finding only one of them
        // counts as not naming the problem.
        EXPECT_EQ(text.contains(passwords) && text.contains(QStringLiteral("otros usuarios pueden leer")), c.namesTheFile)
            << text.toStdString();
    }

    // A listener whose password is refused says so and waits to be started again, without logging in again
    // by itself (its reconnection delays here are 100-400 ms).
    const auto listeners = [&] {
        // Asks the server instead of the client, so a login made in silence is counted too.
        return m_backend->server()
            ->psql(QStringLiteral("postgres"),
                   "SELECT count(*) FROM pg_stat_activity WHERE usename = 'pw_user' AND application_name = 'sondrel-listen';")
            .out.trimmed();
    };
    writePasswords("otra", owner);
    {
        PostgresCloudDatabase db(settings);
        // Collects each message, so that a second refusal would show up in the count as well as
        // the first.
        QStringList told;
        QObject::connect(&db, &CloudDatabase::notificationRegistrationFailed, [&](const QString& text) { told.append(text); });
        db.registerForNotifications();
        ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 30000));
        EXPECT_TRUE(told.first().contains(QStringLiteral("rechazó la contraseña"))) << told.first().toStdString();
        // The password is corrected before waiting. If the listener did try again by itself, it
        // would now get in and show up as a session, whereas a retry with the wrong password would
        // leave none to count.
        writePasswords("clave\\:buena", owner);
        // Five times the longest reconnection delay of 400 ms, so an unwanted retry would fall
        // within the wait.
        processEventsFor(2000);
        EXPECT_EQ(listeners(), QByteArray("0")) << "the refused login was tried again unasked";
        EXPECT_EQ(told.size(), 1);
        // Registering again is the explicit request that the listener was waiting for, and it now
        // logs in with the corrected file.
        db.registerForNotifications();
        EXPECT_TRUE(waitUntil([&] { return listeners() == QByteArray("1"); }, 30000));
    }

    // Switching on says so too, in the client's status.
    writePasswords("clave\\:buena", owner | QFile::ReadOther);
    SyncDevice device([settings](const QString&) { return std::make_shared<PostgresCloudDatabase>(settings); });
    device.enable();
    // The failure does not turn sync off again: it stays enabled and carries the reason in its
    // status.
    EXPECT_TRUE(device.sync().isEnabled());
    EXPECT_EQ(device.sync().status().kind, CloudSyncStatus::Kind::failed);
    EXPECT_TRUE(device.sync().status().reason.contains(QStringLiteral("chmod 600 ") + passwords))
        << device.sync().status().reason.toStdString();
}

// Cuts the listener's connection on the server and expects one signal for the zone after
// reconnecting. PostgreSQL does not keep notifications for a session that is gone, so the client
// has to assume that it missed something.
TEST_F(PostgresCloud, AfterTheListenerLosesItsConnectionItReconnectsAndSignalsOnce)
{
    auto listener = m_backend->connect(QStringLiteral("device-B"));
    QStringList changes;
    QObject::connect(listener.get(), &CloudDatabase::zoneChanged, [&](const QString& zone) { changes.append(zone); });
    listener->registerForNotifications();
    ASSERT_TRUE(await(listener->fetchChanges(m_zone, std::nullopt)).ok());
    // Nothing has been written since registration, so no signal may arrive yet. One that did would
    // be mistaken for the signal of the reconnection.
    processEventsFor(200);
    EXPECT_TRUE(changes.isEmpty());

    const auto killed = m_backend->server()->psql(
        PostgresBackend::kService,
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = 'sondrel-listen';");
    ASSERT_EQ(killed.exitCode, 0) << killed.err.constData();
    // The count is the number of sessions ended. Exactly one shows that the listener was really
    // connected and that no other one was open.
    ASSERT_EQ(killed.out.trimmed(), QByteArray("1"));
    ASSERT_TRUE(waitUntil([&] { return changes.contains(m_zone); }, 20000));
    const int catchUps = changes.count(m_zone);
    EXPECT_EQ(catchUps, 1);

    // Listening again: a write of another device arrives.
    changes.clear();
    auto writer = m_backend->connect(QStringLiteral("device-A"));
    // Written from another connection, so the signal can reach the listener only by way of the
    // server.
    ASSERT_TRUE(await(writer->modifyRecords(m_zone, {CloudRecordSave(QStringLiteral("Track"), QStringLiteral("T1")).set(QStringLiteral("n"), qint64(1))}, {})).ok());
    ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); }, 20000));
    EXPECT_EQ(changes.first(), m_zone);
}

// Breaks the connection used for requests in two ways: by ending its session while the server runs
// on, and by stopping the server. In the first case the very next call must succeed, and in the
// second a call fails until the server is back.
TEST_F(PostgresCloud, ALostRequestConnectionIsOpenedAgainByTheNextCall)
{
    auto db = m_backend->connect(QStringLiteral("device-A"));
    ASSERT_TRUE(await(db->fetchChanges(m_zone, std::nullopt)).ok());
    // Matches the exact application name of the request connections, so a listener, which uses
    // 'sondrel-listen', would not be touched.
    const auto killed = m_backend->server()->psql(
        PostgresBackend::kService,
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = 'sondrel';");
    ASSERT_EQ(killed.exitCode, 0) << killed.err.constData();
    const auto afterKill = await(db->fetchChanges(m_zone, std::nullopt));
    EXPECT_TRUE(afterKill.ok()) << afterKill.error().description.toStdString();
    // A write has to work on the new connection too, not just a fetch.
    const auto save = await(db->modifyRecords(
        m_zone, {CloudRecordSave(QStringLiteral("Track"), QStringLiteral("T1")).set(QStringLiteral("n"), qint64(1))}, {}));
    EXPECT_TRUE(save.ok());

    // With the server gone the call fails for lack of connection, and works once it is back.
    m_backend->server()->stopServer();
    const auto away = await(db->fetchChanges(m_zone, std::nullopt));
    ASSERT_FALSE(away.ok());
    // Either network error will do: what matters is that a server that is away is not reported as
    // a refusal.
    EXPECT_TRUE(away.error().code == CloudError::networkUnavailable || away.error().code == CloudError::networkFailure)
        << away.error().code << " " << away.error().description.toStdString();
    QString error;
    // The server is shared by the whole test process, so it has to be running again for the tests
    // that follow.
    ASSERT_TRUE(m_backend->server()->startAgain(&error)) << error.toStdString();
    EXPECT_TRUE(await(db->fetchChanges(m_zone, std::nullopt)).ok());
}

namespace {
// Runs openssl with the arguments; false (and the reason) on failure.
bool openssl(const QStringList& arguments, QString* error)
{
    QProcess process;
    // The arguments go to the program as a list, with no shell in between, so paths need no
    // quoting.
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when the program could not be started, for instance
    // because it is not installed. The exit code means something only after a normal exit, so that
    // is checked first.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError()) + process.errorString();
        return false;
    }
    return true;
}

// A certificate authority in `folder` under `name` (name.crt, name.key).
bool makeAuthority(const QString& folder, const QString& name, QString* error)
{
    // Makes a self-signed certificate and its key in one step. -nodes leaves the key unencrypted,
    // since a passphrase prompt would block the test, and two days of validity are enough for a
    // run.
    return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                    QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + name, QStringLiteral("-keyout"), folder + QLatin1Char('/') + name + QStringLiteral(".key"),
                    QStringLiteral("-out"), folder + QLatin1Char('/') + name + QStringLiteral(".crt")},
                   error);
}

// In `dir` (ending in "/") a certificate `name`.crt (and .key) signed by the authority "ca", made out to `names`
// (one, in subjectAltName's form: "IP:127.0.0.1").
bool makeServerCertificate(const QString& dir, const QString& name, const QByteArray& names, QString* error)
{
    {
        // Closed at the end of the block, so the line is on disk before openssl reads the file.
        QFile extensions(dir + name + QStringLiteral(".cnf"));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write("subjectAltName=" + names + "\n");
    }
    const QString base = dir + name;
    // Works in two steps: a new key with a signing request, then a certificate signed by the
    // authority. The common name is whatever follows the first colon, so "DNS:nas.local" gives
    // nas.local. The alternative name comes from the extensions file in the second step, and &&
    // skips that step if the first one failed.
    return openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=") + QString::fromLatin1(names).section(QLatin1Char(':'), 1),
                    QStringLiteral("-keyout"), base + QStringLiteral(".key"),
                    QStringLiteral("-out"), base + QStringLiteral(".csr")},
                   error) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), base + QStringLiteral(".csr"),
                    QStringLiteral("-CA"), dir + QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), dir + QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    base + QStringLiteral(".cnf"), QStringLiteral("-out"), base + QStringLiteral(".crt")},
                   error);
}

// In `dir` (ending in "/"): two authorities (ca, other-ca), a certificate for 127.0.0.1 signed by the first
// (server.crt, server.key) and one for the name nas.local (named.crt, named.key).
bool makeCertificates(const QString& dir, QString* error)
{
    // The authorities come first, because signing the server certificates reads ca.crt and ca.key.
    // The chain stops at the first failure, so `error` keeps that step's message.
    return makeAuthority(dir, QStringLiteral("ca"), error) && makeAuthority(dir, QStringLiteral("other-ca"), error) &&
           makeServerCertificate(dir, QStringLiteral("server"), "IP:127.0.0.1", error) &&
           makeServerCertificate(dir, QStringLiteral("named"), "DNS:nas.local", error);
}
}  // namespace

// Connects to the same server with two services that differ only in the authority they name. The
// one that signed the server's certificate must lead to an encrypted connection, and the other to
// an error about the secure connection.
TEST_F(PostgresCloud, TlsIsVerifiedAgainstTheConfiguredAuthorityByDefault)
{
    QTemporaryDir folder;
    QString error;
    const QString dir = folder.path() + QLatin1Char('/');
    ASSERT_TRUE(makeCertificates(dir, &error)) << error.toStdString();
    ASSERT_TRUE(m_backend->server()->enableTls(dir + QStringLiteral("server.crt"), dir + QStringLiteral("server.key"), &error))
        << error.toStdString();

    // Services without an sslmode: the client asks for full verification.
    const QString services = tempPath(QStringLiteral("tls-services.conf"));
    {
        QFile file(services);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // %2 stands in two places, so the database and the user get the same name.
        const QString common = QStringLiteral("host=127.0.0.1\nport=%1\ndbname=%2\nuser=%2\n")
                                   .arg(m_backend->server()->port())
                                   .arg(PostgresBackend::kService);
        // Passing the three texts in one call replaces them in a single pass, so a percent sign
        // inside a path would not be taken for a placeholder.
        file.write(QStringLiteral("[trusted]\n%1sslrootcert=%2\n[untrusted]\n%1sslrootcert=%3\n")
                       .arg(common, dir + QStringLiteral("ca.crt"), dir + QStringLiteral("other-ca.crt"))
                       .toUtf8());
    }
    const QByteArray previous = qgetenv("PGSERVICEFILE");
    qputenv("PGSERVICEFILE", QFile::encodeName(services));
    PostgresWorker::Settings trustedSettings = PostgresBackend::settings(QStringLiteral("device-A"));
    trustedSettings.service = QStringLiteral("trusted");
    PostgresWorker::Settings untrustedSettings = trustedSettings;
    untrustedSettings.service = QStringLiteral("untrusted");
    auto trusted = std::make_unique<PostgresCloudDatabase>(trustedSettings);
    auto untrusted = std::make_unique<PostgresCloudDatabase>(untrustedSettings);
    auto good = await(trusted->fetchChanges(m_zone, std::nullopt));
    auto bad = await(untrusted->fetchChanges(m_zone, std::nullopt));
    // Has to run while `trusted` still holds its connection, since pg_stat_activity shows only
    // open sessions. bool_and gives true only if all the sessions found use TLS.
    const auto encrypted = m_backend->server()->psql(
        QStringLiteral("postgres"),
        "SELECT bool_and(s.ssl) FROM pg_stat_ssl s JOIN pg_stat_activity a USING (pid) WHERE a.application_name = 'sondrel';");
    // Both clients have made their calls, so the variable can be restored ahead of the assertions.
    qputenv("PGSERVICEFILE", previous);

    ASSERT_TRUE(good.ok()) << good.error().description.toStdString();
    EXPECT_EQ(encrypted.out.trimmed(), QByteArray("t"));
    ASSERT_FALSE(bad.ok());
    // An unverified certificate must not look like a refused login, which would send the user to
    // check the password.
    EXPECT_NE(bad.error().code, CloudError::notAuthenticated);
    EXPECT_TRUE(bad.error().description.contains(QStringLiteral("conexión segura"))) << bad.error().description.toStdString();
}

// Puts a real device and its settings view through several ways of failing to connect, and checks
// the text that appears under the switch. The whole set is repeated for several languages of
// client and server, because the explanation must not depend on the language in which libpq or the
// server reports the failure.
TEST_F(PostgresCloud, RefusedPasswordsAndUntrustedCertificatesSayUnderTheSwitchWhatToFix)
{
    const auto clean = m_backend->server()->psql(QStringLiteral("postgres"),
                                                 "DROP DATABASE IF EXISTS err_db WITH (FORCE);\nDROP ROLE IF EXISTS err_user;\n");
    ASSERT_EQ(clean.exitCode, 0) << clean.err.constData();
    QTemporaryDir folder;
    const QString dir = folder.path() + QLatin1Char('/');
    {
        QFile file(dir + QStringLiteral("secret"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("clave:buena\n");
    }
    const auto setup = m_backend->server()->runSetupScript(
        {QStringLiteral("--role"), QStringLiteral("err_user"), QStringLiteral("--database"), QStringLiteral("err_db"),
         QStringLiteral("--password-file"), dir + QStringLiteral("secret"), QStringLiteral("--service-host"), QStringLiteral("nas.local")});
    ASSERT_EQ(setup.exitCode, 0) << setup.err.constData();
    QString error;
    ASSERT_TRUE(m_backend->server()->requirePassword(QStringLiteral("err_user"), &error)) << error.toStdString();
    ASSERT_TRUE(makeCertificates(dir, &error)) << error.toStdString();
    // The authorities' file the client reads by default, under $HOME, where libpq looks for it.
    const QString defaultRoot = QDir::homePath() + QStringLiteral("/.postgresql/root.crt");

    const QString services = dir + QStringLiteral("services.conf");
    const QString passwords = dir + QStringLiteral("pgpass");
    const QByteArray previousServices = qgetenv("PGSERVICEFILE");
    const QByteArray previousPasswords = qgetenv("PGPASSFILE");
    const QByteArray previousRoot = qgetenv("PGSSLROOTCERT");
    qputenv("PGSERVICEFILE", QFile::encodeName(services));
    qputenv("PGPASSFILE", QFile::encodeName(passwords));
    // When set, this variable stands in for a missing sslrootcert, and the case without an
    // authorities' file would then find one.
    qunsetenv("PGSSLROOTCERT");
    const auto restore = qScopeGuard([&] {
        qputenv("PGSERVICEFILE", previousServices);
        qputenv("PGPASSFILE", previousPasswords);
        qputenv("PGSSLROOTCERT", previousRoot);
    });

    struct Case {
        const char* what;
        QByteArray tls;       // the service's lines about TLS
        QByteArray password;  // as written in the password file
        QStringList says;     // in the text under the switch
    };
    // Carries out one case from start to finish: writes both files, switches sync on through the
    // view, waits for the failure and examines its text. The server's TLS state and language are
    // not set here, so the caller has to prepare them first.
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        {
            QFile file(services);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[sondrel]\nhost=127.0.0.1\nport=" + QByteArray::number(m_backend->server()->port()) +
                       "\ndbname=err_db\nuser=err_user\n" + c.tls);
        }
        {
            QFile file(passwords);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("127.0.0.1:" + QByteArray::number(m_backend->server()->port()) + ":err_db:err_user:" + c.password + "\n");
            file.close();
            // Private to the owner, because libpq would otherwise ignore the file and the text
            // would be about its permissions.
            ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
        PostgresWorker::Settings settings = PostgresBackend::settings(QStringLiteral("device-A"));
        settings.service = QStringLiteral("sondrel");
        SyncDevice device([settings](const QString&) { return std::make_shared<PostgresCloudDatabase>(settings); });
        device.library->trackList = {makeTrack("Tema", "Artista", "Disco", 200)};
        CloudSyncSettingsView view(new CloudSyncSettingsController(&device.sync()));
        view.resize(580, 600);
        // Needed for the check of the labels at the end: a widget counts as visible only when the
        // window around it is shown.
        view.show();
        view.syncSwitch()->click();
        ASSERT_TRUE(waitUntil([&] { return device.sync().status().kind == CloudSyncStatus::Kind::failed; }, 30000))
            << device.sync().status().reason.toStdString();
        // Gives the view a moment to bring the new status to its label.
        processEventsFor(50);
        const QString reason = device.sync().status().reason;
        // Prints the full text, so that the wording can be read in the test's output even when the
        // checks pass.
        std::printf("[%s] %s\n", c.what, qPrintable(reason));
        for (const QString& part : c.says)
            EXPECT_TRUE(reason.contains(part)) << "missing: " << part.toStdString() << "\nin: " << reason.toStdString();
        // A refusal is no lost connection: nothing is tried again without a word.
        EXPECT_FALSE(reason.contains(QStringLiteral("Se reintentará"))) << reason.toStdString();
        // Never the client's advice to turn verification off.
        EXPECT_FALSE(reason.contains(QStringLiteral("sslmode")) || reason.contains(QStringLiteral("disable")))
            << reason.toStdString();
        const QList<QLabel*> labels = view.content()->findChildren<QLabel*>();
        // The complete text must stand in a visible label. Finding it in a hidden one, or only in
        // part, is not enough.
        EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(),
                                [&](const QLabel* l) { return l->isVisible() && l->text() == reason; }))
            << "not shown under the switch";
    };

    // The TLS lines for a client that names the right authority. They are shared by the two cases
    // in which the fault lies with the server's setup.
    const QByteArray trusted = "sslmode=verify-full\nsslrootcert=" + (dir + QStringLiteral("ca.crt")).toUtf8() + "\n";
    // A server with TLS off: what to switch on, on the server.
    const Case withoutTls{"server without TLS", trusted, "clave\\:buena",
                          {QStringLiteral("no tiene activada la conexión segura"), QStringLiteral("poné ssl = on en postgresql.conf"),
                           QStringLiteral("Detalle: ")}};
    // These run while the server presents its matching certificate. The two password cases turn
    // TLS off, so certificates play no part in them. In the unescaped case libpq ends the password
    // at the colon and sends only the first part. The last case names no authority, so libpq looks
    // in its default place under the home directory.
    const Case cases[] = {
        {"wrong password", "sslmode=disable\n", "otra",
         {QStringLiteral("rechazó la contraseña del rol «err_user»"), QStringLiteral("Corregí la contraseña en ") + passwords,
          QStringLiteral("Detalle: ")}},
        {"unescaped colon", "sslmode=disable\n", "clave:buena",
         {QStringLiteral("rechazó la contraseña"), QStringLiteral("«:» sin escapar"), QStringLiteral("como \\: y cada «\\» como \\\\"),
          QStringLiteral("Detalle: ")}},
        {"another authority", "sslmode=verify-full\nsslrootcert=" + (dir + QStringLiteral("other-ca.crt")).toUtf8() + "\n",
         "clave\\:buena",
         {QStringLiteral("ninguna autoridad"), QStringLiteral("Poné en ") + dir + QStringLiteral("other-ca.crt el certificado de la autoridad"),
          QStringLiteral("Detalle: ")}},
        {"no authorities' file", "sslmode=verify-full\n", "clave\\:buena",
         {QStringLiteral("Falta "), QStringLiteral(".postgresql/root.crt, el certificado de la autoridad"),
          QStringLiteral("Copiá ahí el certificado de esa autoridad")}},
    };
    // The service names the server by its address, the certificate by its name.
    const Case otherName{"certificate made out to a name", trusted, "clave\\:buena",
                         {QStringLiteral("está hecho para «nas.local»"), QStringLiteral("lo busca como «127.0.0.1»"),
                          QStringLiteral("Escribí en host= el nombre del certificado"), QStringLiteral("Detalle: ")}};

    // libpq speaks the process's language, the server its own: each way round gives the same texts.
    qunsetenv("LANGUAGE");
    // Given a null locale, setlocale only reports the current one. The text it returns may be
    // overwritten by the next call, so it is copied into a byte array.
    const QByteArray previousLanguage = ::setlocale(LC_MESSAGES, nullptr);
    const auto restoreLanguages = qScopeGuard([&] {
        ::setlocale(LC_MESSAGES, previousLanguage.constData());
        QString ignored;
        m_backend->server()->setMessageLanguage(QStringLiteral("C"), &ignored);
    });
    // The first pair has both in English, the second changes only the client, and the third has
    // both in Spanish.
    const struct {
        const char* client;
        const char* server;
    } languages[] = {{"C.UTF-8", "C"}, {"es_AR.UTF-8", "C"}, {"es_AR.UTF-8", "es_AR.UTF-8"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(std::string("client ") + language.client + ", server " + language.server);
        std::printf("-- client %s, server %s\n", language.client, language.server);
        // setlocale returns null when the locale is not installed. Going on would repeat the
        // previous language under a wrong label.
        ASSERT_NE(::setlocale(LC_MESSAGES, language.client), nullptr) << language.client << " is not installed (scripts/install-deps)";
        ASSERT_TRUE(m_backend->server()->setMessageLanguage(QString::fromLatin1(language.server), &error)) << error.toStdString();

        // TLS is a setting of the whole server, so the cases are grouped by it: first without TLS,
        // then with the matching certificate, then with the one made out to a name.
        ASSERT_TRUE(m_backend->server()->disableTls(&error)) << error.toStdString();
        check(withoutTls);
        ASSERT_TRUE(m_backend->server()->enableTls(dir + QStringLiteral("server.crt"), dir + QStringLiteral("server.key"), &error))
            << error.toStdString();
        for (const auto& c : cases) {
            // With such a file present, libpq would find an authority after all. The case is
            // reported as failed instead of being passed over in silence, and the remaining ones
            // still run.
            if (QByteArray(c.what) == "no authorities' file" && QFile::exists(defaultRoot)) {
                ADD_FAILURE() << defaultRoot.toStdString() << " exists on this machine: the case cannot be made";
                continue;
            }
            check(c);
        }
        ASSERT_TRUE(m_backend->server()->enableTls(dir + QStringLiteral("named.crt"), dir + QStringLiteral("named.key"), &error))
            << error.toStdString();
        check(otherName);
    }
    // Leaves the shared server without TLS for whatever test runs next.
    ASSERT_TRUE(m_backend->server()->disableTls(&error)) << error.toStdString();
}
