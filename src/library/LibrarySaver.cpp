#include "library/LibrarySaver.h"

#include "library/ArtworkPool.h"
#include "library/LibraryManager.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <QPromise>

namespace sondrel {

namespace {

// Streams the records into `path` as one JSON array and replaces the file with it. Nothing when it was
// written; the reason otherwise (the old file stays). `unreadable` tells whether bytes could not be read back.
template <typename T, typename WriteOne>
std::optional<QString> writeArrayFile(const QString& path, const QList<T>& items, WriteOne writeOne, bool* unreadable = nullptr)
{
    AtomicFile file(path);
    if (!file.open())
        return file.errorString();
    bool ok = false;
    {
        json::Writer writer(&file);
        writer.startArray();
        for (const T& item : items) {
            writeOne(writer, item);
            if (!writer.ok())
                break;  // the file is not kept: nothing more to write
        }
        writer.endArray();
        writer.flush();
        ok = writer.ok();
        if (unreadable)
            *unreadable = writer.unreadableBytes();
    }
    if (!ok) {
        const QString reason = file.failed()                              ? file.errorString()
                               : unreadable && *unreadable                 ? LibrarySaver::unreadableCoversText()
                                                                          : LibrarySaver::unencodableText;
        file.cancel();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

}  // namespace

QString LibrarySaver::unreadableCoversText()
{
    return tr("no se pudieron leer las portadas guardadas en la caché; se conserva la última copia guardada y las "
              "portadas se vuelven a leer de ella o de los archivos de sus canciones");
}

QString LibrarySaver::failureLine(const QString& fileName, const QString& reason)
{
    return QStringLiteral("No se pudo guardar ") + fileName + QStringLiteral(": ") + reason;
}

LibrarySaver::LibrarySaver(std::function<Snapshot()> source) : m_source(std::move(source)) {}

LibrarySaver::~LibrarySaver()
{
    waitForIdle();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

struct LibrarySaver::Waiters {
    QPromise<Result> promise;
};

QFuture<LibrarySaver::Result> LibrarySaver::request()
{
    QFuture<Result> future;
    std::optional<Snapshot> replaced;  // let go of after the lock
    {
        std::lock_guard lock(m_mutex);
        if (!m_waiters) {
            m_waiters = std::make_shared<Waiters>();
            m_waiters->promise.start();
        }
        future = m_waiters->promise.future();
        if (m_busy) {
            m_wanted = true;
            return future;
        }
        m_wanted = false;
        replaced = std::exchange(m_pending, m_source());
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
    }
    m_changed.notify_all();
    return future;
}

void LibrarySaver::takeWantedLocked()
{
    m_wanted = false;
    m_pending = m_source();
    m_changed.notify_all();
}

LibrarySaver::Result LibrarySaver::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_pending && !m_busy; });
        if (!m_wanted)
            return m_last;
        // A write asked for while the last one ran: its lists are taken here, as the worker waits for them.
        takeWantedLocked();
    }
}

std::optional<QList<Track>> LibrarySaver::takeUnsharedCopy(const QList<Track>& tracks)
{
    std::lock_guard lock(m_mutex);
    // The running write holds the list it copied, so an equal address is that same list, unchanged.
    if (!m_unsharedCopy || m_unsharedFrom != tracks.constData() || m_unsharedCopy->size() != tracks.size())
        return std::nullopt;
    m_unsharedFrom = nullptr;
    return std::exchange(m_unsharedCopy, std::nullopt);
}

bool LibrarySaver::isBusy()
{
    std::lock_guard lock(m_mutex);
    return m_pending || m_busy || m_wanted;
}

LibrarySaver::Result LibrarySaver::write(const Snapshot& snapshot, const std::function<void(QString, QString)>& failed)
{
    Result result;
    const QString tracksName = LibraryManager::tracksFileName;
    const QString playlistsName = LibraryManager::playlistsFileName;
    const auto tracksError = writeArrayFile(snapshot.folder + QLatin1Char('/') + tracksName, snapshot.tracks, writeTrack,
                                            &result.coversUnreadable);
    result.tracksWritten = !tracksError;
    if (tracksError)
        failed(tracksName, *tracksError);
    const auto playlistsError =
        writeArrayFile(snapshot.folder + QLatin1Char('/') + playlistsName, snapshot.playlists, writePlaylist);
    result.playlistsWritten = !playlistsError;
    if (playlistsError)
        failed(playlistsName, *playlistsError);
    return result;
}

void LibrarySaver::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending)
            return;
        Snapshot snapshot = std::move(*m_pending);
        m_pending.reset();
        std::shared_ptr<Waiters> waiters = std::move(m_waiters);
        m_busy = true;
        lock.unlock();
        {
            // The owner's first change during the write would copy the whole track list on its thread: the copy
            // is made here instead, and handed over by takeUnsharedCopy().
            QList<Track> copy = snapshot.tracks;
            copy.detach();
            lock.lock();
            m_unsharedCopy = std::move(copy);
            m_unsharedFrom = snapshot.tracks.constData();
            lock.unlock();
        }
        if (writeStartingForTesting)
            writeStartingForTesting();
        const Result result = write(snapshot, [this](QString name, QString reason) {
            // The console line is written here, so that a failure while quitting is still told.
            Log::warning(failureLine(name, reason));
            QMetaObject::invokeMethod(
                this, [this, name, reason] { Q_EMIT writeFailed(name, reason); }, Qt::QueuedConnection);
        });
        lock.lock();
        std::optional<QList<Track>> unused = std::exchange(m_unsharedCopy, std::nullopt);
        m_unsharedFrom = nullptr;
        lock.unlock();
        unused.reset();
        snapshot = {};  // the lists are let go on this thread, before the main thread learns the write ended
        // Covers no track holds any more are let go, and the pages of spilled covers the write read are handed back,
        // here rather than on the main thread.
        ArtworkPool::shared().purge();
        lock.lock();
        m_last = result;
        m_busy = false;
        if (waiters) {
            waiters->promise.addResult(result);
            waiters->promise.finish();
        }
        // The lists of a write asked for meanwhile are taken on the owner's thread, at its next turn.
        if (m_wanted)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::lock_guard relock(m_mutex);
                    if (m_wanted && !m_busy && !m_pending)
                        takeWantedLocked();
                },
                Qt::QueuedConnection);
        m_changed.notify_all();
    }
}

}  // namespace sondrel
