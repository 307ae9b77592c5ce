// Cloud sync on a 20,000-track library, two devices over the in-memory cloud database:
//  - a second device switching sync on pairs all its tracks with the cloud's, against one pass over both
//    libraries that computes every track's keys and builds the hash indexes the pairing needs;
//  - a pass in which nothing changed, against computing the keys of one library once;
//  - the state file is written at most every few seconds during the first upload, not once per batch;
//  - while the first device switches sync on (the first upload of all its tracks), a 5 ms timer records the
//    longest gap between its turns: how long the window could not answer, against 100 ms.

#include "platform/Json.h"
#include "sync/CloudSyncManager.h"
#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/SyncKeys.h"
#include "sync/SyncLibrary.h"

#include "GoalReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <random>

using namespace sondrel;

namespace {

constexpr int kTracks = 20000;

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

QList<Track> makeLibrary(unsigned seed)
{
    std::mt19937_64 random(42);  // the same songs on every device
    std::mt19937_64 own(seed);
    QList<Track> tracks;
    tracks.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i) {
        Track t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Canción %1").arg(i);
        t.artist = QStringLiteral("Artista %1").arg(int(random() % 3000));
        t.album = QStringLiteral("Álbum %1").arg(int(random() % 5000));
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

struct Figures {
    int stateWrites = 0;
    int uploadBatches = 0;
    int paired = 0;
    qint64 longestEnableBlockMs = 0;
    int matchedAfterUpload = 0;
};
Figures figures;

void BothLibrariesIndexed(benchmark::State& state)
{
    const QList<Track> a = makeLibrary(1);
    const QList<Track> b = makeLibrary(2);
    for (auto _ : state) {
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
        benchmark::DoNotOptimize(byKey.size() + byFile.size() + byTitleArtist.size());
    }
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
        {
            QTimer ticker;
            ticker.setInterval(5);
            QElapsedTimer gap;
            qint64 longest = 0;
            QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
            gap.start();
            ticker.start();
            QCoro::waitFor(first->client->enable(false));
            longest = std::max(longest, gap.elapsed());
            figures.longestEnableBlockMs = longest;
        }
        figures.matchedAfterUpload = int(first->client->diagnostics().matched);
        figures.stateWrites = first->client->stateWrites();
        figures.uploadBatches = (kTracks + 1 + 99) / 100;
        second = std::make_unique<Device>(store.get(), 2);
        state.ResumeTiming();
        QCoro::waitFor(second->client->enable(false));
        state.PauseTiming();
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BothLibrariesIndexed", BothLibrariesIndexed)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("OneLibraryKeys", OneLibraryKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("SecondDeviceEnables", SecondDeviceEnables)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("UnchangedPass", UnchangedPass)->Unit(benchmark::kMillisecond)->Iterations(3);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& t = reporter.times;
    std::printf("paired %d of %d tracks\n", figures.paired, kTracks);
    std::printf("goal second_device_pairing: %.2fx (target <= 3x)\n",
                t.at("SecondDeviceEnables/iterations:1") / t.at("BothLibrariesIndexed/iterations:10"));
    std::printf("goal unchanged_pass: %.2fx (target <= 1x)\n",
                t.at("UnchangedPass/iterations:3") / t.at("OneLibraryKeys/iterations:3"));
    std::printf("goal state_writes_per_upload_batch: %.3fx (target <= 0.1x)\n",
                double(figures.stateWrites) / double(std::max(1, figures.uploadBatches)));
    std::printf("first upload: longest block %lld ms, %d of %d tracks shown as paired with the cloud\n",
                static_cast<long long>(figures.longestEnableBlockMs), figures.matchedAfterUpload, kTracks);
    std::printf("goal enable_sync_longest_block_vs_100ms: %.2fx (target <= 1x)\n",
                double(figures.longestEnableBlockMs) / 100.0);
    second.reset();
    first.reset();
    store.reset();
    return 0;
}
