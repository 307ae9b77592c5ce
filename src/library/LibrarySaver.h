#pragma once

#include "library/Playlist.h"
#include "library/Track.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>

namespace sondrel {

// Writes "tracks.json" and "playlists.json" on a worker thread from snapshots of the lists (tracks share
// their data, so a snapshot costs little). A request made while a write runs waits; requests that arrive
// meanwhile coalesce, so the next write is of the latest state. Each file is replaced atomically: on disk
// it is always a complete old or new version.
class LibrarySaver : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool tracksWritten = false;
        bool playlistsWritten = false;
        bool ok() const { return tracksWritten && playlistsWritten; }
    };
    struct Snapshot {
        QString folder;
        QList<Track> tracks;
        QList<Playlist> playlists;
    };

    LibrarySaver();
    // Waits for the pending write, then stops the worker.
    ~LibrarySaver() override;

    // Queues a write of the snapshot. The future ends with the result of the write that carried it or a
    // later snapshot that replaced it before it was written.
    QFuture<Result> request(Snapshot snapshot);
    // Blocks until every requested write is done; the result of the last one (both false when none ran).
    Result waitForIdle();
    // True while a write runs or waits.
    bool isBusy();

    // The reason given for a list that holds a value JSON cannot carry.
    static inline const QString unencodableText = QStringLiteral("contiene un valor que no se puede guardar");
    // The console line for a file that could not be written.
    static QString failureLine(const QString& fileName, const QString& reason);

    // Writes both files now, on the calling thread. `failed` receives each file that was not written.
    static Result write(const Snapshot& snapshot, const std::function<void(QString, QString)>& failed);

Q_SIGNALS:
    // A file could not be written (it keeps its old content); delivered on this object's thread.
    void writeFailed(const QString& fileName, const QString& errorText);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Snapshot> m_pending;
    struct Waiters;
    std::shared_ptr<Waiters> m_waiters;  // the futures of the pending snapshot
    bool m_busy = false;
    bool m_stopping = false;
    Result m_last;
    std::thread m_worker;
};

}  // namespace sondrel
