#pragma once

#include <QStringList>

namespace sondrel {

// How the local library and the cloud line up.
struct SyncDiagnostics {
    qint64 localTracks = 0;
    qint64 matched = 0;
    qint64 cloudTracks = 0;
    qint64 unmatchedCloud = 0;
    qint64 unresolvedInLists = 0;
    QStringList samples;        // at most 8 descriptions of unmatched cloud tracks
    QStringList playlistDiffs;  // one line per playlist whose size differs from the cloud's
    QStringList unreadable;     // names of cloud records that could not be read and were passed over

    bool operator==(const SyncDiagnostics&) const = default;
};

}  // namespace sondrel
