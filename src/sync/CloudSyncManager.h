#pragma once

#include "platform/Task.h"

#include <QObject>

#include <optional>

namespace sondrel {

// The one sync client. For now it only schedules its delayed pass; the pass itself does nothing yet.
class CloudSyncManager : public QObject {
    Q_OBJECT
public:
    static CloudSyncManager& shared();
    static void resetForTesting();

    static inline const QString enabledKey = QStringLiteral("cloudSyncEnabled");

    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool enabled);

    // Set while the client applies changes of its own to the library, so that its own saves schedule nothing.
    bool suppress = false;

    // The library's local-change hook: unless sync is off or suppressed, replaces any pending delayed pass
    // with one that runs after `debounceDelay` seconds.
    void scheduleSync();
    bool hasPendingPass() const { return m_debounce.has_value(); }

    // One sync pass.
    QCoro::Task<> sync(bool force = false);
    int passCount() const { return m_passCount; }

    double debounceDelay = 8.0;

Q_SIGNALS:
    void isEnabledChanged();
    void passStarted(bool force);

private:
    CloudSyncManager();

    bool m_isEnabled = false;
    std::optional<CancelToken> m_debounce;  // the pending delayed pass
    int m_passCount = 0;
};

}  // namespace sondrel
