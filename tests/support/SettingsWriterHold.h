#pragma once

#include "platform/UserDefaults.h"

#include <QDeadlineTimer>
#include <QList>
#include <QThread>

#include <atomic>
#include <mutex>

namespace sondrel::test {

// Watches the settings store's writes of the file: the threads they run on, and, with a limit, holds each one
// on its thread until release() or until the limit has passed, as a slow disk would.
class SettingsWriterHold {
public:
    explicit SettingsWriterHold(int limitMs = 0) : m_limitMs(limitMs)
    {
        UserDefaults::writeStartingForTesting = [this] {
            {
                std::lock_guard lock(m_mutex);
                m_threads << QThread::currentThread();
            }
            const QDeadlineTimer deadline(m_limitMs);
            while (!m_released && !deadline.hasExpired())
                QThread::msleep(2);
        };
    }
    ~SettingsWriterHold()
    {
        release();
        UserDefaults::standard().waitForWrites();
        UserDefaults::writeStartingForTesting = {};
    }
    SettingsWriterHold(const SettingsWriterHold&) = delete;
    SettingsWriterHold& operator=(const SettingsWriterHold&) = delete;

    void release() { m_released = true; }
    QList<QThread*> writeThreads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    const int m_limitMs;
    std::atomic<bool> m_released{false};
    mutable std::mutex m_mutex;
    QList<QThread*> m_threads;
};

}  // namespace sondrel::test
