#pragma once

#include "platform/Date.h"

#include <QString>

namespace sondrel {

// What the sync client is doing or last did.
struct CloudSyncStatus {
    enum class Kind { idle, syncing, synced, unavailable, failed };
    Kind kind = Kind::idle;
    Date date;       // synced: when
    QString reason;  // unavailable, failed: the text for the user

    static CloudSyncStatus idle() { return {}; }
    static CloudSyncStatus syncing() { return {Kind::syncing, {}, {}}; }
    static CloudSyncStatus synced(Date when) { return {Kind::synced, when, {}}; }
    static CloudSyncStatus unavailable(QString why) { return {Kind::unavailable, {}, std::move(why)}; }
    static CloudSyncStatus failed(QString why) { return {Kind::failed, {}, std::move(why)}; }

    bool isSyncing() const { return kind == Kind::syncing; }
    bool operator==(const CloudSyncStatus&) const = default;
};

}  // namespace sondrel
