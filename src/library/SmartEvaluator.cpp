#include "library/SmartEvaluator.h"

#include "library/LibraryManager.h"

#include <QCollator>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <numeric>

namespace sondrel {

namespace {

constexpr double kSecondsPerDay = 86400.0;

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
        if (!name.isEmpty() && text.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Fetches a track's own bytes ahead of copying it: the tracks of a result lie scattered over the library.
void prefetchTrack(const Track& track)
{
    const char* bytes = reinterpret_cast<const char*>(&track);
    for (std::size_t offset = 0; offset < sizeof(Track); offset += 64)
        __builtin_prefetch(bytes + offset);
}

locale_t posixNumericLocale()
{
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return locale;
}

}  // namespace

// The identifier and numbers the rules read from a track, packed: passes over the library after the first read
// these instead of the large track values.
struct SmartEvaluator::Facts {
    QUuid id;
    double duration = 0;
    double added = 0;
    double lastPlayed = 0;
    qint64 plays = 0;
    qint64 skips = 0;
    qint64 year = 0;
    qint64 rating = 0;  // 0 when absent
    bool hasYear = false;
    bool hasLastPlayed = false;

    static Facts of(const Track& track)
    {
        Facts f;
        f.id = track.id;
        f.duration = track.duration;
        f.added = track.dateAdded.seconds;
        f.hasLastPlayed = track.lastPlayed.has_value();
        f.lastPlayed = f.hasLastPlayed ? track.lastPlayed->seconds : 0;
        f.plays = track.playCount;
        f.skips = track.skipCount;
        f.hasYear = track.year.has_value();
        f.year = track.year.value_or(0);
        f.rating = track.rating.value_or(0);
        return f;
    }
};

struct SmartEvaluator::CompiledRule {
    Test test = Test::none;
    double number = 0;   // seconds or a cut-off date in seconds
    qint64 whole = 0;
    QStringList names;
    std::vector<std::shared_ptr<const TrackIDSet>> playlists;  // the named plain lists' tracks
    std::vector<std::shared_ptr<const NestedResult>> nested;     // the named smart lists' results
    bool byPosition = false;  // the tested list is the library's: look smart results up by position
    bool invert = false;      // "isNot"
};

// A referenced smart playlist's result over the library's tracks.
struct SmartEvaluator::NestedResult {
    std::vector<bool> atPosition;     // per library track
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

SmartEvaluator::SmartEvaluator(Source<Track> libraryTracks, Source<Playlist> playlists,
                               Source<SmartPlaylist> smartPlaylists, Date now)
    : m_now(now)
{
    m_libraryTracks.source = std::move(libraryTracks);
    m_playlists.source = std::move(playlists);
    m_smartPlaylists.source = std::move(smartPlaylists);
}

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
    if (begin != end && *begin == '+' && ++begin != end && *begin == '-')
        return std::nullopt;
    qint64 value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<double> SmartEvaluator::parseDecimalNumber(const QString& text)
{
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

const SmartEvaluator::TrackIDSet& SmartEvaluator::tracksInAnyPlaylist()
{
    if (!m_inAnyPlaylist) {
        m_inAnyPlaylist.emplace();
        for (const Playlist& playlist : playlists()) {
            for (const QUuid& id : playlist.trackIDs)
                m_inAnyPlaylist->insert(id);
        }
    }
    return *m_inAnyPlaylist;
}

// The reference graph of the smart playlists outside the base: the group (strongly connected component) of each
// list, and per group a bound on the number of reference steps a chain can still take below any of its lists.
struct SmartEvaluator::Graph {
    QHash<QUuid, int> group;
    std::vector<int> height;  // per group
};

namespace {
bool namesLists(const SmartRule& rule)
{
    return (rule.type == RuleType::inPlaylist || rule.type == RuleType::notInPlaylist) && rule.subMode != SmartSubMode::none
        && !rule.value.isEmpty();
}
}  // namespace

void SmartEvaluator::useBase(const QSet<QUuid>& base)
{
    if (m_base == base)
        return;
    m_base = base;
    m_graph.reset();
    m_nested.clear();
}

const SmartEvaluator::Graph& SmartEvaluator::graph()
{
    if (m_graph)
        return *m_graph;
    m_graph = std::make_unique<Graph>();
    // Nodes: the first smart playlist with each id, outside the base; edges: the lists their rules name.
    std::vector<const SmartPlaylist*> nodes;
    QHash<QUuid, int> nodeOf;
    for (const SmartPlaylist& list : smartPlaylists()) {
        if (!m_base->contains(list.id) && !nodeOf.contains(list.id)) {
            nodeOf.insert(list.id, int(nodes.size()));
            nodes.push_back(&list);
        }
    }
    const int count = int(nodes.size());
    std::vector<std::vector<int>> edges(std::size_t(count), std::vector<int>{});
    for (int v = 0; v < count; ++v) {
        for (const SmartRule& rule : nodes[std::size_t(v)]->rules) {
            if (!namesLists(rule))
                continue;
            for (const QUuid& id : parseListIDs(rule.value)) {
                if (const auto w = nodeOf.constFind(id); w != nodeOf.constEnd())
                    edges[std::size_t(v)].push_back(*w);
            }
        }
    }

    // Tarjan's algorithm without recursion. Groups complete after every group they reach, so the heights of
    // the groups below are known when a group completes.
    std::vector<int> index(std::size_t(count), -1), low(std::size_t(count), 0), group(std::size_t(count), -1);
    std::vector<bool> onStack(std::size_t(count), false);
    std::vector<int> stack;
    struct Frame {
        int node;
        std::size_t next;
    };
    std::vector<Frame> calls;
    int counter = 0;
    const auto enter = [&](int v) {
        index[std::size_t(v)] = low[std::size_t(v)] = counter++;
        stack.push_back(v);
        onStack[std::size_t(v)] = true;
        calls.push_back({v, 0});
    };
    for (int root = 0; root < count; ++root) {
        if (index[std::size_t(root)] >= 0)
            continue;
        enter(root);
        while (!calls.empty()) {
            const int v = calls.back().node;
            const auto& out = edges[std::size_t(v)];
            if (calls.back().next < out.size()) {
                const int w = out[calls.back().next++];
                if (index[std::size_t(w)] < 0)
                    enter(w);
                else if (onStack[std::size_t(w)])
                    low[std::size_t(v)] = std::min(low[std::size_t(v)], index[std::size_t(w)]);
                continue;
            }
            calls.pop_back();
            if (!calls.empty())
                low[std::size_t(calls.back().node)] = std::min(low[std::size_t(calls.back().node)], low[std::size_t(v)]);
            if (low[std::size_t(v)] != index[std::size_t(v)])
                continue;
            const int g = int(m_graph->height.size());
            std::vector<int> members;
            int w = -1;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[std::size_t(w)] = false;
                group[std::size_t(w)] = g;
                members.push_back(w);
            } while (w != v);
            int below = -1;
            for (const int member : members) {
                for (const int next : edges[std::size_t(member)]) {
                    if (group[std::size_t(next)] != g)
                        below = std::max(below, m_graph->height[std::size_t(group[std::size_t(next)])]);
                }
            }
            m_graph->height.push_back(int(members.size()) - 1 + (below >= 0 ? below + 1 : 0));
        }
    }
    for (int v = 0; v < count; ++v)
        m_graph->group.insert(nodes[std::size_t(v)]->id, group[std::size_t(v)]);
    return *m_graph;
}

std::shared_ptr<SmartEvaluator::NestedResult> SmartEvaluator::nestedResult(const SmartPlaylist& referenced,
                                                                           const QSet<QUuid>& chain, const Level& from)
{
    const Graph& g = graph();
    const int group = g.group.value(referenced.id, -1);
    // Within the referencing list's group the chain keeps its entry; into another group it enters anew.
    const bool sameGroup = group >= 0 && g.group.value(from.list, -1) == group;
    Level level{from.depth + 1, referenced.id, sameGroup ? from.entry : referenced.id};
    const int height = group >= 0 ? g.height[std::size_t(group)] : 0;
    auto key = std::make_tuple(referenced.id, level.entry, level.depth + height <= kMaxReferenceDepth ? -1 : level.depth);
    if (const auto found = m_nested.find(key); found != m_nested.end())
        return found->second;

    const QList<Track>& tracks = libraryTracks();
    auto result = std::make_shared<NestedResult>();
    result->atPosition.assign(std::size_t(tracks.size()), false);
    QSet<QUuid> longer = chain;
    longer.insert(referenced.id);
    const Positions positions = resultPositions(referenced, tracks, longer, level);
    result->count = positions.size();
    for (const qsizetype position : positions)
        result->atPosition[std::size_t(position)] = true;
    m_nested.emplace(std::move(key), result);
    return result;
}

const SmartEvaluator::Facts* SmartEvaluator::packedFacts(const QList<Track>& tested, bool nested)
{
    const QList<Track>& library = libraryTracks();
    if (tested.constData() != library.constData() || tested.size() != library.size())
        return nullptr;
    // Packing pays for itself only when the library is read more than once: by a referenced list (the list
    // referencing it reads the library again, or another referenced list does) or on a second pass.
    if (m_facts.empty()) {
        if (!nested && !m_libraryPasses++)
            return nullptr;
        m_facts.reserve(std::size_t(library.size()));
        for (const Track& track : library)
            m_facts.push_back(Facts::of(track));
    }
    return m_facts.data();
}

// ---- rules ----

SmartEvaluator::CompiledRule SmartEvaluator::compile(const SmartRule& rule, const QSet<QUuid>& chain,
                                                     const QList<Track>* tested, const Level& level)
{
    CompiledRule c;
    const QString& mode = rule.subMode;
    const auto whole = [&](qint64 fallback) { return parseWholeNumber(rule.value).value_or(fallback); };
    const auto daysAgo = [&] { return m_now.seconds - parseDecimalNumber(rule.value).value_or(30) * kSecondsPerDay; };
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
            c.test = Test::all;
        } else {
            c.names = parseNames(rule.value);
            c.test = c.names.isEmpty() ? Test::none : rule.type == RuleType::artist ? Test::artistNames : Test::genreNames;
        }
        break;
    case RuleType::durationLessThan:
    case RuleType::durationGreaterThan:
        c.number = parseDecimalNumber(rule.value).value_or(0) * 60.0;
        c.test = rule.type == RuleType::durationGreaterThan || mode == SmartSubMode::gt ? Test::durationAbove
                                                                                         : Test::durationBelow;
        break;
    case RuleType::mostPlayed:
        c.whole = whole(1);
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
        year(mode == SmartSubMode::after ? Test::yearAbove : mode == SmartSubMode::before ? Test::yearBelow : Test::yearEquals);
        break;
    case RuleType::yearBefore:
        year(Test::yearBelow);
        break;
    case RuleType::yearAfter:
        year(Test::yearAbove);
        break;
    case RuleType::ratingAtLeast:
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
            c.invert = mode == SmartSubMode::isNot;
            std::vector<std::shared_ptr<NestedResult>> nested;
            for (const QUuid& id : parseListIDs(rule.value)) {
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
                c.byPosition = tested && tested->constData() == library.constData() && tested->size() == library.size();
                for (const auto& result : nested) {
                    if (!c.byPosition && !result->ids) {
                        result->ids.emplace();
                        for (std::size_t i = 0; i < result->atPosition.size(); ++i) {
                            if (result->atPosition[i])
                                result->ids->insert(library[qsizetype(i)].id);
                        }
                    }
                    c.nested.push_back(result);
                }
            }
        }
        break;
    }
    return c;
}

bool SmartEvaluator::testFacts(const CompiledRule& c, const Facts& f)
{
    switch (c.test) {
    case Test::durationBelow:
        return f.duration < c.number;
    case Test::durationAbove:
        return f.duration > c.number;
    case Test::playsAtLeast:
        return f.plays >= c.whole;
    case Test::playsBelow:
        return f.plays < c.whole;
    case Test::addedSince:
        return f.added >= c.number;
    case Test::notPlayedSince:
        return !f.hasLastPlayed || f.lastPlayed < c.number;
    case Test::neverPlayed:
        return f.plays == 0;
    case Test::yearEquals:
        return f.hasYear && f.year == c.whole;
    case Test::yearAbove:
        return f.hasYear && f.year > c.whole;
    case Test::yearBelow:
        return f.hasYear && f.year < c.whole;
    case Test::ratingAtLeast:
        return f.rating >= c.whole;
    case Test::ratingBetween:
        return f.rating >= 1 && f.rating <= c.whole;
    case Test::unrated:
        return f.rating == 0;
    case Test::skipsAbove:
        return f.skips > c.whole;
    case Test::neverSkipped:
        return f.skips == 0;
    default:
        return false;
    }
}

bool SmartEvaluator::test(const CompiledRule& c, const Track& track, qsizetype position, const Facts* facts)
{
    switch (c.test) {
    case Test::all:
        return true;
    case Test::none:
        return false;
    case Test::artistNames:
        return containsAnyName(track.artist, c.names);
    case Test::genreNames:
        return track.genre && containsAnyName(*track.genre, c.names);
    case Test::inNoPlaylist:
        return !tracksInAnyPlaylist().contains(facts ? facts->id : track.id);
    case Test::inNamedLists: {
        const QUuid& id = facts ? facts->id : track.id;
        // Smart lists first: by position they are looked up without reading the track.
        const bool found =
            std::any_of(c.nested.begin(), c.nested.end(), [&](const auto& result) {
                return c.byPosition ? bool(result->atPosition[std::size_t(position)]) : result->ids->contains(id);
            })
            || std::any_of(c.playlists.begin(), c.playlists.end(), [&](const auto& ids) { return ids->contains(id); });
        return found != c.invert;
    }
    default:
        return facts ? testFacts(c, *facts) : testFacts(c, Facts::of(track));
    }
}

bool SmartEvaluator::matches(const SmartRule& rule, const Track& track, const QSet<QUuid>& visited)
{
    useBase(visited);
    return test(compile(rule, visited, nullptr, Level{}), track, -1, nullptr);
}

// ---- evaluation ----

QList<Track> SmartEvaluator::evaluate(const SmartPlaylist& smartPlaylist, const QList<Track>& tracks,
                                      const QSet<QUuid>& visited)
{
    QSet<QUuid> base = visited;
    base.insert(smartPlaylist.id);
    useBase(base);
    QList<Track> result;
    const Positions positions = resultPositions(smartPlaylist, tracks, base, Level{0, smartPlaylist.id, smartPlaylist.id});
    result.reserve(qsizetype(positions.size()));
    constexpr std::size_t kAhead = 4;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (k + kAhead < positions.size())
            prefetchTrack(tracks[positions[k + kAhead]]);
        result.append(tracks[positions[k]]);
    }
    return result;
}

SmartEvaluator::Positions SmartEvaluator::resultPositions(const SmartPlaylist& smartPlaylist, const QList<Track>& tracks,
                                                          const QSet<QUuid>& chain, const Level& level)
{
    Positions kept;
    if (smartPlaylist.rules.isEmpty()) {
        kept.resize(std::size_t(tracks.size()));
        std::iota(kept.begin(), kept.end(), 0);
    } else {
        struct Compiled {
            CompiledRule rule;
            bool negated;
        };
        std::vector<Compiled> rules;
        rules.reserve(std::size_t(smartPlaylist.rules.size()));
        for (const SmartRule& rule : smartPlaylist.rules)
            rules.push_back({compile(rule, chain, &tracks, level), rule.isNegated});
        // When every rule must hold and one asks for membership of a single smart list, only that list's
        // tracks can pass: test those instead of the whole list.
        const NestedResult* candidates = nullptr;
        if (smartPlaylist.matchAll) {
            for (const Compiled& c : rules) {
                const CompiledRule& r = c.rule;
                if (r.test == Test::inNamedLists && r.byPosition && !r.invert && !c.negated && r.playlists.empty()
                    && r.nested.size() == 1 && (!candidates || r.nested.front()->count < candidates->count))
                    candidates = r.nested.front().get();
            }
        }
        const Facts* facts = packedFacts(tracks, level.depth > 0);
        const auto consider = [&](qsizetype i) {
            const Facts* known = facts ? facts + i : nullptr;
            const auto passes = [&](const Compiled& c) { return test(c.rule, tracks[i], i, known) != c.negated; };
            const bool keep = smartPlaylist.matchAll ? std::all_of(rules.begin(), rules.end(), passes)
                                                     : std::any_of(rules.begin(), rules.end(), passes);
            if (keep)
                kept.push_back(i);
        };
        if (candidates) {
            for (qsizetype i = 0; i < tracks.size(); ++i)
                if (candidates->atPosition[std::size_t(i)])
                    consider(i);
        } else {
            for (qsizetype i = 0; i < tracks.size(); ++i)
                consider(i);
        }
    }

    sortPositions(tracks, kept, smartPlaylist.sortOrder);
    // A negative limit counts as none.
    if (smartPlaylist.limit && std::max<qint64>(*smartPlaylist.limit, 0) < qint64(kept.size()))
        kept.resize(std::size_t(std::max<qint64>(*smartPlaylist.limit, 0)));
    return kept;
}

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
    if (order == SmartSortOrder::smart || positions.size() < 2)
        return;

    if (order == SmartSortOrder::rating) {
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
    const auto primary = keysOf([&](const Track& t) -> const QString& {
        return order == SmartSortOrder::title ? t.title : order == SmartSortOrder::artist ? t.artist : t.album;
    });
    std::vector<QCollatorSortKey> titles;
    if (order == SmartSortOrder::artist)
        titles = keysOf([](const Track& t) -> const QString& { return t.title; });

    std::vector<std::size_t> ranks(positions.size());
    std::iota(ranks.begin(), ranks.end(), 0);
    std::stable_sort(ranks.begin(), ranks.end(), [&](std::size_t a, std::size_t b) {
        const int first = primary[a].compare(primary[b]);
        if (first != 0)
            return first < 0;
        if (order == SmartSortOrder::artist)
            return titles[a].compare(titles[b]) < 0;
        if (order == SmartSortOrder::album)
            return tracks[positions[a]].trackNumber.value_or(999) < tracks[positions[b]].trackNumber.value_or(999);
        return false;
    });
    Positions sorted;
    sorted.reserve(positions.size());
    for (const std::size_t rank : ranks)
        sorted.push_back(positions[rank]);
    positions = std::move(sorted);
}

// ---- the records' entry points: empty lists stand for the shared store's ----

namespace {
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
    return evaluatorOverTheStore(playlists, smartPlaylists).evaluate(*this, tracks, visited);
}

bool SmartRule::matches(const Track& track, const QList<Playlist>& playlists, const QList<SmartPlaylist>& smartPlaylists,
                        const QSet<QUuid>& visited) const
{
    return evaluatorOverTheStore(playlists, smartPlaylists).matches(*this, track, visited);
}

QList<Track> SmartPlaylist::sortTracks(const QList<Track>& tracks) const { return SmartEvaluator::sortTracks(tracks, sortOrder); }

}  // namespace sondrel
