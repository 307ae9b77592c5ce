// Cloud sync on a 20,000-track library:
//  - the application launched as main launches it, its preferences' "Nube" tab, and the switch "Sincronizar con
//    la nube" clicked, with the real client against a private PostgreSQL server started by the benchmark: a 5 ms
//    timer records the longest gap between the window's turns from the click to the end of the first pass, against
//    100 ms: once on an empty server (the first upload of all tracks), then as a new device whose library holds
//    the same songs (the pairing of all its tracks with the server's). It runs first, so that the process meets
//    the database client's libraries for the first time at the click, as the application does;
//  - two devices over the in-memory cloud database, with the same songs, one album in twelve with its own cover: a
//    second device switching sync on pairs all its tracks with the cloud's, against one pass over both libraries
//    that computes every track's keys and builds the hash indexes the pairing needs, made right after it in the
//    same round; the median of five rounds;
//  - a pass in which nothing changed, against computing the keys of one library once;
//  - the state file is written at most every few seconds during the first upload, not once per batch.

#include "support/DemoLibrary.h"

#include "app/AppDelegate.h"
#include "platform/Json.h"
#include "platform/QueuePlayer.h"
#include "platform/UserDefaults.h"
#include "prefs/widgets/CloudSyncSettingsView.h"
#include "prefs/widgets/PreferencesWindow.h"
#include "support/ApplicationServices.h"
#include "support/EventLoopGap.h"
#include "support/PostgresTestServer.h"
#include "support/ScriptedDialogs.h"
#include "sync/CloudSyncManager.h"
#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"

#include "BenchFolders.h"
#include "GoalReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gst/gst.h>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <algorithm>
#include <random>
#include <vector>

using namespace sondrel;

namespace {

constexpr int kTracks = 20000;
// Rounds of a second device's pairing, each judged against an indexing pass made right after it; the goal is the
// median of the rounds' ratios (one round beside busy programs can stray by half with the share it happened to get).
constexpr int kPairingRounds = 5;

class MemoryLibrary : public SyncLibrary {
public:
    QList<Track> list;
    QList<Playlist> lists;
    QList<SmartPlaylist> smart;
    const QList<Track>& tracks() const override { return list; }
    void modifyTracks(const std::function<void(QList<Track>&)>& change) override { change(list); }
    const QList<Playlist>& playlists() const override { return lists; }
    void modifyPlaylists(const std::function<void(QList<Playlist>&)>& change) override { change(lists); }
    const QList<SmartPlaylist>& smartPlaylists() const override { return smart; }
    void modifySmartPlaylists(const std::function<void(QList<SmartPlaylist>&)>& change) override { change(smart); }
    QCoro::Task<bool> save() override { co_return true; }
    bool saveSmartPlaylists() override { return true; }
    QString folder() const override { return folderPath; }
    bool playlistsIncomplete() const override { return false; }
    bool smartPlaylistsIncomplete() const override { return false; }
    QString folderPath;
};

// The cover of an album that has one: 24 to 60 KB of bytes of its own.
QByteArray albumCover(int album)
{
    std::mt19937_64 random{unsigned(album)};
    QByteArray bytes(24 * 1024 + (album % 7) * 6 * 1024, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

QList<Track> makeLibrary(unsigned seed)
{
    std::mt19937_64 random(42);  // the same songs on every device
    std::mt19937_64 own(seed);
    QList<Track> tracks;
    tracks.reserve(kTracks);
    // One album in twelve has a cover, which all its tracks carry (one buffer per album, as the library holds it).
    QHash<int, QByteArray> covers;
    for (int i = 0; i < kTracks; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Canción %1").arg(i);
        t.artist = QStringLiteral("Artista %1").arg(int(random() % 3000));
        const int album = int(random() % 5000);
        t.album = QStringLiteral("Álbum %1").arg(album);
        if (album % 12 == 0) {
            auto cover = covers.find(album);
            if (cover == covers.end())
                cover = covers.insert(album, albumCover(album));
            t.artworkData = *cover;
        }
        t.duration = 60 + double(random() % 400);
        t.year = 1950 + qint64(random() % 75);
        t.dateAdded = Date{700000000.0 + double(own() % 1000000)};
        t.localPath = json::uuidString(t.id) + QLatin1Char('-') + t.title + QStringLiteral(".mp3");
        tracks.append(std::move(t));
    }
    return tracks;
}

struct Device {
    QTemporaryDir dir;
    std::shared_ptr<MemoryLibrary> library = std::make_shared<MemoryLibrary>();
    std::unique_ptr<CloudSyncManager> client;
    Device(InMemoryCloudStore* store, unsigned seed)
    {
        library->list = makeLibrary(seed);
        library->folderPath = dir.path();
        CloudSyncManager::Environment env;
        env.library = library;
        env.folder = dir.path();
        env.settings = SyncSettings::inMemory();
        env.makeDatabase = [store](const QString& id) { return std::make_shared<InMemoryCloudDatabase>(store, id); };
        client = std::make_unique<CloudSyncManager>(std::move(env));
        client->computerName = [] { return QStringLiteral("bench"); };
    }
};

// The application's switch clicked: the longest gap between the window's turns until the first pass ended.
struct SwitchOn {
    qint64 blockMs = -1;
    double seconds = 0;
    QString outcome = QStringLiteral("not run");
    int tracksOnServer = 0;
    int paired = 0;
};

struct Figures {
    SwitchOn upload;
    SwitchOn pairing;
    int stateWrites = 0;
    int uploadBatches = 0;
    int paired = 0;
    qint64 longestEnableBlockMs = 0;
    qint64 longestPairingBlockMs = 0;  // of the rounds' second devices
    std::vector<double> pairingRatios;  // each round's pairing against its indexing pass
    int matchedAfterUpload = 0;
};
Figures figures;

// The longest time between two turns of a 5 ms timer while `done` is false (at most `limitMs`). The window's
// thread sleeps in an event loop between turns, as the application's does: a loop polling for events would keep
// it busy, and the scheduler would then treat it as a thread that has had its share.
qint64 longestGap(const std::function<bool()>& done, int limitMs, QElapsedTimer* span = nullptr)
{
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QElapsedTimer gap;
    qint64 longest = 0;
    QElapsedTimer elapsed;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.restart());
        if (done() || elapsed.elapsed() >= limitMs)
            loop.quit();
    });
    elapsed.start();
    gap.start();
    ticker.start();
    if (!done())
        loop.exec();
    longest = std::max(longest, gap.elapsed());
    if (span)
        *span = elapsed;
    return longest;
}

// The application with a 20,000-track library in folders of its own, sync switched on from its preferences
// window against a private PostgreSQL server (the service "sondrel" that the setup script made there). On an
// empty server the switch makes the first upload; on the server that upload filled, the switch pairs a new
// device's library (the same songs, imported there on their own) with the server's tracks.
void switchOnInTheApplication(benchmark::State& state, bool emptyServer, SwitchOn& figures)
{
    QString error;
    test::PostgresTestServer* server = test::PostgresTestServer::shared(&error);
    if (!server || server->prepareService(QStringLiteral("sondrel"), &error).isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("no PostgreSQL server: ") + error));
        return;
    }
    for (auto _ : state) {
        QTemporaryDir folders;
        bench::useFolders(folders.path());
        UserDefaults::reloadForTesting();
        demo::DemoLibraryOptions options;
        options.trackCount = kTracks;
        options.artworkEvery = 10;
        options.playlistCount = 20;
        if (!demo::writeDemoLibrary(options)) {
            state.SkipWithError("the library was not written");
            return;
        }
        if (emptyServer)
            server->psql(QStringLiteral("sondrel"), "DELETE FROM zones;");
        const QByteArray onServer =
            server->psql(QStringLiteral("sondrel"), "SELECT count(*) FROM records WHERE record_type = 'Track' AND NOT deleted;")
                .out.trimmed();
        test::resetApplicationServices();
        test::ScriptedDialogs dialogs;
        ScopedDialogs scope(dialogs);
        dialogs.alertAnswers << 0;  // existing plays: "Sumar mis reproducciones"
        auto delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        PreferencesWindow* preferences = PreferencesWindow::showShared();
        for (int i = 0; i < preferences->tabCount(); ++i)
            if (preferences->tabTitle(i) == QStringLiteral("Nube"))
                preferences->tabButton(i)->click();
        longestGap([] { return false; }, 1000);  // the windows settle
        CloudSyncManager& cloud = CloudSyncManager::shared();

        QTimer::singleShot(0, preferences, [preferences] { preferences->cloudView()->syncSwitch()->click(); });
        QElapsedTimer span;
        figures.blockMs = longestGap(
            [&] { return cloud.isEnabled() && !cloud.isSyncing() && !cloud.status().isSyncing(); }, 300000, &span);
        figures.seconds = double(span.elapsed()) / 1000.0;
        figures.outcome = cloud.status().kind == CloudSyncStatus::Kind::synced
                              ? QStringLiteral("synced")
                              : QStringLiteral("not synced: ") + cloud.status().reason;
        figures.tracksOnServer = onServer.toInt();
        figures.paired = int(cloud.diagnostics().matched);
        state.SetIterationTime(figures.seconds);
        delegate.reset();
        test::resetApplicationServices();
    }
}

void SwitchedOnInTheApplication(benchmark::State& state) { switchOnInTheApplication(state, true, figures.upload); }
void PairedInTheApplication(benchmark::State& state) { switchOnInTheApplication(state, false, figures.pairing); }

// One pass over both libraries that computes every track's keys and builds the hash indexes a pairing needs.
std::size_t indexBoth(const QList<Track>& a, const QList<Track>& b)
{
    QHash<QString, QList<qsizetype>> byKey;
    QHash<QString, QList<qsizetype>> byFile;
    QHash<QString, QList<qsizetype>> byTitleArtist;
    for (const QList<Track>* library : {&a, &b}) {
        for (qsizetype i = 0; i < library->size(); ++i) {
            const Track& t = library->at(i);
            byKey[SyncKeys::trackMatchKey(t)].append(i);
            byFile[SyncKeys::fileKeyFromName(*t.localPath)].append(i);
            if (const auto key = SyncKeys::playlistItemKey(t.title, t.artist))
                byTitleArtist[*key].append(i);
        }
    }
    return std::size_t(byKey.size() + byFile.size() + byTitleArtist.size());
}

void BothLibrariesIndexed(benchmark::State& state)
{
    const QList<Track> a = makeLibrary(1);
    const QList<Track> b = makeLibrary(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(indexBoth(a, b));
}

void OneLibraryKeys(benchmark::State& state)
{
    const QList<Track> a = makeLibrary(1);
    for (auto _ : state) {
        qsizetype sum = 0;
        for (const Track& t : a)
            sum += SyncKeys::trackMatchKey(t).size() + SyncKeys::metadataSignature(t).size() +
                   SyncKeys::artworkFingerprint(t.artworkData).size();
        benchmark::DoNotOptimize(sum);
    }
}

std::unique_ptr<InMemoryCloudStore> store;
std::unique_ptr<Device> first;
std::unique_ptr<Device> second;

void SecondDeviceEnables(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        store = std::make_unique<InMemoryCloudStore>();
        first = std::make_unique<Device>(store.get(), 1);
        figures.longestEnableBlockMs = test::longestGapWhile([&] { QCoro::waitFor(first->client->enable(false)); });
        figures.matchedAfterUpload = int(first->client->diagnostics().matched);
        figures.stateWrites = first->client->stateWrites();
        figures.uploadBatches = (kTracks + 1 + 99) / 100;
        second = std::make_unique<Device>(store.get(), 2);
        state.ResumeTiming();
        QElapsedTimer pairing;
        pairing.start();
        const qint64 block = test::longestGapWhile([&] { QCoro::waitFor(second->client->enable(false)); });
        const double pairingNs = double(pairing.nsecsElapsed());
        figures.longestPairingBlockMs = std::max(figures.longestPairingBlockMs, block);
        state.PauseTiming();
        // The indexing pass over the same two libraries, right after the pairing, with the same share of the
        // machine: three passes, the mean.
        QElapsedTimer indexing;
        indexing.start();
        for (int pass = 0; pass < 3; ++pass)
            benchmark::DoNotOptimize(indexBoth(first->library->list, second->library->list));
        figures.pairingRatios.push_back(pairingNs / (double(indexing.nsecsElapsed()) / 3.0));
        QSet<QUuid> cloud;
        for (const Track& t : first->library->list)
            cloud.insert(*t.syncID);
        figures.paired = 0;
        for (const Track& t : second->library->list)
            figures.paired += t.syncID && cloud.contains(*t.syncID) ? 1 : 0;
        state.ResumeTiming();
    }
}

void UnchangedPass(benchmark::State& state)
{
    for (auto _ : state)
        QCoro::waitFor(second->client->sync(false));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sondrel-bench-bus");
    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    QueuePlayer::setSinkFactory([]() { return gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr); });
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("SwitchedOnInTheApplication", SwitchedOnInTheApplication)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("PairedInTheApplication", PairedInTheApplication)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BothLibrariesIndexed", BothLibrariesIndexed)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("OneLibraryKeys", OneLibraryKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("SecondDeviceEnables", SecondDeviceEnables)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kPairingRounds);
    benchmark::RegisterBenchmark("UnchangedPass", UnchangedPass)->Unit(benchmark::kMillisecond)->Iterations(3);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string inMemoryWhy = reporter.whyNot({"SecondDeviceEnables"});
    if (inMemoryWhy.empty()) {
        std::printf("paired %d of %d tracks\n", figures.paired, kTracks);
        std::printf("second device pairing against the indexing pass, per round:");
        for (double ratio : figures.pairingRatios)
            std::printf(" %.2fx", ratio);
        std::printf("\n");
        std::printf("first upload in memory: longest block %lld ms, %d of %d tracks shown as paired with the cloud\n",
                    static_cast<long long>(figures.longestEnableBlockMs), figures.matchedAfterUpload, kTracks);
        std::printf("second device pairing in memory: longest block %lld ms over the rounds\n",
                    static_cast<long long>(figures.longestPairingBlockMs));
    }
    std::vector<double> ratios = figures.pairingRatios;
    std::sort(ratios.begin(), ratios.end());
    bench::printGoal({"second_device_pairing", 3},
                     bench::measuredIf(inMemoryWhy.empty() && !ratios.empty(), ratios.empty() ? 0 : ratios[ratios.size() / 2]),
                     inMemoryWhy);
    bench::printGoal({"unchanged_pass", 1}, reporter.ratio("UnchangedPass/iterations:3", "OneLibraryKeys/iterations:3"),
                     reporter.whyNot({"UnchangedPass/iterations:3", "OneLibraryKeys/iterations:3"}));
    bench::printGoal({"state_writes_per_upload_batch", 0.1, 3},
                     bench::measuredIf(inMemoryWhy.empty() && figures.uploadBatches > 0,
                                       double(figures.stateWrites) / double(std::max(1, figures.uploadBatches))),
                     inMemoryWhy);
    // Both the first upload and a new device's pairing, each to the end of a pass that synced.
    std::string switchWhy = reporter.whyNot({"SwitchedOnInTheApplication", "PairedInTheApplication"});
    for (const SwitchOn* on : {&figures.upload, &figures.pairing}) {
        if (!switchWhy.empty())
            break;
        std::printf("switched on in the application (PostgreSQL), %s: %s after %.1f s, %d tracks on the server before, "
                    "%d shown as paired, longest block %lld ms\n",
                    on == &figures.upload ? "first upload" : "new device", qPrintable(on->outcome), on->seconds,
                    on->tracksOnServer, on->paired, static_cast<long long>(on->blockMs));
        if (on->outcome != QStringLiteral("synced") || on->blockMs < 0)
            switchWhy = std::string(on == &figures.upload ? "the first upload" : "the new device's pairing") +
                        " was not synced: " + on->outcome.toStdString();
    }
    bench::printGoal({"enable_sync_longest_block_vs_100ms", 1},
                     bench::measuredIf(switchWhy.empty(), double(std::max(figures.upload.blockMs, figures.pairing.blockMs)) / 100.0),
                     switchWhy);
    second.reset();
    first.reset();
    store.reset();
    test::PostgresTestServer::stopShared();
    return bench::exitStatus();
}
