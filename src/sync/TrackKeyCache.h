#pragma once

#include "library/Track.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace sondrel {

// Equal identifiers, compared as their 16 bytes (QUuid's own comparison goes byte by byte).
inline bool sameUuid(const QUuid& a, const QUuid& b) { return std::memcmp(&a, &b, sizeof(QUuid)) == 0; }

// Per track, the match key, metadata signature and artwork fingerprint, kept with the values they were
// computed from, so that a pass over an unchanged library hashes nothing again.
//
// Each kept entry exists once. Entries computed in bulk stay in the block the computing thread built (in
// that thread's memory); the cache holds only pointers to them, by position in the list last walked and,
// once a lookup by identifier is needed, by track identifier.
class TrackKeyCache {
public:
    struct Keys {
        QString matchKey;
        QString metadataSignature;
        QString artworkFingerprint;
    };
    // Entries computed together (see compute).
    struct Block;

    // The track's keys, computed now when the track changed since they were kept.
    const Keys& keys(const Track& track);
    // The same for the track at `position` of `tracks` (the library's list): a pass walking the list in
    // order finds them by position, without a lookup by identifier. `artworkFingerprint`, when given, is the
    // fingerprint of the track's artwork taken elsewhere: it is not computed again.
    const Keys& keysAt(const QList<Track>& tracks, qsizetype position, const QString* artworkFingerprint = nullptr);
    // The positions of the tracks whose keys are not current.
    QList<qsizetype> stale(const QList<Track>& tracks);
    // Computes the keys of the tracks at `positions` (safe on any thread; the block is built there).
    static std::shared_ptr<Block> compute(const QList<Track>& tracks, const QList<qsizetype>& positions);
    // Keeps the keys computed for the tracks at `positions`: the block itself, not a copy.
    void store(const QList<Track>& tracks, const QList<qsizetype>& positions, std::shared_ptr<Block> computed);
    // Makes room for the positions of `tracks` (done by store when not done before).
    void reserve(const QList<Track>& tracks);
    void clear();
    // Entries held, current or replaced (replaced ones are dropped once they outnumber the tracks).
    qsizetype heldEntries() const { return m_held; }

private:
    // The fields the keys are computed from (sharing the track's data), the optional ones flagged in
    // `present` rather than each wrapped (an entry is kept per track: it is kept small).
    struct Inputs {
        enum Field : quint8 {
            genreField = 1,
            yearField = 2,
            trackNumberField = 4,
            ratingField = 8,
            startField = 16,
            endField = 32,
            artworkField = 64
        };
        QString title;
        QString artist;
        QString album;
        QString genre;
        QByteArray artworkData;
        double duration = 0;
        double startTime = 0;
        double endTime = 0;
        qint64 year = 0;
        qint64 trackNumber = 0;
        qint64 rating = 0;
        quint8 present = 0;
        static Inputs of(const Track& t);
        static quint8 presentIn(const Track& t);
        bool sameAs(const Track& t) const;
        // Whether the texts and bytes are the track's own buffers (they are equal: sameAs holds).
        bool sharesBuffersWith(const Track& t) const;
    };
    struct Entry {
        QUuid id;
        Inputs source;
        Keys keys;
        static Entry of(const Track& t, const QString* artworkFingerprint = nullptr);
    };

    // The kept entry of `id` (building the identifier index when it is not there), or null.
    Entry* find(const QUuid& id);
    // Computes `track`'s keys again into `entry` when given (an entry of the same track), else into a new one.
    Entry* refresh(Entry* entry, const Track& track, const QString* artworkFingerprint = nullptr);
    // Keeps only the entries at the positions of the list last walked, in one new block.
    void compact();

    std::vector<std::shared_ptr<Block>> m_blocks;
    std::deque<Entry> m_single;  // computed one by one (addresses stay put)
    qsizetype m_held = 0;        // entries in m_blocks and m_single
    QList<Entry*> m_placed;      // by position in the list last walked (null: none)
    QHash<QUuid, Entry*> m_byId;
    bool m_indexed = false;  // m_byId holds every identifier (else it is empty)
};

}  // namespace sondrel
