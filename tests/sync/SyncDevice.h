#pragma once
// One device of a sync test: its own library (real files in its own folder), settings, clock and a
// sync client connected to a shared cloud database.

#include "library/LibrarySaver.h"
#include "platform/AppPaths.h"
#include "platform/Json.h"
#include "support/TestEnvironment.h"
#include "sync/CloudSyncManager.h"
#include "sync/InMemoryCloudDatabase.h"
#include "sync/InMemoryCloudStore.h"
#include "sync/SyncLibrary.h"

#include <QDir>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace sondrel::test {

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

// A library kept in memory and written to its folder like the store writes it.
class FakeSyncLibrary : public SyncLibrary {
public:
    explicit FakeSyncLibrary(QString folder) : m_folder(std::move(folder)) {}

    QList<Track> trackList;
    QList<Playlist> playlistList;
    QList<SmartPlaylist> smartList;
    bool playlistsDamaged = false;
    bool smartDamaged = false;
    int saves = 0;
    std::function<void()> onSave;  // the store's local-change hook

    const QList<Track>& tracks() const override { return trackList; }
    void modifyTracks(const std::function<void(QList<Track>&)>& change) override { change(trackList); }
    const QList<Playlist>& playlists() const override { return playlistList; }
    void modifyPlaylists(const std::function<void(QList<Playlist>&)>& change) override { change(playlistList); }
    const QList<SmartPlaylist>& smartPlaylists() const override { return smartList; }
    void modifySmartPlaylists(const std::function<void(QList<SmartPlaylist>&)>& change) override { change(smartList); }

    QCoro::Task<bool> save() override
    {
        ++saves;
        const LibrarySaver::Result result =
            LibrarySaver::write(LibrarySaver::Snapshot{m_folder, trackList, playlistList}, [](QString, QString) {});
        if (onSave)
            onSave();
        co_return result.ok();
    }
    bool saveSmartPlaylists() override
    {
        const auto bytes = encodeSmartPlaylists(smartList);
        const bool ok = bytes && writeFileAtomically(m_folder + QStringLiteral("/smart_playlists.json"), *bytes);
        if (onSave)
            onSave();
        return ok;
    }
    QString folder() const override { return m_folder; }
    void setFolder(QString folder) { m_folder = std::move(folder); }
    bool playlistsIncomplete() const override { return playlistsDamaged; }
    bool smartPlaylistsIncomplete() const override { return smartDamaged; }
    std::optional<QString> knownFileName(const Track& track) const override
    {
        if (!resolve)
            return SyncLibrary::knownFileName(track);
        const auto url = resolve(track);
        return url ? std::optional<QString>(url->fileName()) : std::nullopt;
    }
    std::function<std::optional<QUrl>(const Track&)> resolve;  // where the library knows the file to be

private:
    QString m_folder;
};

// A device: folder, library, in-memory settings, a settable clock and its client.
struct SyncDevice {
    QTemporaryDir dir;
    std::shared_ptr<FakeSyncLibrary> library;
    std::shared_ptr<CloudDatabase> database;
    std::unique_ptr<CloudSyncManager> client;
    std::optional<Date> fixedNow;  // the clock; the system clock when unset
    double clockAhead = 0;         // seconds the system clock is taken ahead by, when no fixed time is set
    SyncSettings* settings = nullptr;

    explicit SyncDevice(std::function<std::shared_ptr<CloudDatabase>(const QString&)> connect,
                        QString name = QStringLiteral("Equipo"))
    {
        library = std::make_shared<FakeSyncLibrary>(dir.path());
        makeClient(std::move(connect), std::move(name));
    }

    void makeClient(std::function<std::shared_ptr<CloudDatabase>(const QString&)> connect, QString name)
    {
        m_connect = connect;
        m_name = name;
        CloudSyncManager::Environment env;
        env.library = library;
        env.folder = dir.path();
        env.settings = m_settings;
        env.now = [this] { return fixedNow ? *fixedNow : Clock::now() + clockAhead; };
        env.makeDatabase = [this, connect](const QString& deviceID) {
            database = connect(deviceID);
            return database;
        };
        client = std::make_unique<CloudSyncManager>(std::move(env));
        client->computerName = [name] { return name; };
        client->waitStep = 0.05;
    }
    // A new client over the same folder and library (a relaunch), keeping the settings.
    void relaunch()
    {
        client.reset();
        makeClient(m_connect, m_name);
    }

    CloudSyncManager& sync() { return *client; }
    void pass(bool force = false) { await(client->sync(force)); }
    void enable(bool ignoreExisting = false) { await(client->enable(ignoreExisting)); }

    QString identityOf(qsizetype index) const
    {
        const auto& t = library->trackList.at(index);
        return t.syncID ? json::uuidString(*t.syncID) : QString();
    }

private:
    SyncSettings m_settings = SyncSettings::inMemory();
    std::function<std::shared_ptr<CloudDatabase>(const QString&)> m_connect;
    QString m_name;
};

// A track as an import would make it.
inline Track makeTrack(const QString& title, const QString& artist, const QString& album, double duration,
                       qint64 plays = 0)
{
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.duration = duration;
    t.playCount = plays;
    t.dateAdded = Date::now();
    t.localPath = json::uuidString(t.id) + QLatin1Char('-') + title + QStringLiteral(".mp3");
    return t;
}

// Devices of a test share one in-memory cloud.
class InMemorySyncTest : public IsolatedTest {
protected:
    InMemoryCloudStore store;
    std::function<std::shared_ptr<CloudDatabase>(const QString&)> connect = [this](const QString& id) {
        return std::make_shared<InMemoryCloudDatabase>(&store, id);
    };
    static InMemoryCloudDatabase& db(SyncDevice& d) { return static_cast<InMemoryCloudDatabase&>(*d.database); }
};

// The live (not deleted) record of that name in the sync zone of an in-memory store.
inline const InMemoryCloudStore::StoredRecord* liveRecord(const InMemoryCloudStore& store, const QString& name)
{
    const InMemoryCloudStore::Zone* zone = store.zone(CloudSyncManager::zoneName);
    if (!zone)
        return nullptr;
    auto it = zone->records.find(name);
    if (it == zone->records.end() || it->second.deleted)
        return nullptr;
    return &it->second;
}

}  // namespace sondrel::test
