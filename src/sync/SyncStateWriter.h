#pragma once

#include "sync/SyncState.h"

#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <optional>

namespace sondrel {

// Writes snapshots of the sync state to its file on a worker thread. Each write replaces the file
// atomically, so the file on disk is always a complete old or new state. A snapshot handed in while
// another is being written waits; a newer one replaces it, so the newest snapshot is the last written.
class SyncStateWriter {
public:
    explicit SyncStateWriter(QString path);
    // Waits for the write under way and the one waiting.
    ~SyncStateWriter();

    // Hands a snapshot over and returns at once. Copying a state shares its maps: the caller may go on
    // changing its own state meanwhile.
    void write(SyncState snapshot);
    // Blocks until every snapshot handed over is written; whether the last write succeeded.
    bool wait();
    // Whether the last finished write failed (main thread: to retry it).
    bool lastWriteFailed() const;

private:
    void run();

    const QString m_path;
    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    std::optional<SyncState> m_waiting;
    bool m_running = false;
    bool m_failed = false;
    QThreadPool m_pool;
};

}  // namespace sondrel
