#pragma once

#include "library/Track.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstring>

namespace sondrel {

// Equal identifiers, compared as their 16 bytes (QUuid's own comparison goes byte by byte).
inline bool sameUuid(const QUuid& a, const QUuid& b) { return std::memcmp(&a, &b, sizeof(QUuid)) == 0; }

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
    // The same for the track at `position` of `tracks` (the library's list): a pass walking the list in
    // order finds them by position, without a lookup by identifier.
    const Keys& keysAt(const QList<Track>& tracks, qsizetype position);
    // The positions of the tracks whose keys are not current.
    QList<qsizetype> stale(const QList<Track>& tracks) const;
    // Computes the keys of the tracks at `positions` (safe on any thread).
    static QList<Keys> compute(const QList<Track>& tracks, const QList<qsizetype>& positions);
    // Keeps the keys computed for the tracks at `positions`.
    void store(const QList<Track>& tracks, const QList<qsizetype>& positions, const QList<Keys>& keys);
    // Makes room for the keys of `computing` tracks of `tracks` (done by store when not done before).
    void reserve(const QList<Track>& tracks, qsizetype computing);
    void clear()
    {
        m_entries.clear();
        m_placed.clear();
    }

private:
    // The fields the keys are computed from (sharing the track's data).
    struct Inputs {
        QString title;
        QString artist;
        QString album;
        double duration = 0;
        std::optional<QString> genre;
        std::optional<qint64> year;
        std::optional<qint64> trackNumber;
        std::optional<qint64> rating;
        std::optional<double> startTime;
        std::optional<double> endTime;
        std::optional<QByteArray> artworkData;
        static Inputs of(const Track& t);
        bool sameAs(const Track& t) const;
        // Whether the texts and bytes are the track's own buffers (they are equal: sameAs holds).
        bool sharesBuffersWith(const Track& t) const;
    };
    struct Entry {
        Inputs source;
        Keys keys;
    };
    QHash<QUuid, Entry> m_entries;
    struct Placed {
        QUuid id;
        Entry entry;
    };
    QList<Placed> m_placed;  // by position in the list last walked
};

}  // namespace sondrel
