#include "sync/CloudSyncManager.h"

#include "platform/UserDefaults.h"

#include <QPointer>

#include <memory>

namespace sondrel {

namespace {
std::unique_ptr<CloudSyncManager>& instance()
{
    static std::unique_ptr<CloudSyncManager> manager;
    return manager;
}
}  // namespace

CloudSyncManager& CloudSyncManager::shared()
{
    auto& manager = instance();
    if (!manager)
        manager.reset(new CloudSyncManager());
    return *manager;
}

void CloudSyncManager::resetForTesting()
{
    if (auto& manager = instance()) {
        if (manager->m_debounce)
            manager->m_debounce->cancel();
        manager.reset();
    }
}

CloudSyncManager::CloudSyncManager()
    : m_isEnabled(UserDefaults::standard().boolValue(enabledKey).value_or(false))
{
}

void CloudSyncManager::setIsEnabled(bool enabled)
{
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

void CloudSyncManager::scheduleSync()
{
    if (!m_isEnabled || suppress)
        return;
    if (m_debounce)
        m_debounce->cancel();
    QPointer<CloudSyncManager> self(this);
    const double delay = debounceDelay;
    m_debounce = spawn([self, delay](CancelToken token) -> QCoro::Task<> {
        // Awaited outside the condition: GCC 12 mishandles temporaries of a co_await inside an if.
        auto pause = sleepFor(delay, token);
        const bool cancelled = co_await pause;
        if (cancelled)
            co_return;
        if (token.isCancelled() || !self)
            co_return;
        if (self->m_debounce && *self->m_debounce == token)
            self->m_debounce.reset();
        co_await self->sync(false);
    });
}

QCoro::Task<> CloudSyncManager::sync(bool force)
{
    ++m_passCount;
    Q_EMIT passStarted(force);
    co_return;
}

}  // namespace sondrel
