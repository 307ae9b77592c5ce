/*
 * Evaluates smart playlists: compiles their rules into simple tests, runs these over positions in
 * a track list, then sorts and cuts the surviving positions and copies the tracks last. A rule
 * that names another smart playlist is resolved by evaluating that list over the library first,
 * through the same path, and the outcome is cached as a set of positions. The chain of lists being
 * evaluated and a depth limit end circular references. Caches belong to one evaluator and the
 * nested ones also to the current base, so useBase() has to come before any rule is compiled.
 */
#include "library/SmartEvaluator.h"

#include "library/LibraryManager.h"

#include <QCollator>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <numeric>
#include <utility>

namespace sondrel {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// What a rule boils down to once its type, sub-mode and value are read. Several spellings share a
// test: notInAnyPlaylist and inPlaylist with sub-mode none both become inNoPlaylist.
enum class Test {
    all,
    none,
    artistNames,
    genreNames,
    durationBelow,
    durationAbove,
    playsAtLeast,
    playsBelow,
    addedSince,
    notPlayedSince,
    neverPlayed,
    yearEquals,
    yearAbove,
    yearBelow,
    ratingAtLeast,
    ratingBetween,  // rated and 1 ≤ rating ≤ N
    unrated,
    skipsAbove,
    neverSkipped,
    inNoPlaylist,
    inNamedLists,
};

// Spaces and tabs, not line breaks.
bool isTrimmable(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// A piece made of blanks alone becomes an empty string, while line breaks at its ends stay.
QString trimmedPiece(QStringView piece)
{
    qsizetype begin = 0, end = piece.size();
    while (begin < end && isTrimmable(piece[begin]))
        ++begin;
    while (end > begin && isTrimmable(piece[end - 1]))
        --end;
    return piece.mid(begin, end - begin).toString();
}

bool containsAnyName(const QString& text, const QStringList& names)
{
    for (const QString& name : names) {
        // Each text contains the empty string, so an empty name, as left by a blank piece between
        // commas, would match every track.
        if (!name.isEmpty() && text.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Fetching ahead: the tracks a pass reads lie apart in memory (a track spans several cache lines), so each pass
// asks for the part of a track it will read some tracks before reading it.
constexpr std::size_t kFetchAhead = 32;

template <typename T>
void fetch(const T* field)
{
    // Both the first and the last byte are asked for, since a field may straddle two cache lines.
    // A prefetch is a hint and does not fault on a bad address.
    __builtin_prefetch(field);
    __builtin_prefetch(reinterpret_cast<const char*>(field) + sizeof(T) - 1);
}
// Chosen for tests whose address function gives nullptr because they read nothing from the track.
void fetch(std::nullptr_t) {}

// Every line of a track (`Write`: about to be written).
template <int Write = 0>
void fetchTrack(const Track* track)
{
    const char* bytes = reinterpret_cast<const char*>(track);
    for (std::size_t offset = 0; offset < sizeof(Track); offset += 64)
        __builtin_prefetch(bytes + offset, Write);
    // A track need not begin on a 64-byte boundary, so its end may lie one line past the last step
    // of the loop.
    __builtin_prefetch(bytes + sizeof(Track) - 1, Write);
}

// The shared blocks whose counts a copy of the track raises (read from the track, so fetch the track first).
template <typename T>
void fetchShared(const T& value)
{
    // The cast only reaches the non-const accessor; nothing is changed. The block is asked for as
    // about to be written, since copying raises its count.
    __builtin_prefetch(const_cast<T&>(value).data_ptr().d_ptr(), 1);
}
template <typename T>
void fetchShared(const QList<T>& value)
{
    if (value.capacity() > 0)  // the block's header lies before its elements
        __builtin_prefetch(reinterpret_cast<const char*>(value.constData()) - sizeof(QArrayData), 1);
}
template <typename T>
void fetchShared(const std::optional<T>& value)
{
    if (value)
        fetchShared(*value);
}
// Should name the fields of a track that share their data. Leaving one out costs time but does not
// change a result.
void fetchSharedBlocks(const Track& track)
{
    fetchShared(track.title);
    fetchShared(track.artist);
    fetchShared(track.album);
    fetchShared(track.bookmarkData);
    fetchShared(track.localPath);
    fetchShared(track.artworkData);
    fetchShared(track.genre);
    fetchShared(track.playHistory);
    fetchShared(track.fingerprint);
}

// Numbers in rules use a point as decimal sign whatever locale the process runs in. The locale is
// created once and kept for the life of the program.
locale_t posixNumericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

}  // namespace

// Positions in a track list, one bit each.
class SmartEvaluator::PositionSet {
public:
    // Rounds up to whole words: 65 positions take two. Positions are not checked against the size,
    // so callers must stay below it.
    explicit PositionSet(std::size_t size = 0) : m_words((size + 63) / 64, 0) {}
    // Position 70 is bit 6 of word 1: 70 >> 6 is 1 and 70 & 63 is 6.
    bool contains(qsizetype position) const { return m_words[std::size_t(position) >> 6] >> (position & 63) & 1; }
    void insert(qsizetype position) { m_words[std::size_t(position) >> 6] |= quint64(1) << (position & 63); }
    void insertIf(qsizetype position, bool insert)
    {
        // Ors in a 0 or a 1 rather than branching, which suits a loop whose outcome is hard to
        // predict. Passing false leaves a bit already set as it is.
        m_words[std::size_t(position) >> 6] |= quint64(insert) << (position & 63);
    }
    void unite(const PositionSet& other)
    {
        // `other` must have at least as many words; the sets united here are sized by the same
        // library list.
        for (std::size_t w = 0; w < m_words.size(); ++w)
            m_words[w] |= other.m_words[w];
    }
    // The positions in ascending order.
    template <typename Each>
    void forEach(const Each& each) const
    {
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            // bits & (bits - 1) clears the lowest set bit, so the loop runs once per member:
            // 0b1010 yields 1, then 3.
            for (quint64 bits = m_words[w]; bits != 0; bits &= bits - 1)
                each(qsizetype(w * 64 + std::size_t(std::countr_zero(bits))));
        }
    }

private:
    std::vector<quint64> m_words;
};

// Track identifiers, for membership tests a pass makes once per track: open addressing in a table of a power of
// two slots, at most half full, the null identifier kept aside (it marks free slots).
class SmartEvaluator::TrackIDSet {
public:
    TrackIDSet() = default;
    template <typename Iterator>
    TrackIDSet(Iterator begin, Iterator end)
    {
        for (; begin != end; ++begin)
            insert(*begin);
    }

    void insert(const QUuid& id)
    {
        const Key key = keyOf(id);
        // A null key in the table would look like a free slot, hence the separate flag.
        if (key.isNull()) {
            m_hasNull = true;
            return;
        }
        // Checked before the search, because find() needs a table and at least one free slot to
        // stop at. With 16 slots, the insert that finds 8 keys stored doubles the table, as 2 * 9
        // > 16.
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        Key& slot = m_slots[find(key)];
        // A slot that is not free already holds this key, so a duplicate changes neither table nor
        // count.
        if (slot.isNull()) {
            slot = key;
            ++m_count;
        }
    }
    bool contains(const QUuid& id) const
    {
        const Key key = keyOf(id);
        if (key.isNull())
            return m_hasNull;
        // The count is tested first, since an empty set has no slots for find() to look at.
        return m_count > 0 && m_slots[find(key)] == key;
    }

private:
    struct Key {
        quint64 low, high;
        bool isNull() const { return (low | high) == 0; }
        bool operator==(const Key&) const = default;
    };
    // Takes the identifier's 16 bytes as two words for quick comparison and mixing. The order of
    // the bytes does not matter, as keys are compared only with keys made the same way.
    static Key keyOf(const QUuid& id)
    {
        static_assert(sizeof(QUuid) == sizeof(Key));
        Key key;
        std::memcpy(&key, &id, sizeof key);
        return key;
    }
    // The slot holding `key`, or the free slot where it belongs.
    std::size_t find(const Key& key) const
    {
        // The multiplication carries the influence of low bits upwards, and the shift then takes
        // the topmost bits as the slot. With 16 slots m_shift is 60, leaving a number from 0 to
        // 15.
        const quint64 mixed = (key.low ^ std::rotl(key.high, 32)) * 0x9E3779B97F4A7C15ull;
        const std::size_t mask = m_slots.size() - 1;
        // Goes on to the next slot on a collision and wraps at the end of the table. It ends
        // because at least half of the slots are free.
        for (std::size_t i = std::size_t(mixed >> m_shift);; i = (i + 1) & mask) {
            if (m_slots[i] == key || m_slots[i].isNull())
                return i;
        }
    }
    void grow()
    {
        std::vector<Key> old = std::exchange(m_slots, std::vector<Key>(std::max<std::size_t>(16, 2 * m_slots.size())));
        // Must be set before the keys are put back, as find() places them by it. It relies on the
        // size being a power of two: 16 at first, doubled from then on.
        m_shift = 64 - std::countr_zero(m_slots.size());
        for (const Key& key : old) {
            if (!key.isNull())
                m_slots[find(key)] = key;
        }
    }

    std::vector<Key> m_slots;
    int m_shift = 64;
    std::size_t m_count = 0;
    bool m_hasNull = false;
};

// A rule with its text already parsed, so that testing a track parses nothing. Which members count
// depends on `test`. The sets are held by shared pointers, so a compiled rule keeps the nested
// results it refers to alive.
struct SmartEvaluator::CompiledRule {
    Test test = Test::none;
    double number = 0;   // seconds or a cut-off date in seconds
    qint64 whole = 0;
    QStringList names;
    std::vector<std::shared_ptr<const TrackIDSet>> playlists;  // the named plain lists' tracks
    std::vector<std::shared_ptr<const NestedResult>> nested;     // the named smart lists' results
    bool byPosition = false;  // the tested list is the library's: look smart results up by position
    std::shared_ptr<const PositionSet> inNested;                 // by position: in any of the named smart lists
    bool invert = false;      // "isNot"
};

// A referenced smart playlist's result over the library's tracks.
struct SmartEvaluator::NestedResult {
    PositionSet atPosition;           // of library tracks
    std::size_t count = 0;            // positions set in atPosition
    std::optional<TrackIDSet> ids;    // built when tracks of another list are tested
};

SmartEvaluator::SmartEvaluator(QList<Track> libraryTracks, QList<Playlist> playlists, QList<SmartPlaylist> smartPlaylists,
                               Date now)
    : m_now(now)
{
    m_libraryTracks.value = std::move(libraryTracks);
    m_playlists.value = std::move(playlists);
    m_smartPlaylists.value = std::move(smartPlaylists);
}

// Stores the functions without calling them, so constructing an evaluator reads no list.
SmartEvaluator::SmartEvaluator(Source<Track> libraryTracks, Source<Playlist> playlists,
                               Source<SmartPlaylist> smartPlaylists, Date now)
    : m_now(now)
{
    m_libraryTracks.source = std::move(libraryTracks);
    m_playlists.source = std::move(playlists);
    m_smartPlaylists.source = std::move(smartPlaylists);
}

// Defined here, where TrackIDSet is a complete type, as deleting one requires.
SmartEvaluator::~SmartEvaluator() = default;

const QList<Track>& SmartEvaluator::libraryTracks() { return m_libraryTracks.get(); }
const QList<Playlist>& SmartEvaluator::playlists() { return m_playlists.get(); }
const QList<SmartPlaylist>& SmartEvaluator::smartPlaylists() { return m_smartPlaylists.get(); }

// ---- value readers ----

std::optional<qint64> SmartEvaluator::parseWholeNumber(const QString& text)
{
    // An optional "+" or "-", then ASCII digits only (other characters turn into '?' and fail).
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars() accepts a minus but no plus, so the plus is skipped by hand. Without the second
    // check "+-5" would then read as -5. A lone "+" leaves nothing to convert and fails below.
    if (begin != end && *begin == '+' && ++begin != end && *begin == '-')
        return std::nullopt;
    qint64 value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Refuses an empty text, a number beyond 64 bits and leftovers: "12a" stops at the "a", before
    // the end.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<double> SmartEvaluator::parseDecimalNumber(const QString& text)
{
    // strtod skips leading white space by itself, so such text is turned away here. Trailing
    // characters are caught by the end check below.
    if (text.isEmpty() || text[0].isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, posixNumericLocale());
    if (end != bytes.constData() + bytes.size() || end == bytes.constData())
        return std::nullopt;
    return value;
}

QStringList SmartEvaluator::parseNames(const QString& text)
{
    QStringList names;
    // Only pieces of zero length are skipped, before trimming: "Rock, , Pop" gives "Rock", an
    // empty name and "Pop", whereas "," gives no names.
    for (const QStringView piece : QStringView(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.append(trimmedPiece(piece));
    return names;
}

QList<QUuid> SmartEvaluator::parseListIDs(const QString& text)
{
    static const QString nilText = QStringLiteral("00000000-0000-0000-0000-000000000000");
    QList<QUuid> ids;
    for (const QString& piece : parseNames(text)) {
        const QUuid id = json::parseUuid(piece);
        // A null identifier is taken as a failed parse unless the text spells out the null
        // identifier itself, which is a legal one. Order and duplicates are kept.
        if (!id.isNull() || piece == nilText)
            ids.append(id);
    }
    return ids;
}

// ---- lookups over the lists ----

namespace {
// The first element with that id, through an index built on first use.
template <typename T>
const T* firstWithID(std::optional<QHash<QUuid, qsizetype>>& index, const QList<T>& lists, const QUuid& id)
{
    if (!index) {
        index.emplace();
        // Walks backwards so that earlier entries overwrite later ones: for ids A, B, A the index
        // ends with A at 0. The stored positions hold only while the list stays unchanged.
        for (qsizetype i = lists.size() - 1; i >= 0; --i)
            index->insert(lists[i].id, i);
    }
    const auto found = index->constFind(id);
    return found == index->constEnd() ? nullptr : &lists[*found];
}
}  // namespace

const Playlist* SmartEvaluator::firstPlaylist(const QUuid& id) { return firstWithID(m_playlistIndex, playlists(), id); }

const SmartPlaylist* SmartEvaluator::firstSmartPlaylist(const QUuid& id)
{
    return firstWithID(m_smartIndex, smartPlaylists(), id);
}

// The union of the plain playlists' tracks, built when the first rule needs it. It does not depend
// on the base, so useBase() leaves it alone.
const SmartEvaluator::TrackIDSet& SmartEvaluator::tracksInAnyPlaylist()
{
    if (!m_inAnyPlaylist) {
        m_inAnyPlaylist = std::make_unique<TrackIDSet>();
        for (const Playlist& playlist : playlists()) {
            for (const QUuid& id : playlist.trackIDs)
                m_inAnyPlaylist->insert(id);
        }
    }
    return *m_inAnyPlaylist;
}

std::shared_ptr<SmartEvaluator::NestedResult> SmartEvaluator::nestedResult(const SmartPlaylist& referenced,
                                                                           const QSet<QUuid>& chain, const Level& from)
{
    // Tells how far references can still lead below the list, which decides below whether its
    // result may be shared between depths.
    const Graph& g = graph();
    const int group = g.group.value(referenced.id, -1);
    // Within the referencing list's group the chain keeps its entry; into another group it enters anew.
    const bool sameGroup = group >= 0 && g.group.value(from.list, -1) == group;
    Level level{from.depth + 1, referenced.id, sameGroup ? from.entry : referenced.id};
    const int height = group >= 0 ? g.height[std::size_t(group)] : 0;
    // If even the longest chain below stays within the limit, the depth cannot affect the result
    // and -1 lets all such depths share one entry. Otherwise the limit may cut references off, and
    // results of different depths are kept apart.
    auto key = std::make_tuple(referenced.id, level.entry, level.depth + height <= kMaxReferenceDepth ? -1 : level.depth);
    if (const auto found = m_nested.find(key); found != m_nested.end())
        return found->second;

    const QList<Track>& tracks = libraryTracks();
    auto result = std::make_shared<NestedResult>();
    result->atPosition = PositionSet(std::size_t(tracks.size()));
    QSet<QUuid> longer = chain;
    // Rules of the referenced list must not lead back to it, so it joins the chain before its own
    // rules are compiled.
    longer.insert(referenced.id);
    // This recursion runs the list's sorting too, although only a set is kept: with a limit, the
    // order decides which tracks belong to the result.
    const Positions positions = resultPositions(referenced, tracks, longer, level);
    result->count = positions.size();
    for (const qsizetype position : positions)
        result->atPosition.insert(position);
    // Stored after the recursion, which may itself have added entries for lists further down.
    m_nested.emplace(std::move(key), result);
    return result;
}

// ---- rules ----

SmartEvaluator::CompiledRule SmartEvaluator::compile(const SmartRule& rule, const QSet<QUuid>& chain,
                                                     const QList<Track>* tested, const Level& level)
{
    // Reads type, sub-mode and value but not isNegated, which the caller applies when it runs the
    // test. Compiling a rule that names smart playlists evaluates those lists first, so this is
    // where the recursion through resultPositions() happens.
    CompiledRule c;
    const QString& mode = rule.subMode;
    // Stands in for a missing or unreadable number; the fallback differs from rule to rule.
    const auto whole = [&](qint64 fallback) { return parseWholeNumber(rule.value).value_or(fallback); };
    // Turns a count of days into a cut-off date: "7" gives now minus 604800 seconds. Unreadable
    // text counts as 30 days, and fractions are accepted.
    const auto daysAgo = [&] { return m_now.seconds - parseDecimalNumber(rule.value).value_or(30) * kSecondsPerDay; };
    // Years have no fallback: an unreadable one passes no track, and so passes each track once the
    // rule is negated.
    const auto year = [&](Test test) {
        if (const auto y = parseWholeNumber(rule.value)) {
            c.test = test;
            c.whole = *y;
        } else {
            c.test = Test::none;
        }
    };

    switch (rule.type) {
    case RuleType::artist:
    case RuleType::genre:
        if (rule.value.isEmpty()) {
            // An empty value sets no condition and lets each track pass. A value that is only
            // commas is not empty but yields no names, and passes none.
            c.test = Test::all;
        } else {
            c.names = parseNames(rule.value);
            c.test = c.names.isEmpty() ? Test::none : rule.type == RuleType::artist ? Test::artistNames : Test::genreNames;
        }
        break;
    case RuleType::durationLessThan:
    case RuleType::durationGreaterThan:
        // The rule counts minutes and tracks count seconds: "3.5" becomes 210. Unreadable text
        // counts as 0.
        c.number = parseDecimalNumber(rule.value).value_or(0) * 60.0;
        // The sub-mode can turn durationLessThan round, but durationGreaterThan means above
        // whatever its sub-mode says.
        c.test = rule.type == RuleType::durationGreaterThan || mode == SmartSubMode::gt ? Test::durationAbove
                                                                                         : Test::durationBelow;
        break;
    case RuleType::mostPlayed:
        c.whole = whole(1);
        // Plays are compared with "at least" unless the sub-mode is lt, so the fallback of 1 keeps
        // tracks played once or more.
        c.test = mode == SmartSubMode::lt ? Test::playsBelow : Test::playsAtLeast;
        break;
    case RuleType::recentlyAdded:
        c.number = daysAgo();
        c.test = Test::addedSince;
        break;
    case RuleType::notPlayedInDays:
        if (mode == SmartSubMode::never) {
            c.test = Test::neverPlayed;
        } else {
            c.number = daysAgo();
            c.test = Test::notPlayedSince;
        }
        break;
    case RuleType::neverPlayed:
        c.test = Test::neverPlayed;
        break;
    case RuleType::yearIs:
        // One rule type covers three comparisons here; yearBefore and yearAfter fix theirs and
        // ignore the sub-mode.
        year(mode == SmartSubMode::after ? Test::yearAbove : mode == SmartSubMode::before ? Test::yearBelow : Test::yearEquals);
        break;
    case RuleType::yearBefore:
        year(Test::yearBelow);
        break;
    case RuleType::yearAfter:
        year(Test::yearAbove);
        break;
    case RuleType::ratingAtLeast:
        // The sub-mode may change this rule into "unrated" or "at most". In the latter case the
        // fallback is still 1, while the separate ratingAtMost type falls back to 5.
        if (mode == SmartSubMode::unrated) {
            c.test = Test::unrated;
        } else {
            c.whole = whole(1);
            c.test = mode == SmartSubMode::atMost ? Test::ratingBetween : Test::ratingAtLeast;
        }
        break;
    case RuleType::ratingAtMost:
        c.whole = whole(5);
        c.test = Test::ratingBetween;
        break;
    case RuleType::unrated:
        c.test = Test::unrated;
        break;
    case RuleType::mostSkipped:
        if (mode == SmartSubMode::never) {
            c.test = Test::neverSkipped;
        } else {
            c.whole = whole(3);
            // Strictly more than the number: "3" keeps tracks skipped four times or more.
            c.test = Test::skipsAbove;
        }
        break;
    case RuleType::neverSkipped:
        c.test = Test::neverSkipped;
        break;
    case RuleType::notInAnyPlaylist:
        c.test = Test::inNoPlaylist;
        break;
    case RuleType::inPlaylist:
    case RuleType::notInPlaylist:
        if (mode == SmartSubMode::none) {
            c.test = Test::inNoPlaylist;
        } else if (rule.value.isEmpty()) {
            c.test = Test::none;  // not inverted by "isNot"
        } else {
            c.test = Test::inNamedLists;
            // Separate from the rule's isNegated. Both may be set, and then they cancel out.
            c.invert = mode == SmartSubMode::isNot;
            std::vector<std::shared_ptr<NestedResult>> nested;
            for (const QUuid& id : parseListIDs(rule.value)) {
                // An identifier is looked up among plain and smart playlists alike; if both have
                // it, both count.
                if (const Playlist* playlist = firstPlaylist(id))
                    c.playlists.push_back(std::make_shared<TrackIDSet>(playlist->trackIDs.begin(), playlist->trackIDs.end()));
                // A smart playlist never contains itself, directly or through a chain of references; a reference
                // past the depth limit matches nothing.
                const SmartPlaylist* smart = firstSmartPlaylist(id);
                if (smart && !chain.contains(id) && level.depth < kMaxReferenceDepth)
                    nested.push_back(nestedResult(*smart, chain, level));
            }
            if (!nested.empty()) {
                const QList<Track>& library = libraryTracks();
                // The same array with the same length is the very library list the nested results
                // were computed over, so position i means the same track in both. matches() passes
                // no list and thus goes by identifier.
                c.byPosition = tested && tested->constData() == library.constData() && tested->size() == library.size();
                for (const auto& result : nested) {
                    // The identifiers are built at most once per result and stay with it in the
                    // cache, where later rules find them.
                    if (!c.byPosition && !result->ids) {
                        result->ids.emplace();
                        result->atPosition.forEach([&](qsizetype i) { result->ids->insert(library[i].id); });
                    }
                    c.nested.push_back(result);
                }
                if (c.byPosition && nested.size() == 1) {
                    // Shares ownership of the whole nested result while pointing at the set inside
                    // it, which avoids copying the set.
                    c.inNested = std::shared_ptr<const PositionSet>(nested.front(), &nested.front()->atPosition);
                } else if (c.byPosition) {
                    // Merged once here, so that testing a track costs one bit lookup however many
                    // lists the rule names. A new set is used because the nested results are
                    // shared through the cache.
                    auto any = std::make_shared<PositionSet>(std::size_t(library.size()));
                    for (const auto& result : nested)
                        any->unite(result->atPosition);
                    c.inNested = std::move(any);
                }
            }
        }
        break;
    }
    return c;
}

// Picks the test once and calls `run` with two functions: one giving the address of the field the
// test reads, for fetching ahead, the other the test itself. The choice is thus made per pass
// rather than per track, and the loop in narrow() is compiled separately for each test. A new case
// must give `run` the same return type as the others.
template <typename Run>
decltype(auto) SmartEvaluator::withTest(const CompiledRule& c, Run&& run)
{
    const auto none = [](const Track&) { return nullptr; };
    const auto field = [](auto member) { return [member](const Track& t) { return &(t.*member); }; };
    // Adapts a test that needs only the track to the common form that also receives a position.
    const auto on = [&](auto address, auto passes) -> decltype(auto) {
        return run(address, [passes](const Track& t, qsizetype) { return passes(t); });
    };
    const qint64 whole = c.whole;
    const double number = c.number;
    switch (c.test) {
    case Test::all:
        return on(none, [](const Track&) { return true; });
    case Test::none:
        return on(none, [](const Track&) { return false; });
    case Test::artistNames:
        return on(field(&Track::artist), [&c](const Track& t) { return containsAnyName(t.artist, c.names); });
    case Test::genreNames:
        // A track without a genre fails, even though an empty rule value would have let it pass as
        // Test::all.
        return on(field(&Track::genre), [&c](const Track& t) { return t.genre && containsAnyName(*t.genre, c.names); });
    case Test::durationBelow:
        return on(field(&Track::duration), [number](const Track& t) { return t.duration < number; });
    case Test::durationAbove:
        return on(field(&Track::duration), [number](const Track& t) { return t.duration > number; });
    case Test::playsAtLeast:
        return on(field(&Track::playCount), [whole](const Track& t) { return t.playCount >= whole; });
    case Test::playsBelow:
        return on(field(&Track::playCount), [whole](const Track& t) { return t.playCount < whole; });
    case Test::addedSince:
        return on(field(&Track::dateAdded), [number](const Track& t) { return t.dateAdded.seconds >= number; });
    case Test::notPlayedSince:
        // A track that was never played has no date and passes, as it has not been played since
        // the cut-off either.
        return on(field(&Track::lastPlayed),
                  [number](const Track& t) { return !t.lastPlayed || t.lastPlayed->seconds < number; });
    case Test::neverPlayed:
        return on(field(&Track::playCount), [](const Track& t) { return t.playCount == 0; });
    case Test::yearEquals:
        // Tracks without a year fail all three year tests, so only negating the rule brings them
        // in.
        return on(field(&Track::year), [whole](const Track& t) { return t.year && *t.year == whole; });
    case Test::yearAbove:
        return on(field(&Track::year), [whole](const Track& t) { return t.year && *t.year > whole; });
    case Test::yearBelow:
        return on(field(&Track::year), [whole](const Track& t) { return t.year && *t.year < whole; });
    case Test::ratingAtLeast:
        // A missing rating counts as 0, the same as a stored 0.
        return on(field(&Track::rating), [whole](const Track& t) { return t.rating.value_or(0) >= whole; });
    case Test::ratingBetween:
        return on(field(&Track::rating), [whole](const Track& t) {
            const qint64 rating = t.rating.value_or(0);
            // The lower bound keeps unrated tracks out: "at most 3" passes 1, 2 and 3 but not 0.
            return rating >= 1 && rating <= whole;
        });
    case Test::unrated:
        return on(field(&Track::rating), [](const Track& t) { return t.rating.value_or(0) == 0; });
    case Test::skipsAbove:
        return on(field(&Track::skipCount), [whole](const Track& t) { return t.skipCount > whole; });
    case Test::neverSkipped:
        return on(field(&Track::skipCount), [](const Track& t) { return t.skipCount == 0; });
    case Test::inNoPlaylist:
        // The set is fetched in the capture, once before the loop, and not for each track.
        return on(field(&Track::id), [&listed = tracksInAnyPlaylist()](const Track& t) { return !listed.contains(t.id); });
    case Test::inNamedLists:
        break;
    }
    // Smart lists first: by position they are looked up without reading the track.
    const auto inSmart = [&c](const Track& t, qsizetype position) {
        // Valid only when `position` belongs to the library list, which compile() established when
        // it set byPosition.
        if (c.byPosition)
            return c.inNested->contains(position);
        return std::any_of(c.nested.begin(), c.nested.end(), [&](const auto& result) { return result->ids->contains(t.id); });
    };
    // With no plain playlists involved the answer lies in the bit set alone, so no track memory is
    // read or fetched.
    if (c.byPosition && c.playlists.empty())
        return run(none, [&c, inSmart](const Track& t, qsizetype position) { return inSmart(t, position) != c.invert; });
    // Plain playlists hold identifiers, so here the track's id is needed even when smart lists are
    // looked up by position.
    return run(field(&Track::id), [&c, inSmart](const Track& t, qsizetype position) {
        const bool found = inSmart(t, position)
            || std::any_of(c.playlists.begin(), c.playlists.end(), [&](const auto& ids) { return ids->contains(t.id); });
        return found != c.invert;
    });
}

// Tests a single track. The position matters only to rules compiled with byPosition, so matches()
// can pass -1.
bool SmartEvaluator::test(const CompiledRule& c, const Track& track, qsizetype position)
{
    return withTest(c, [&](const auto&, const auto& passes) { return passes(track, position); });
}

// Runs one rule over the positions in question and compacts them in place, in order. A negated
// rule passes false as `want`. Without `matched` the passing positions stay; with it they are
// marked there and the others stay. If only 5 of {2, 5, 7} passes, the first way leaves {5}, the
// second marks 5 and leaves {2, 7}.
void SmartEvaluator::narrow(const CompiledRule& c, bool want, const QList<Track>& tracks, Positions& positions,
                            PositionSet* matched)
{
    withTest(c, [&](const auto& address, const auto& passes) {
        const Track* data = tracks.constData();
        const std::size_t count = positions.size();
        std::size_t kept = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (k + kFetchAhead < count)
                fetch(address(data[positions[k + kFetchAhead]]));
            const qsizetype i = positions[k];
            const bool pass = passes(data[i], i) == want;
            // Written whether or not it is kept; the next write overwrites it unless `kept` moved
            // on. As `kept` never exceeds k, no unread position is lost, and the loop needs no
            // branch on the outcome.
            positions[kept] = i;
            if (matched) {
                matched->insertIf(i, pass);
                kept += !pass;
            } else {
                kept += pass;
            }
        }
        positions.resize(kept);
    });
}

bool SmartEvaluator::matches(const SmartRule& rule, const Track& track, const QSet<QUuid>& visited)
{
    // The visited lists become the base, so rules cannot follow a reference into them.
    useBase(visited);
    return test(compile(rule, visited, nullptr, Level{}), track, -1);
}

// ---- evaluation ----

QList<Track> SmartEvaluator::evaluate(const SmartPlaylist& smartPlaylist, const QList<Track>& tracks,
                                      const QSet<QUuid>& visited)
{
    QSet<QUuid> base = visited;
    // The list itself belongs to the base, so no chain of references can lead back to it.
    base.insert(smartPlaylist.id);
    useBase(base);
    QList<Track> result;
    // Depth 0, with the list as its own point of entry; each reference followed from here adds one
    // to the depth.
    const Positions positions = resultPositions(smartPlaylist, tracks, base, Level{0, smartPlaylist.id, smartPlaylist.id});
    // Required, not just faster: the addresses fetched below assume that append() does not move
    // the storage.
    result.reserve(qsizetype(positions.size()));
    // A copy reads the whole track, writes storage not touched for a while and raises the counts of the track's
    // shared blocks: fetch the track and claim the storage first, then, a few copies later, fetch the blocks.
    constexpr std::size_t kTrackAhead = 8, kBlocksAhead = 4;
    const std::size_t count = positions.size();
    const Track* storage = result.constData();  // reserved for every copy
    // The main loop fetches eight tracks ahead, so the first eight have to be requested before it
    // starts.
    for (std::size_t k = 0; k < std::min(count, kTrackAhead); ++k) {
        fetchTrack(&tracks[positions[k]]);
        fetchTrack<1>(storage + k);
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kTrackAhead < count) {
            fetchTrack(&tracks[positions[k + kTrackAhead]]);
            fetchTrack<1>(storage + k + kTrackAhead);
        }
        // The addresses of the shared blocks are read from the track itself, which was requested
        // four steps earlier and has had time to arrive.
        if (k + kBlocksAhead < count)
            fetchSharedBlocks(tracks[positions[k + kBlocksAhead]]);
        result.append(tracks[positions[k]]);
    }
    return result;
}

// Returns positions rather than tracks, so evaluate() can copy only what survives and
// nestedResult() need not copy at all. `level` tells the rules how deep in the references this
// list lies.
SmartEvaluator::Positions SmartEvaluator::resultPositions(const SmartPlaylist& smartPlaylist, const QList<Track>& tracks,
                                                          const QSet<QUuid>& chain, const Level& level)
{
    Positions kept;
    if (smartPlaylist.rules.isEmpty()) {
        kept.resize(std::size_t(tracks.size()));
        // A list without rules holds each track, still subject to its sorting and limit.
        std::iota(kept.begin(), kept.end(), 0);
    } else {
        std::vector<CompiledRule> rules;
        rules.reserve(std::size_t(smartPlaylist.rules.size()));
        for (const SmartRule& rule : smartPlaylist.rules)
            rules.push_back(compile(rule, chain, &tracks, level));
        // When every rule must hold and one asks for membership of a single smart list, only that list's
        // tracks can pass: test those instead of the whole list.
        const NestedResult* candidates = nullptr;
        // Only a shortcut: each rule still runs over the candidates. A negated or inverted rule is
        // no use here, as its tracks lie outside the list, nor is one naming plain playlists or
        // several smart lists. Among the rules that qualify, the smallest result wins: lists of
        // 500 and 40 tracks leave 40 to test. `candidates` points into a result that `rules` keeps
        // alive.
        if (smartPlaylist.matchAll) {
            for (qsizetype r = 0; r < smartPlaylist.rules.size(); ++r) {
                const CompiledRule& c = rules[std::size_t(r)];
                if (c.test == Test::inNamedLists && c.byPosition && !c.invert && !smartPlaylist.rules[r].isNegated
                    && c.playlists.empty() && c.nested.size() == 1
                    && (!candidates || c.nested.front()->count < candidates->count))
                    candidates = c.nested.front().get();
            }
        }
        if (candidates) {
            kept.reserve(candidates->count);
            candidates->atPosition.forEach([&](qsizetype i) { kept.push_back(i); });
        } else {
            kept.resize(std::size_t(tracks.size()));
            std::iota(kept.begin(), kept.end(), 0);
        }
        // One rule at a time over the positions still in question: all rules keep what passes, any rule
        // marks what passes and keeps the rest for the next rule.
        PositionSet matched(smartPlaylist.matchAll ? 0 : std::size_t(tracks.size()));
        // Stops early once nothing is left: either no track can pass any more, or each has already
        // matched some rule.
        for (qsizetype r = 0; r < smartPlaylist.rules.size() && !kept.empty(); ++r)
            narrow(rules[std::size_t(r)], !smartPlaylist.rules[r].isNegated, tracks, kept,
                   smartPlaylist.matchAll ? nullptr : &matched);
        if (!smartPlaylist.matchAll) {
            // What is left in `kept` matched no rule. The matches are read from the set instead,
            // which puts them back in list order whichever rule found them.
            kept.clear();
            matched.forEach([&](qsizetype i) { kept.push_back(i); });
        }
    }

    // Sorting precedes the limit, so a limit of 25 keeps the first 25 in the chosen order and not
    // the first 25 of the library.
    sortPositions(tracks, kept, smartPlaylist.sortOrder);
    // A negative limit counts as none.
    if (smartPlaylist.limit && std::max<qint64>(*smartPlaylist.limit, 0) < qint64(kept.size()))
        kept.resize(std::size_t(std::max<qint64>(*smartPlaylist.limit, 0)));
    return kept;
}

// Sorts positions and then copies each track once, in place of moving whole tracks about during
// the sort.
QList<Track> SmartEvaluator::sortTracks(const QList<Track>& tracks, SmartSortOrder order)
{
    Positions positions(std::size_t(tracks.size()));
    std::iota(positions.begin(), positions.end(), 0);
    sortPositions(tracks, positions, order);
    QList<Track> sorted;
    sorted.reserve(tracks.size());
    for (const qsizetype position : positions)
        sorted.append(tracks[position]);
    return sorted;
}

void SmartEvaluator::sortPositions(const QList<Track>& tracks, Positions& positions, SmartSortOrder order)
{
    // The smart order is the order the positions already have.
    if (order == SmartSortOrder::smart || positions.size() < 2)
        return;

    if (order == SmartSortOrder::rating) {
        // Highest rating first, unrated tracks last. The stable sort leaves equal ratings in their
        // earlier order.
        std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
            return tracks[a].rating.value_or(0) > tracks[b].rating.value_or(0);
        });
        return;
    }

    QCollator collator;  // the user's locale; case and accents count
    // Sort keys by rank in `positions`, computed once per track.
    const auto keysOf = [&](auto field) {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(positions.size());
        for (const qsizetype position : positions)
            keys.push_back(collator.sortKey(field(tracks[position])));
        return keys;
    };
    // The reference return type matters: without it the lambda would return a copy of the string.
    // Orders other than title and artist compare albums.
    const auto primary = keysOf([&](const Track& t) -> const QString& {
        return order == SmartSortOrder::title ? t.title : order == SmartSortOrder::artist ? t.artist : t.album;
    });
    std::vector<QCollatorSortKey> titles;
    // Titles break ties in artist order only, so the other orders do not pay for these keys.
    if (order == SmartSortOrder::artist)
        titles = keysOf([](const Track& t) -> const QString& { return t.title; });

    // Keys are stored by rank in `positions`, so ranks are sorted and not positions; otherwise a
    // position would lose the link to its key.
    std::vector<std::size_t> ranks(positions.size());
    std::iota(ranks.begin(), ranks.end(), 0);
    std::stable_sort(ranks.begin(), ranks.end(), [&](std::size_t a, std::size_t b) {
        const int first = primary[a].compare(primary[b]);
        if (first != 0)
            return first < 0;
        if (order == SmartSortOrder::artist)
            return titles[a].compare(titles[b]) < 0;
        // Within an album, tracks go by number; a track without one counts as 999 and follows
        // those with lower numbers.
        if (order == SmartSortOrder::album)
            return tracks[positions[a]].trackNumber.value_or(999) < tracks[positions[b]].trackNumber.value_or(999);
        // Equal titles count as ties, and the stable sort keeps their earlier order.
        return false;
    });
    Positions sorted;
    sorted.reserve(positions.size());
    // Translates ranks back: positions {4, 9, 2} with ranks sorted to {2, 0, 1} become {2, 4, 9}.
    for (const std::size_t rank : ranks)
        sorted.push_back(positions[rank]);
    positions = std::move(sorted);
}

// ---- the records' entry points: empty lists stand for the shared store's ----

namespace {
// The functions capture the lists by value, so the evaluator does not depend on the caller's
// arguments staying alive. The store is consulted only when one of the functions is called.
SmartEvaluator evaluatorOverTheStore(const QList<Playlist>& playlists, const QList<SmartPlaylist>& smartPlaylists)
{
    return SmartEvaluator(
        [] { return LibraryManager::shared().tracks(); },
        [playlists] { return playlists.isEmpty() ? LibraryManager::shared().playlists() : playlists; },
        [smartPlaylists] { return smartPlaylists.isEmpty() ? LibraryManager::shared().smartPlaylists() : smartPlaylists; },
        Clock::now());
}
}  // namespace

QList<Track> SmartPlaylist::evaluate(const QList<Track>& tracks, const QList<Playlist>& playlists,
                                     const QList<SmartPlaylist>& smartPlaylists, const QSet<QUuid>& visited) const
{
    // A new evaluator serves each call, so its indexes and nested results are not shared between
    // calls. To evaluate several lists over the same data, one SmartEvaluator kept for all of them
    // saves that work.
    return evaluatorOverTheStore(playlists, smartPlaylists).evaluate(*this, tracks, visited);
}

bool SmartRule::matches(const Track& track, const QList<Playlist>& playlists, const QList<SmartPlaylist>& smartPlaylists,
                        const QSet<QUuid>& visited) const
{
    // Indexes and referenced lists are worked out anew for each track tested this way, which adds
    // up in a loop over many tracks.
    return evaluatorOverTheStore(playlists, smartPlaylists).matches(*this, track, visited);
}

// Applies the list's order alone; its rules and limit play no part.
QList<Track> SmartPlaylist::sortTracks(const QList<Track>& tracks) const { return SmartEvaluator::sortTracks(tracks, sortOrder); }

}  // namespace sondrel
