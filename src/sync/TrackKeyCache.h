#pragma once

#include "library/Track.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

namespace sondrel {

// Per track, the match key, metadata signature and artwork fingerprint, kept with the values they were
// computed from, so that a pass over an unchanged library hashes nothing again.
class TrackKeyCache {
public:
    struct Keys {
        QString matchKey;
        QString metadataSignature;
        QString artworkFingerprint;
    };

    // The track's keys, computed now when the track changed since they were kept.
    const Keys& keys(const Track& track);
    // The tracks whose keys are not current.
    QList<Track> stale(const QList<Track>& tracks) const;
    // Computes the keys of `tracks` (safe on any thread).
    static QList<Keys> compute(const QList<Track>& tracks);
    // Keeps computed keys.
    void store(const QList<Track>& tracks, const QList<Keys>& keys);
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        Track source;  // the fields the keys were computed from (shares the track's data)
        Keys keys;
    };
    static bool sameInputs(const Track& a, const Track& b);
    QHash<QUuid, Entry> m_entries;
};

}  // namespace sondrel
