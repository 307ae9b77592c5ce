#pragma once

#include "library/Playlist.h"
#include "library/Track.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>

namespace sondrel {

// Writes "tracks.json" and "playlists.json" on a worker thread from snapshots of the lists (tracks share
// their data, so a snapshot costs little). A request made while a write runs waits; requests that arrive
// meanwhile coalesce, so the next write is of the latest state. That state is taken only when the running
// write has ended: until then the owner's lists share nothing with a waiting snapshot, so that changing them
// meanwhile (a burst of counted plays) does not copy a whole list each time. Each file is replaced
// atomically: on disk it is always a complete old or new version.
class LibrarySaver : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool tracksWritten = false;
        bool playlistsWritten = false;
        bool coversUnreadable = false;  // the tracks were not written: covers could not be read back from their cache
        bool ok() const { return tracksWritten && playlistsWritten; }
    };
    struct Snapshot {
        QString folder;
        QList<Track> tracks;
        QList<Playlist> playlists;
    };

    // `source` gives the lists to write; it is called on this object's thread (the owner's), never on the worker.
    explicit LibrarySaver(std::function<Snapshot()> source);
    // Waits for the pending write, then stops the worker.
    ~LibrarySaver() override;

    // Queues a write of the current lists: taken now when no write runs, else when the running one ends. The
    // future ends with the result of the write that carried them or a later state that replaced them before
    // they were written.
    QFuture<Result> request();
    // Blocks until every requested write is done; the result of the last one (both false when none ran).
    Result waitForIdle();
    // A copy of `tracks` that shares its array with nothing, made on the worker, when `tracks` is the list of the
    // write that runs (unchanged, as that write holds it); nothing otherwise. Taken once.
    std::optional<QList<Track>> takeUnsharedCopy(const QList<Track>& tracks);
    // True while a write runs or waits.
    bool isBusy();

    // The reason given for a list that holds a value JSON cannot carry.
    static inline const QString unencodableText = QStringLiteral("contiene un valor que no se puede guardar");
    // The reason given for tracks whose covers could not be read back as they were put into their cache.
    static QString unreadableCoversText();
    // The console line for a file that could not be written.
    static QString failureLine(const QString& fileName, const QString& reason);

    // Called on the worker as each write begins.
    static inline std::function<void()> writeStartingForTesting;

    // Writes both files now, on the calling thread. `failed` receives each file that was not written.
    static Result write(const Snapshot& snapshot, const std::function<void(QString, QString)>& failed);

Q_SIGNALS:
    // A file could not be written (it keeps its old content); delivered on this object's thread.
    void writeFailed(const QString& fileName, const QString& errorText);

private:
    void run();
    // Takes the lists for a write asked for while the last one ran; `m_mutex` is held.
    void takeWantedLocked();

    std::function<Snapshot()> m_source;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Snapshot> m_pending;
    struct Waiters;
    std::shared_ptr<Waiters> m_waiters;  // the futures of the pending snapshot
    bool m_busy = false;
    std::optional<QList<Track>> m_unsharedCopy;  // of the running write's tracks
    const Track* m_unsharedFrom = nullptr;       // the array it copies
    bool m_wanted = false;  // a write is asked for; its lists are taken when the running one ends
    bool m_stopping = false;
    Result m_last;
    std::thread m_worker;
};

}  // namespace sondrel
