#include "library/LibrarySaver.h"

#include "library/ArtworkPool.h"
#include "library/LibraryManager.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <QPromise>

namespace sondrel {

namespace {

// Streams the records into `path` as one JSON array and replaces the file with it. Nothing when it was
// written; the reason otherwise (the old file stays).
template <typename T, typename WriteOne>
std::optional<QString> writeArrayFile(const QString& path, const QList<T>& items, WriteOne writeOne)
{
    AtomicFile file(path);
    if (!file.open())
        return file.errorString();
    bool ok = false;
    {
        json::Writer writer(&file);
        writer.startArray();
        for (const T& item : items)
            writeOne(writer, item);
        writer.endArray();
        writer.flush();
        ok = writer.ok();
    }
    if (!ok) {
        const QString reason = file.failed() ? file.errorString() : LibrarySaver::unencodableText;
        file.cancel();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

}  // namespace

QString LibrarySaver::failureLine(const QString& fileName, const QString& reason)
{
    return QStringLiteral("No se pudo guardar ") + fileName + QStringLiteral(": ") + reason;
}

LibrarySaver::LibrarySaver() = default;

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

QFuture<LibrarySaver::Result> LibrarySaver::request(Snapshot snapshot)
{
    QFuture<Result> future;
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(snapshot);
        if (!m_waiters) {
            m_waiters = std::make_shared<Waiters>();
            m_waiters->promise.start();
        }
        future = m_waiters->promise.future();
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
    }
    m_changed.notify_all();
    return future;
}

LibrarySaver::Result LibrarySaver::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_busy; });
    return m_last;
}

bool LibrarySaver::isBusy()
{
    std::lock_guard lock(m_mutex);
    return m_pending || m_busy;
}

LibrarySaver::Result LibrarySaver::write(const Snapshot& snapshot, const std::function<void(QString, QString)>& failed)
{
    Result result;
    const QString tracksName = LibraryManager::tracksFileName;
    const QString playlistsName = LibraryManager::playlistsFileName;
    const auto tracksError = writeArrayFile(snapshot.folder + QLatin1Char('/') + tracksName, snapshot.tracks, writeTrack);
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
        const Result result = write(snapshot, [this](QString name, QString reason) {
            // The console line is written here, so that a failure while quitting is still told.
            Log::warning(failureLine(name, reason));
            QMetaObject::invokeMethod(
                this, [this, name, reason] { Q_EMIT writeFailed(name, reason); }, Qt::QueuedConnection);
        });
        snapshot = {};  // the lists are let go on this thread, before the main thread learns the write ended
        // Covers no track holds any more are let go, here rather than on the main thread.
        ArtworkPool::shared().purge();
        lock.lock();
        m_last = result;
        m_busy = false;
        if (waiters) {
            waiters->promise.addResult(result);
            waiters->promise.finish();
        }
        m_changed.notify_all();
    }
}

}  // namespace sondrel
