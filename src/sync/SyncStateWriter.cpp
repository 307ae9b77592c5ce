/*
 * Passes state snapshots to a pool of one thread. write() fills a single waiting slot and starts
 * run() unless it is already going; run() empties the slot until nothing is left, then wakes
 * wait(). The mutex guards the slot and both flags and is released while a state is encoded and
 * written, so write() does not wait for the disk.
 */
#include "sync/SyncStateWriter.h"

#include "platform/AppPaths.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>

namespace sondrel {

SyncStateWriter::SyncStateWriter(QString path)
    : m_path(std::move(path))
{
    m_pool.setMaxThreadCount(1);
}

SyncStateWriter::~SyncStateWriter()
{
    wait();
    m_pool.waitForDone();
}

void SyncStateWriter::write(SyncState snapshot)
{
    QMutexLocker lock(&m_mutex);
    m_waiting = std::move(snapshot);
    if (m_running)
        return;
    m_running = true;
    m_pool.start([this] { run(); });
}

bool SyncStateWriter::wait()
{
    QMutexLocker lock(&m_mutex);
    while (m_running)
        m_idle.wait(&m_mutex);
    return !m_failed;
}

bool SyncStateWriter::lastWriteFailed() const
{
    QMutexLocker lock(&m_mutex);
    return m_failed;
}

void SyncStateWriter::run()
{
    while (true) {
        std::optional<SyncState> state;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_waiting) {
                // Cleared under the same lock that found the slot empty; otherwise write() could
                // leave a snapshot in between that no run picks up.
                m_running = false;
                m_idle.wakeAll();
                return;
            }
            state = std::move(m_waiting);
            // A moved-from optional still holds a value: without the reset the loop would take it
            // again.
            m_waiting.reset();
        }
        QString error;
        bool written = false;
        if (const auto bytes = state->encode()) {
            QDir().mkpath(QFileInfo(m_path).absolutePath());
            written = writeFileAtomically(m_path, *bytes, &error);
        } else {
            error = QStringLiteral("no se pudo codificar");
        }
        state.reset();
        if (!written)
            Log::warning(QStringLiteral("No se pudo guardar ") + QFileInfo(m_path).fileName() + QStringLiteral(": ") +
                         error);
        QMutexLocker lock(&m_mutex);
        m_failed = !written;
    }
}

}  // namespace sondrel
