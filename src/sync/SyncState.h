#pragma once

#include "platform/Date.h"
#include "sync/DeviceRec.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace sondrel {

// A playlist as the cloud holds it, for the diagnostics: its name and the number of its members.
struct PlaylistRemote {
    QString name;
    qint64 count = 0;
    bool operator==(const PlaylistRemote&) const = default;
};

// The sync client's bookkeeping, kept in "cloud_sync_state.json". Per-track maps are keyed by the track's
// sync identity, playlist maps by the list's identifier (both upper-case UUID texts).
struct SyncState {
    QString deviceID;
    std::optional<QByteArray> tokenData;
    QHash<QString, qint64> baseline;
    QHash<QString, qint64> ignored;
    QHash<QString, QHash<QString, qint64>> plays;
    QHash<QString, Date> lastPlayed;
    QHash<QString, qint64> pushedOwn;
    QHash<QString, QString> seenSig;
    QHash<QString, QString> pushedSig;
    QHash<QString, QString> pushedArt;
    QHash<QString, Date> modified;
    QHash<QString, QString> playlistSig;
    QHash<QString, QString> smartSig;
    QHash<QString, QStringList> unresolved;
    QHash<QString, DeviceRec> remoteDevices;
    qint64 pushedDeviceTotal = -1;
    std::optional<Date> lastDevicePush;
    std::optional<QString> nameOverride;
    std::optional<QString> pushedDeviceName;
    std::optional<bool> renamePending;
    std::optional<Date> lastSync;
    QHash<QString, QString> remoteTrackInfo;
    QHash<QString, PlaylistRemote> remotePlaylistInfo;

    // A fresh state: a new device identity, every map empty.
    static SyncState fresh();

    // The file's form: one compact JSON object; optional fields left out when absent. Nothing when a value
    // cannot be encoded.
    std::optional<QByteArray> encode() const;
    // Strict: the identity and the device total must be present, every value must have its type; a missing
    // map reads as empty. Nothing otherwise.
    static std::optional<SyncState> decode(const QByteArray& bytes);

    bool operator==(const SyncState&) const = default;
};

}  // namespace sondrel
