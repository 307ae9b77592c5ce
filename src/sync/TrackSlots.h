#pragma once

// Open-addressing tables of track positions, for pairing fetched records with the library's tracks.

#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>

namespace sondrel::trackslots {

// A slot of the open-addressing tables below: 32 bits of its key's hash, which also place it, and a track's
// position.
struct Slot {
    quint32 hash = 0;
    qint32 position = -1;  // -1: free
};
inline quint32 slotHash(size_t hash) { return quint32(hash ^ (hash >> 32)); }
// Slots for `size` keys: at most two thirds used.
inline qsizetype slotsFor(qsizetype size)
{
    qsizetype slots = size > 0 ? 16 : 0;
    while (slots > 0 && 2 * slots < 3 * size)
        slots *= 2;
    return slots;
}

// Positions of the tracks under each key, chained through one array: no list per key. The texts of the keys
// are not kept: `sameKey(position)` tells whether the track at `position` is filed under the key in question,
// asked only where the hashes agree. A `sameKey` that answers true for every track lets keys whose hashes
// agree share a chain: the tracks found are then a superset of those under the key.
class PositionIndex {
public:
    explicit PositionIndex(qsizetype size) : m_previous(size, -1), m_slots(slotsFor(size)) {}
    template <typename SameKey>
    void add(size_t hash, qsizetype position, SameKey&& sameKey)
    {
        Slot& slot = find(hash, sameKey);
        if (slot.position >= 0)
            m_previous[position] = slot.position;
        slot = {slotHash(hash), qint32(position)};
    }
    void prefetch(size_t hash) const
    {
        if (!m_slots.isEmpty())
            __builtin_prefetch(m_slots.constData() + (slotHash(hash) & (m_slots.size() - 1)));
    }
    // The track last filed under the first slot whose hash agrees: a guess, for prefetching.
    qsizetype headAt(size_t hash) const
    {
        if (m_slots.isEmpty())
            return -1;
        const size_t mask = size_t(m_slots.size()) - 1;
        const quint32 h = slotHash(hash);
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots.at(i);
            if (slot.position < 0 || slot.hash == h)
                return slot.position;
        }
    }
    template <typename SameKey, typename F>
    void forEach(size_t hash, SameKey&& sameKey, F&& f) const
    {
        if (m_slots.isEmpty())
            return;
        for (qint32 i = find(hash, sameKey).position; i >= 0; i = m_previous[i])
            f(qsizetype(i));
    }
    // Whether exactly one track has the key.
    template <typename SameKey>
    bool isUnique(size_t hash, SameKey&& sameKey) const
    {
        if (m_slots.isEmpty())
            return false;
        const qint32 i = find(hash, sameKey).position;
        return i >= 0 && m_previous[i] < 0;
    }

private:
    // The key's slot, else the free slot where it would go (linear probing).
    template <typename SameKey>
    Slot& find(size_t hash, SameKey& sameKey) const
    {
        const size_t mask = size_t(m_slots.size()) - 1;
        const quint32 h = slotHash(hash);
        Slot* slots = m_slots.data();
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.position < 0 || (slot.hash == h && sameKey(slot.position)))
                return slot;
        }
    }

    QList<qint32> m_previous;
    mutable QList<Slot> m_slots;
};

// Identity text → position of the last track carrying it. The texts are read as `textAt(position)` gives
// them, compared only where the hashes agree.
class IdentityIndex {
public:
    explicit IdentityIndex(qsizetype size) : m_slots(std::max<qsizetype>(16, slotsFor(size))) {}
    void prefetch(size_t hash) const { __builtin_prefetch(m_slots.constData() + (slotHash(hash) & (m_slots.size() - 1))); }
    void clear() { m_slots.fill(Slot{}); }
    template <typename TextAt>
    qsizetype find(size_t hash, const QString& text, TextAt&& textAt) const
    {
        return m_slots.at(slotOf(hash, text, textAt)).position;
    }
    // Files `position` under the text, in place of the track filed before; whether there was one.
    template <typename TextAt>
    bool insert(size_t hash, const QString& text, qsizetype position, TextAt&& textAt)
    {
        Slot& slot = m_slots[slotOf(hash, text, textAt)];
        const bool present = slot.position >= 0;
        slot = {slotHash(hash), qint32(position)};
        return present;
    }
    template <typename TextAt>
    void remove(size_t hash, const QString& text, TextAt&& textAt)
    {
        const size_t mask = size_t(m_slots.size()) - 1;
        size_t hole = slotOf(hash, text, textAt);
        Slot* slots = m_slots.data();
        if (slots[hole].position < 0)
            return;
        // Moves later slots of the run back into the hole where their probing passes it.
        for (size_t i = (hole + 1) & mask; slots[i].position >= 0; i = (i + 1) & mask) {
            const size_t home = slots[i].hash & mask;
            if (((i - home) & mask) >= ((i - hole) & mask)) {
                slots[hole] = slots[i];
                hole = i;
            }
        }
        slots[hole] = Slot{};
    }

private:
    template <typename TextAt>
    size_t slotOf(size_t hash, const QString& text, TextAt& textAt) const
    {
        const size_t mask = size_t(m_slots.size()) - 1;
        const quint32 h = slotHash(hash);
        const Slot* slots = m_slots.constData();
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.position < 0 || (slot.hash == h && textAt(slot.position) == text))
                return i;
        }
    }

    QList<Slot> m_slots;
};

}  // namespace sondrel::trackslots
