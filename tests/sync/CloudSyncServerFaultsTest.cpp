// Two devices through a real-world server that stops, answers late, holds records no client wrote, or
// cannot be reached when the user resets: in memory and on PostgreSQL.

#include "SyncOverBackend.h"

#include "platform/Log.h"
#include "support/QtPrinters.h"
#include "sync/CloudRecordTypes.h"

using namespace sondrel;
using namespace sondrel::test;

namespace {
template <typename Backend>
class CloudSyncServerFaults : public SyncOverBackend<Backend> {
protected:
    // Two devices that share one track, both switched on and listening.
    void pairUp(SyncDevice& a, SyncDevice& b)
    {
        a.library->trackList = {makeTrack("Tema", "Artista", "Disco", 200), makeTrack("Otro", "Artista", "Disco", 150)};
        b.library->trackList = {makeTrack("Tema", "Artista", "Disco", 200), makeTrack("Otro", "Artista", "Disco", 150)};
        a.enable();
        b.enable();
        ASSERT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::synced) << a.sync().status().reason.toStdString();
        ASSERT_EQ(b.sync().status().kind, CloudSyncStatus::Kind::synced) << b.sync().status().reason.toStdString();
        ASSERT_EQ(b.identityOf(0), a.identityOf(0));
        ASSERT_EQ(b.identityOf(1), a.identityOf(1));
        // The passes that the two switch-ons ask of each other are over.
        ASSERT_TRUE(waitUntil([&] { return idle(a) && idle(b); }, 15000));
    }
    static bool idle(SyncDevice& d) { return !d.sync().isSyncing() && !d.sync().hasDeferredPass(); }
    // A pass, also when one that another device's notification started is running: its outcome.
    static void passOn(SyncDevice& d)
    {
        d.pass();
        ASSERT_TRUE(waitUntil([&] { return !d.sync().isSyncing(); }, 15000));
    }

    // Saves fields into a record as another writer would (changed keys only).
    void writeRecord(const QString& type, const QString& name, const QHash<QString, CloudValue>& fields)
    {
        CloudRecordSave save(type, name);
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            save.set(it.key(), *it);
        const auto written = await(this->m_observer->modifyRecords(CloudSyncManager::zoneName, {save}, {}));
        ASSERT_TRUE(written.ok()) << written.error().description.toStdString();
        ASSERT_FALSE(written->saves.value(0).error);
    }
};
TYPED_TEST_SUITE(CloudSyncServerFaults, SyncBackends, SyncBackendNames);

bool isSynced(SyncDevice& d) { return d.sync().status().kind == CloudSyncStatus::Kind::synced; }
}  // namespace

TYPED_TEST(CloudSyncServerFaults, AfterTheServerRestartsPassesReconnectAndAFailedOneIsRetriedUntilItGetsThrough)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    SyncDevice b(this->connect, QStringLiteral("B"));
    this->pairUp(a, b);
    for (SyncDevice* d : {&a, &b}) {
        d->sync().retryFirstDelay = 0.2;
        d->sync().retryMaxDelay = 0.8;
    }

    // From here on A hears nothing from the server (no other device's change, no listener coming back), and
    // no pass that a change heard earlier asked for is waiting: only its own retry can send what follows.
    const QSignalBlocker deaf(a.database.get());
    ASSERT_TRUE(waitUntil([&] { return this->idle(a); }, 15000));

    this->m_backend->stopServer();
    a.library->trackList[0].rating = 5;
    this->passOn(a);
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::failed);
    processEventsFor(500);  // retries while the server is away
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::failed);
    // A pass asked for while one ran is over too (it found no server either).
    ASSERT_TRUE(waitUntil([&] { return !a.sync().hasDeferredPass() && !a.sync().isSyncing(); }, 15000));
    const int passesBefore = a.sync().passCount();
    ASSERT_TRUE(this->m_backend->startServer());

    // The rating arrives in the cloud with nobody asking A for a pass.
    const QString name = a.identityOf(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto record = this->cloudRecord(name);
            return record && record->integer("rating") == 5;
        },
        30000))
        << "A: " << a.sync().status().reason.toStdString();
    ASSERT_TRUE(waitUntil([&] { return isSynced(a) && !a.sync().isSyncing(); }, 15000))
        << "A: " << a.sync().status().reason.toStdString();
    EXPECT_GT(a.sync().passCount(), passesBefore);
    processEventsFor(1000);
    EXPECT_TRUE(isSynced(a)) << "no retry after the pass got through";
    const int passesAfter = a.sync().passCount();
    processEventsFor(1200);
    EXPECT_EQ(a.sync().passCount(), passesAfter);

    // B's connection was open before the restart: its next request opens a new one and brings the rating.
    b.library->trackList[1].rating = 2;
    this->passOn(b);
    EXPECT_TRUE(isSynced(b)) << b.sync().status().reason.toStdString();
    EXPECT_EQ(b.library->trackList[0].rating, 5);
    this->passOn(a);
    EXPECT_TRUE(isSynced(a)) << a.sync().status().reason.toStdString();
    EXPECT_EQ(a.library->trackList[1].rating, 2);
}

TYPED_TEST(CloudSyncServerFaults, EditsOnTwoDevicesAFewSecondsApartBothArrive)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    SyncDevice b(this->connect, QStringLiteral("B"));
    this->pairUp(a, b);
    processEventsFor(3100);  // the passes of switching on are well behind

    a.library->trackList[0].rating = 4;
    this->passOn(a);
    ASSERT_TRUE(isSynced(a));
    processEventsFor(1500);
    // B's change reaches A's notification 1.5 s after A's last pass ended, inside the 3 s window.
    b.library->trackList[1].rating = 3;
    this->passOn(b);
    ASSERT_TRUE(isSynced(b));
    ASSERT_TRUE(waitUntil([&] { return a.library->trackList[1].rating == 3 && !a.sync().isSyncing(); }, 15000))
        << "the notification inside the window was dropped";
    ASSERT_TRUE(waitUntil([&] { return b.library->trackList[0].rating == 4 && !b.sync().isSyncing(); }, 15000));
    EXPECT_TRUE(isSynced(a));
}

TYPED_TEST(CloudSyncServerFaults, AnUnreadableRecordIsPassedOverNamedAndTheChangePositionMovesOn)
{
    for (const QString& kind : TypeParam::unreadableKinds()) {
        SCOPED_TRACE(kind.toStdString());
        auto gone = await(this->m_observer->deleteZone(CloudSyncManager::zoneName));
        Q_UNUSED(gone);
        SyncDevice a(this->connect, QStringLiteral("A"));
        SyncDevice b(this->connect, QStringLiteral("B"));
        this->pairUp(a, b);

        // A record of no track here: passed over once, named, and not read again. A hears nothing meanwhile, so
        // that the console holds B's lines alone (A would name the record too, in a pass of its own).
        const QString stranger = json::uuidString(QUuid::createUuid());
        QStringList console;
        decltype(b.sync().state().tokenData) tokenAfter;
        {
            const QSignalBlocker deaf(a.database.get());
            ASSERT_TRUE(waitUntil([&] { return this->idle(a); }, 15000));
            this->m_backend->writeUnreadable(stranger, CloudRecordTypes::track, kind);
            Log::setSinkForTesting([&](const QString& line) { console.append(line); });
            this->passOn(b);
            EXPECT_TRUE(isSynced(b)) << b.sync().status().reason.toStdString();
            tokenAfter = b.sync().state().tokenData;
            this->passOn(b);
            Log::setSinkForTesting({});
        }
        EXPECT_TRUE(isSynced(b)) << b.sync().status().reason.toStdString();
        EXPECT_EQ(b.sync().state().tokenData, tokenAfter);
        EXPECT_EQ(b.sync().diagnostics().unreadable, QStringList{stranger});
        ASSERT_EQ(console.size(), 1) << console.join('\n').toStdString();
        EXPECT_TRUE(console.first().contains(stranger)) << console.first().toStdString();

        // The record of a track edited here: the edit goes out and replaces it.
        const QString name = a.identityOf(0);
        this->m_backend->writeUnreadable(name, CloudRecordTypes::track, kind);
        b.library->trackList[0].rating = 4;
        this->passOn(b);
        EXPECT_TRUE(isSynced(b)) << b.sync().status().reason.toStdString();
        const auto record = this->cloudRecord(name);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->integer("rating"), 4);
        this->passOn(a);
        EXPECT_TRUE(isSynced(a)) << a.sync().status().reason.toStdString();
        EXPECT_EQ(a.library->trackList[0].rating, 4);
    }
}

TYPED_TEST(CloudSyncServerFaults, FieldsOutsideTheLibrarysRangesAreBroughtIntoThem)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    SyncDevice b(this->connect, QStringLiteral("B"));
    this->pairUp(a, b);
    const QString track = a.identityOf(0);
    const QString hugeTitle(5'400'000 / 2, QChar(u'ñ'));  // 5.4 MB of UTF-8
    this->writeRecord(CloudRecordTypes::track, track,
                      {{"title", hugeTitle},
                       {"modified", Date{9e15}},
                       {"endTime", 1e300},
                       {"startTime", -4.0},
                       {"trackNumber", qint64(-3)},
                       {"year", qint64(99'999'999)},
                       {"rating", qint64(1'000'000)}});
    this->writeRecord(CloudRecordTypes::device, QStringLiteral("OTRO-EQUIPO"),
                      {{"name", QStringLiteral("Otro")}, {"total", qint64(3)}, {"updated", Date{9e15}}});
    this->passOn(b);
    ASSERT_TRUE(isSynced(b)) << b.sync().status().reason.toStdString();
    this->passOn(a);
    ASSERT_TRUE(isSynced(a)) << a.sync().status().reason.toStdString();
    const Track& taken = b.library->trackList[0];
    EXPECT_EQ(taken.title.toUtf8().size(), 64 * 1024);
    EXPECT_TRUE(taken.title.startsWith(QStringLiteral("ññ")));
    EXPECT_FALSE(taken.endTime);
    EXPECT_FALSE(taken.startTime);
    EXPECT_FALSE(taken.trackNumber);
    EXPECT_FALSE(taken.year);
    EXPECT_FALSE(taken.rating);
    // Dates from the future are taken as the time they arrived.
    const Date received = Date::now();
    EXPECT_LE(b.sync().state().modified.value(track), received);
    EXPECT_LE(a.sync().state().modified.value(track), received);
    bool seen = false;
    for (const DeviceStat& d : b.sync().deviceStats()) {
        if (d.id == QStringLiteral("OTRO-EQUIPO")) {
            seen = true;
            EXPECT_LE(d.updated, received);
        }
    }
    EXPECT_TRUE(seen);

    // Edits made on either device right after the record arrived win over its date from the future.
    a.library->trackList[0].title = QStringLiteral("Tema nuevo");
    this->passOn(a);
    ASSERT_TRUE(isSynced(a));
    this->passOn(b);
    EXPECT_EQ(b.library->trackList[0].title, QStringLiteral("Tema nuevo"));
    b.library->trackList[0].genre = QStringLiteral("Rock");
    this->passOn(b);
    ASSERT_TRUE(isSynced(b));
    this->passOn(a);
    EXPECT_EQ(a.library->trackList[0].genre, QStringLiteral("Rock"));
    EXPECT_EQ(a.library->trackList[0].title, QStringLiteral("Tema nuevo"));
}

TYPED_TEST(CloudSyncServerFaults, APlaylistEditedBackAndForthDoesNotHoldBackTheOtherDevicesRename)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    SyncDevice b(this->connect, QStringLiteral("B"));
    this->pairUp(a, b);
    a.library->playlistList = {makePlaylist("Ruta", {a.library->trackList[0]})};
    this->passOn(a);
    this->passOn(b);
    ASSERT_EQ(b.library->playlistList.size(), 1);
    ASSERT_EQ(b.library->playlistList[0].name, QStringLiteral("Ruta"));

    // A renames; later B adds a song and takes it out again before any pass.
    a.library->playlistList[0].name = QStringLiteral("Ruta del domingo");
    a.library->playlistList[0].dateModified = Date::now();
    this->passOn(a);
    Playlist& onB = b.library->playlistList[0];
    onB.trackIDs.append(b.library->trackList[1].id);
    onB.dateModified = Date::now() + 1.0;
    onB.trackIDs.removeLast();
    onB.dateModified = Date::now() + 2.0;
    for (int round = 0; round < 3; ++round) {
        this->passOn(b);
        this->passOn(a);
    }
    EXPECT_EQ(b.library->playlistList[0].name, QStringLiteral("Ruta del domingo"));
    EXPECT_EQ(a.library->playlistList[0].name, QStringLiteral("Ruta del domingo"));

    // The same for a smart playlist saved again without a change.
    SmartPlaylist smart;
    smart.id = QUuid::createUuid();
    smart.name = QStringLiteral("Cortas");
    smart.rules = {SmartRule{QUuid::createUuid(), RuleType::durationLessThan, QStringLiteral("180"), false, QString()}};
    smart.dateCreated = Date::now();
    smart.dateModified = Date::now();
    a.library->smartList = {smart};
    this->passOn(a);
    this->passOn(b);
    ASSERT_EQ(b.library->smartList.size(), 1);
    a.library->smartList[0].name = QStringLiteral("Cortas y buenas");
    a.library->smartList[0].dateModified = Date::now();
    this->passOn(a);
    b.library->smartList[0].dateModified = Date::now() + 2.0;
    this->passOn(b);
    this->passOn(a);
    EXPECT_EQ(b.library->smartList[0].name, QStringLiteral("Cortas y buenas"));
    EXPECT_EQ(a.library->smartList[0].name, QStringLiteral("Cortas y buenas"));
}

TYPED_TEST(CloudSyncServerFaults, ResettingWithoutAServerResetsThisDeviceAndSaysTheServersDataStayed)
{
    SyncDevice a(this->connect, QStringLiteral("A"));
    a.library->trackList = {makeTrack("Uno", "A", "B", 100, 3)};
    a.enable();
    ASSERT_TRUE(isSynced(a));
    const QString oldID = a.sync().thisDeviceID();
    // A state file that cannot be read stops sync until a reset.
    ASSERT_TRUE(a.sync().waitForStateWrites());
    const QString statePath = a.sync().stateFilePath();
    a.client.reset();
    {
        QFile broken(statePath);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{\"deviceID\": ");
    }
    a.relaunch();
    this->passOn(a);
    ASSERT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::failed);

    this->m_backend->stopServer();
    await(a.sync().resetCloud());
    ASSERT_TRUE(this->m_backend->startServer());
    EXPECT_FALSE(a.sync().isEnabled());
    EXPECT_NE(a.sync().thisDeviceID(), oldID) << "reset here even though the server was away";
    EXPECT_EQ(a.sync().status().kind, CloudSyncStatus::Kind::failed);
    EXPECT_TRUE(a.sync().status().reason.contains(QStringLiteral("no se pudieron borrar los datos del servidor")))
        << a.sync().status().reason.toStdString();
    ASSERT_TRUE(a.sync().waitForStateWrites());
    QFile f(a.sync().stateFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto written = SyncState::decode(f.readAll());
    ASSERT_TRUE(written) << "written anew over the unreadable file";
    EXPECT_EQ(written->deviceID, a.sync().thisDeviceID());
    EXPECT_TRUE(written->pushedSig.isEmpty());
    const auto stayed = await(this->m_observer->fetchChanges(CloudSyncManager::zoneName, std::nullopt));
    ASSERT_TRUE(stayed.ok()) << stayed.error().description.toStdString();
    EXPECT_TRUE(this->cloudRecord(oldID)) << "the server's data stayed";

    a.enable();
    EXPECT_TRUE(isSynced(a)) << a.sync().status().reason.toStdString();
}

namespace {
using FutureDatesOnTheServer = CloudSyncServerFaults<PostgresBackend>;
}  // namespace

TEST_F(FutureDatesOnTheServer, AnEditMadeAfterARecordFromTheFutureWasWrittenWinsOnEveryDevice)
{
    SyncDevice p(this->connect, QStringLiteral("P"));
    SyncDevice q(this->connect, QStringLiteral("Q"));
    this->pairUp(p, q);
    q.sync().disable();

    // A device whose clock says 2100, and one that says year 99,999,999, write both tracks.
    const Date year2100{3'124'137'600.0};
    const Date farFuture{(99'999'999.0 - 2001.0) * 365.2425 * 86400.0};
    const QString first = p.identityOf(0);
    const QString second = p.identityOf(1);
    this->writeRecord(CloudRecordTypes::track, first, {{"title", QStringLiteral("Del servidor 1")}, {"modified", year2100}});
    this->writeRecord(CloudRecordTypes::track, second, {{"title", QStringLiteral("Del servidor 2")}, {"modified", farFuture}});
    const Date afterTheWrites = Date::now();
    for (const QString& name : {first, second}) {
        const auto stored = this->cloudRecord(name);
        ASSERT_TRUE(stored);
        const auto modified = stored->date("modified");
        ASSERT_TRUE(modified);
        EXPECT_LE(modified->seconds, afterTheWrites.seconds) << "the server keeps a date later than its own clock";
    }
    this->passOn(p);
    ASSERT_TRUE(isSynced(p)) << p.sync().status().reason.toStdString();
    ASSERT_EQ(p.library->trackList[0].title, QStringLiteral("Del servidor 1"));
    ASSERT_EQ(p.library->trackList[1].title, QStringLiteral("Del servidor 2"));

    // Later, Q (which saw neither record) renames both and switches sync on again.
    q.library->trackList[0].title = QStringLiteral("Renombrado en Q 1");
    q.library->trackList[1].title = QStringLiteral("Renombrado en Q 2");
    q.enable();
    ASSERT_TRUE(isSynced(q)) << q.sync().status().reason.toStdString();
    ASSERT_TRUE(waitUntil([&] { return this->idle(q); }, 15000));
    this->passOn(p);
    ASSERT_TRUE(isSynced(p)) << p.sync().status().reason.toStdString();
    for (SyncDevice* d : {&q, &p}) {
        EXPECT_EQ(d->library->trackList[0].title, QStringLiteral("Renombrado en Q 1")) << d->client->computerName().toStdString();
        EXPECT_EQ(d->library->trackList[1].title, QStringLiteral("Renombrado en Q 2")) << d->client->computerName().toStdString();
    }
}

namespace {
// When Q's edit of the track P edited is made: after Q took P's edit in, or before Q heard of it.
enum class QEdits { afterTakingPsEdit, beforeHearingOfIt };

class ClockAheadOnTheServer : public CloudSyncServerFaults<PostgresBackend>, public ::testing::WithParamInterface<QEdits> {
protected:
    // Title, rating and genre of a track, as one text.
    static QString fieldsOf(const QString& title, std::optional<qint64> rating, std::optional<QString> genre)
    {
        return title + QStringLiteral(" / ") + (rating ? QString::number(*rating) : QStringLiteral("-")) +
               QStringLiteral(" / ") + genre.value_or(QStringLiteral("-"));
    }
    QString inCloud(const QString& name)
    {
        const auto record = this->cloudRecord(name);
        if (!record)
            return QStringLiteral("(no record)");
        return fieldsOf(record->text(QStringLiteral("title")).value_or(QString()), record->integer(QStringLiteral("rating")),
                        record->text(QStringLiteral("genre")));
    }
    static QString onDevice(const SyncDevice& d)
    {
        const Track& t = d.library->trackList[0];
        return fieldsOf(t.title, t.rating, t.genre);
    }
};
}  // namespace

TEST_P(ClockAheadOnTheServer, AnEditTheServerStoredLaterWinsOnTheDeviceWhoseClockRunsAheadToo)
{
    SyncDevice p(this->connect, QStringLiteral("P"));
    SyncDevice q(this->connect, QStringLiteral("Q"));
    p.clockAhead = 86400;
    this->pairUp(p, q);
    // Passes run only when the test says: neither device hears the other's changes.
    const QSignalBlocker pDeaf(p.database.get());
    const QSignalBlocker qDeaf(q.database.get());
    const QString track = p.identityOf(0);

    p.library->trackList[0].title = QStringLiteral("Renombrado en P");
    p.library->trackList[0].rating = 5;
    this->passOn(p);
    ASSERT_TRUE(isSynced(p)) << p.sync().status().reason.toStdString();
    const auto pushed = this->cloudRecord(track);
    ASSERT_TRUE(pushed);
    ASSERT_LE(pushed->date(QStringLiteral("modified")).value_or(Date{9e15}).seconds, Date::now().seconds)
        << "the server stores P's write at its own time";

    if (GetParam() == QEdits::afterTakingPsEdit) {
        this->passOn(q);
        ASSERT_EQ(q.library->trackList[0].title, QStringLiteral("Renombrado en P"));
    }
    q.library->trackList[0].title = QStringLiteral("Renombrado en Q");
    q.library->trackList[0].rating = 2;
    this->passOn(q);
    ASSERT_TRUE(isSynced(q)) << q.sync().status().reason.toStdString();

    const QString qsEdit = QStringLiteral("Renombrado en Q / 2 / -");
    for (int round = 0; round < 3; ++round) {
        this->passOn(p);
        this->passOn(q);
        ASSERT_TRUE(isSynced(p) && isSynced(q));
        EXPECT_EQ(this->inCloud(track), qsEdit) << "round " << round;
        EXPECT_EQ(onDevice(q), qsEdit) << "round " << round;
        EXPECT_EQ(onDevice(p), qsEdit) << "round " << round;
    }

    // P's next edit of another field is made on Q's title and rating.
    p.library->trackList[0].genre = QStringLiteral("Tango");
    this->passOn(p);
    this->passOn(q);
    this->passOn(p);
    const QString merged = QStringLiteral("Renombrado en Q / 2 / Tango");
    EXPECT_EQ(this->inCloud(track), merged);
    EXPECT_EQ(onDevice(q), merged);
    EXPECT_EQ(onDevice(p), merged);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ClockAheadOnTheServer,
                         ::testing::Values(QEdits::afterTakingPsEdit, QEdits::beforeHearingOfIt),
                         [](const ::testing::TestParamInfo<QEdits>& info) {
                             return info.param == QEdits::afterTakingPsEdit ? std::string("QEditsAfterTakingPsEdit")
                                                                            : std::string("QEditsBeforeHearingOfIt");
                         });
