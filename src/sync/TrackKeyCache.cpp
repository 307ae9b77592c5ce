/*
 * Keeps each track's computed keys beside the inputs they came from and recomputes only when those
 * inputs differ. For bulk work, stale() names the outdated positions, compute() builds a block
 * without touching the cache, and store() adopts that block and points the positions into it.
 * keys() and keysAt() serve single tracks and fill whatever is missing. Blocks and m_single own
 * the entries, while m_placed and m_byId hold bare pointers into them, so entries must keep their
 * addresses. There is no lock: apart from compute(), calls must not overlap.
 */
#include "sync/TrackKeyCache.h"

#include "sync/SyncKeys.h"

namespace sondrel {

namespace {
TrackKeyCache::Keys computeOne(const Track& t, const QString* artworkFingerprint)
{
    TrackKeyCache::Keys keys{SyncKeys::trackMatchKey(t), SyncKeys::metadataSignature(t),
                             artworkFingerprint ? *artworkFingerprint : SyncKeys::artworkFingerprint(t.artworkData)};
    keys.matchKey.squeeze();  // built by appending: kept for long, so without the room left for more
    return keys;
}

// Texts sharing one buffer are equal without reading them.
template <typename Text>
bool sameText(const Text& a, const Text& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
}  // namespace

// The tests ask whether an optional holds a value, not whether it is nonzero: a track with a genre
// and a rating of 0 gives 1 | 8 = 9.
quint8 TrackKeyCache::Inputs::presentIn(const Track& t)
{
    return quint8((t.genre ? genreField : 0) | (t.year ? yearField : 0) | (t.trackNumber ? trackNumberField : 0) |
                  (t.rating ? ratingField : 0) | (t.startTime ? startField : 0) | (t.endTime ? endField : 0) |
                  (t.artworkData ? artworkField : 0));
}

TrackKeyCache::Inputs TrackKeyCache::Inputs::of(const Track& t)
{
    Inputs in{t.title,
              t.artist,
              t.album,
              t.genre.value_or(QString()),
              t.artworkData.value_or(QByteArray()),
              t.duration,
              t.startTime.value_or(0),
              t.endTime.value_or(0),
              t.year.value_or(0),
              t.trackNumber.value_or(0),
              t.rating.value_or(0),
              presentIn(t)};
    return in;
}

// The flags are compared first: once equal, every set bit also stands for a value in `b`, so the
// dereferences below are valid. They also tell a missing year from a year of 0, both stored as 0.
// The second duration test is true for two NaNs, which never equal each other; without it such a
// track would be recomputed on each pass.
bool TrackKeyCache::Inputs::sameAs(const Track& b) const
{
    const quint8 p = present;
    return p == presentIn(b) && sameText(title, b.title) && sameText(artist, b.artist) && sameText(album, b.album) &&
           (duration == b.duration || (duration != duration && b.duration != b.duration)) &&
           (!(p & genreField) || sameText(genre, *b.genre)) && (!(p & yearField) || year == *b.year) &&
           (!(p & trackNumberField) || trackNumber == *b.trackNumber) && (!(p & ratingField) || rating == *b.rating) &&
           (!(p & startField) || startTime == *b.startTime) && (!(p & endField) || endTime == *b.endTime) &&
           (!(p & artworkField) || sameText(artworkData, *b.artworkData));
}

// Call only after sameAs returned true: `b`'s optionals are dereferenced on the strength of this
// side's flags.
bool TrackKeyCache::Inputs::sharesBuffersWith(const Track& b) const
{
    const auto same = [](const auto& x, const auto& y) { return x.constData() == y.constData(); };
    return same(title, b.title) && same(artist, b.artist) && same(album, b.album) &&
           (!(present & genreField) || same(genre, *b.genre)) &&
           (!(present & artworkField) || same(artworkData, *b.artworkData));
}

// Once stored, `entries` must not grow, since a reallocation would leave the cache's pointers
// dangling.
struct TrackKeyCache::Block {
    std::vector<Entry> entries;
};

TrackKeyCache::Entry TrackKeyCache::Entry::of(const Track& t, const QString* artworkFingerprint)
{
    return {t.id, Inputs::of(t), computeOne(t, artworkFingerprint)};
}

TrackKeyCache::Entry* TrackKeyCache::find(const QUuid& id)
{
    if (m_held == 0)
        return nullptr;
    // The first lookup pays for a walk over all entries; later ones are hash lookups until store()
    // or compact() drops the index.
    if (!m_indexed) {
        // Older entries first, so that a replaced one gives way; the placed ones are the latest of all.
        m_byId.reserve(m_held);
        for (const auto& block : m_blocks)
            for (Entry& e : block->entries)
                m_byId.insert(e.id, &e);
        for (Entry& e : m_single)
            m_byId.insert(e.id, &e);
        for (Entry* e : std::as_const(m_placed))
            if (e)
                m_byId.insert(e->id, e);
        m_indexed = true;
    }
    return m_byId.value(id, nullptr);
}

// An existing entry is overwritten in place, so positions and index see the new keys without being
// touched. It must belong to the same track, as the index is not rekeyed. A new entry goes to the
// deque, whose emplace_back leaves the addresses of the others unchanged.
TrackKeyCache::Entry* TrackKeyCache::refresh(Entry* entry, const Track& track, const QString* artworkFingerprint)
{
    if (entry) {
        *entry = Entry::of(track, artworkFingerprint);
        return entry;
    }
    entry = &m_single.emplace_back(Entry::of(track, artworkFingerprint));
    ++m_held;
    if (m_indexed)
        m_byId.insert(track.id, entry);
    return entry;
}

// The reference points into the cache: a later refresh of the same track changes the keys behind
// it, and compact() or clear() ends its life.
const TrackKeyCache::Keys& TrackKeyCache::keys(const Track& track)
{
    Entry* e = find(track.id);
    if (e && e->source.sameAs(track))
        return e->keys;
    return refresh(e, track)->keys;
}

const TrackKeyCache::Keys& TrackKeyCache::keysAt(const QList<Track>& tracks, qsizetype position,
                                                  const QString* artworkFingerprint)
{
    if (m_placed.size() != tracks.size())
        m_placed.resize(tracks.size());
    const Track& track = tracks[position];
    // This reference into m_placed lasts through find and refresh, as neither resizes the list.
    Entry*& placed = m_placed.data()[position];
    if (placed && sameUuid(placed->id, track.id)) {
        if (placed->source.sameAs(track)) {
            // Equal values in other buffers (a record applied the same text again): share the track's, so
            // the next comparison needs no reading.
            if (!placed->source.sharesBuffersWith(track))
                placed->source = Inputs::of(track);
            return placed->keys;
        }
        return refresh(placed, track, artworkFingerprint)->keys;
    }
    // The slot is empty or holds another track, as after an insertion. When A, B becomes X, A, B,
    // slot 0 still points to A, so X is looked up and computed; A and B are found by identifier
    // without hashing. Each slot is then corrected, and the next pass goes by position again.
    Entry* e = find(track.id);
    if (!e || !e->source.sameAs(track))
        e = refresh(e, track, artworkFingerprint);
    placed = e;
    return e->keys;
}

QList<qsizetype> TrackKeyCache::stale(const QList<Track>& tracks)
{
    // Replaced entries and those of tracks gone stay behind; drop them once they outnumber the tracks.
    if (m_held > 2 * tracks.size() + 1024)
        compact();
    QList<qsizetype> out;
    const bool placedHere = m_placed.size() == tracks.size();
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        const Entry* placed = placedHere ? m_placed[i] : nullptr;
        if (placed && sameUuid(placed->id, t.id) && placed->source.sameAs(t))
            continue;
        const Entry* e = find(t.id);
        if (!e || !e->source.sameAs(t))
            out.append(i);
    }
    return out;
}

// Reads only its arguments. Entry k belongs to positions[k], the order store() relies on.
std::shared_ptr<TrackKeyCache::Block> TrackKeyCache::compute(const QList<Track>& tracks,
                                                             const QList<qsizetype>& positions)
{
    auto block = std::make_shared<Block>();
    block->entries.reserve(positions.size());
    for (qsizetype i : positions)
        block->entries.push_back(Entry::of(tracks[i]));
    return block;
}

void TrackKeyCache::reserve(const QList<Track>& tracks)
{
    // The positions are kept, so that the pass after a full computation finds every track's keys by position.
    if (m_placed.size() != tracks.size())
        m_placed.resize(tracks.size());
}

// `positions` must be the list given to compute() and lie within `tracks`. If the tracks changed
// in the meantime, an outdated entry does no harm to results, as readers compare identifier and
// inputs before using it.
void TrackKeyCache::store(const QList<Track>& tracks, const QList<qsizetype>& positions,
                          std::shared_ptr<Block> computed)
{
    if (!computed)
        return;
    reserve(tracks);
    std::vector<Entry>& entries = computed->entries;
    const qsizetype count = std::min(positions.size(), qsizetype(entries.size()));
    for (qsizetype k = 0; k < count; ++k)
        m_placed[positions[k]] = &entries[size_t(k)];
    m_held += qsizetype(entries.size());
    // Moves only the shared pointer: the block stays where it is, and so do the addresses just
    // placed.
    m_blocks.push_back(std::move(computed));
    // Rebuilt when next needed rather than grown here entry by entry.
    if (m_indexed) {
        m_byId.clear();
        m_indexed = false;
    }
}

// Entries that no position points to are dropped even if current, and are computed again when
// asked for.
void TrackKeyCache::compact()
{
    // Old address to new, for positions that share an entry: slots p, null, p, q give a block of
    // two entries, with both p slots on the same one. Moving p a second time would copy an emptied
    // entry.
    QHash<const Entry*, Entry*> moved;
    auto block = std::make_shared<Block>();
    // Reserved for the most entries possible, so push_back does not reallocate and the addresses
    // taken from back() hold.
    block->entries.reserve(m_placed.size());
    for (Entry*& e : m_placed) {
        if (!e)
            continue;
        auto it = moved.constFind(e);
        if (it == moved.cend()) {
            block->entries.push_back(std::move(*e));
            it = moved.insert(e, &block->entries.back());
        }
        e = *it;
    }
    // The old owners go only now, after each entry in use has been moved out and its slot
    // redirected.
    m_blocks.clear();
    m_single.clear();
    m_held = qsizetype(block->entries.size());
    m_blocks.push_back(std::move(block));
    m_byId.clear();
    m_indexed = false;
}

// Positions and index must go together with the entries they point to.
void TrackKeyCache::clear()
{
    m_placed.clear();
    m_byId.clear();
    m_indexed = false;
    m_blocks.clear();
    m_single.clear();
    m_held = 0;
}

}  // namespace sondrel
