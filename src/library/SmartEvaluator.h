#pragma once

// The rule engine of smart playlists: a pure computation over the lists it is given.
//
// One evaluator serves one evaluation (or several over unchanged lists). A smart playlist reached through "in
// playlist" rules is evaluated once per context and its result reused, for every track and every rule that names
// it; a list never contains itself, directly or through a chain of references.
//
// References are followed at most kMaxReferenceDepth steps deep; a deeper one matches nothing. The context of a
// referenced list is where the chain entered its group of mutually reachable lists (and, where the depth limit
// can be reached below it, its depth): a list outside any cycle is evaluated once, and within a group of n
// mutually referencing lists each list once per entry point, so the work grows with the square of the number of
// lists at most. Within such a group a reused result may differ from following every chain of references step by
// step, which costs time exponential in n; outside cycles and for two lists referencing each other it is the same.

#include "library/Playlist.h"
#include "library/SmartPlaylist.h"
#include "library/Track.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <vector>

namespace sondrel {

class SmartEvaluator {
public:
    static constexpr int kMaxReferenceDepth = 64;

    // A list handed in later, on first need (the shared store's lists, read only when a rule asks).
    template <typename T>
    using Source = std::function<QList<T>()>;

    // `libraryTracks`: what a referenced smart playlist is evaluated over. `now`: the moment time-based
    // rules compare with.
    SmartEvaluator(QList<Track> libraryTracks, QList<Playlist> playlists, QList<SmartPlaylist> smartPlaylists, Date now);
    SmartEvaluator(Source<Track> libraryTracks, Source<Playlist> playlists, Source<SmartPlaylist> smartPlaylists, Date now);
    ~SmartEvaluator();
    SmartEvaluator(const SmartEvaluator&) = delete;
    SmartEvaluator& operator=(const SmartEvaluator&) = delete;

    // The tracks of `tracks` that pass the smart playlist's rules, sorted and cut to its limit. `visited`:
    // smart playlists already being evaluated further up a chain of references.
    QList<Track> evaluate(const SmartPlaylist& smartPlaylist, const QList<Track>& tracks, const QSet<QUuid>& visited = {});
    // The rule's test for one track, before negation. `visited` as for evaluate (the evaluating list included).
    bool matches(const SmartRule& rule, const Track& track, const QSet<QUuid>& visited);

    // `tracks` ordered by `order`, stable; texts compared in the user's locale.
    static QList<Track> sortTracks(const QList<Track>& tracks, SmartSortOrder order);

    // Value readers, exposed for the editor and tests.
    static std::optional<qint64> parseWholeNumber(const QString& text);
    static std::optional<double> parseDecimalNumber(const QString& text);
    static QStringList parseNames(const QString& text);       // split at ",", empty pieces dropped, trimmed
    static QList<QUuid> parseListIDs(const QString& text);    // as names, pieces that are not UUIDs skipped

private:
    struct CompiledRule;
    class PositionSet;
    struct NestedResult;
    // The reference graph of the smart playlists outside the base: the group (strongly connected component) of
    // each list, and per group a bound on the number of reference steps a chain can still take below any of its
    // lists.
    struct Graph {
        QHash<QUuid, int> group;
        std::vector<int> height;  // per group
    };
    class TrackIDSet;
    using Positions = std::vector<qsizetype>;  // into the evaluated track list
    // Where a list's rules are compiled: its chain depth (0 at the top), its id, and the entry of its group.
    struct Level {
        int depth = 0;
        QUuid list;
        QUuid entry;
    };

    // The positions of the result: kept, sorted and cut to the limit (tracks are copied only at the end).
    // `chain`: the lists being evaluated, this one included.
    Positions resultPositions(const SmartPlaylist& smartPlaylist, const QList<Track>& tracks, const QSet<QUuid>& chain,
                              const Level& level);
    static void sortPositions(const QList<Track>& tracks, Positions& positions, SmartSortOrder order);

    // `tested`: the list whose tracks the rule will test (by position), or nullptr for single tracks.
    CompiledRule compile(const SmartRule& rule, const QSet<QUuid>& chain, const QList<Track>* tested, const Level& level);
    bool test(const CompiledRule& rule, const Track& track, qsizetype position);
    // Calls `run(address, passes)` with the rule's test `passes(track, position)` and `address(track)`: the part
    // of the track the test reads, or nullptr.
    template <typename Run>
    decltype(auto) withTest(const CompiledRule& rule, Run&& run);
    // Keeps the positions whose tracks pass the rule (`want`: the result a track must get). With `matched`,
    // marks those there instead and keeps the others.
    void narrow(const CompiledRule& rule, bool want, const QList<Track>& tracks, Positions& positions,
                PositionSet* matched);
    std::shared_ptr<NestedResult> nestedResult(const SmartPlaylist& referenced, const QSet<QUuid>& chain, const Level& from);
    // Starts an evaluation whose references all skip `base`; results kept for another base are dropped.
    void useBase(const QSet<QUuid>& base);
    const Graph& graph();
    const TrackIDSet& tracksInAnyPlaylist();
    const QList<Track>& libraryTracks();
    const QList<Playlist>& playlists();
    const QList<SmartPlaylist>& smartPlaylists();
    const Playlist* firstPlaylist(const QUuid& id);
    const SmartPlaylist* firstSmartPlaylist(const QUuid& id);

    template <typename T>
    struct Lazy {
        Source<T> source;
        std::optional<QList<T>> value;
        const QList<T>& get()
        {
            if (!value)
                value = source ? source() : QList<T>{};
            return *value;
        }
    };

    Lazy<Track> m_libraryTracks;
    Lazy<Playlist> m_playlists;
    Lazy<SmartPlaylist> m_smartPlaylists;
    Date m_now;

    std::unique_ptr<TrackIDSet> m_inAnyPlaylist;
    std::optional<QHash<QUuid, qsizetype>> m_playlistIndex;  // first playlist per id
    std::optional<QHash<QUuid, qsizetype>> m_smartIndex;     // first smart playlist per id
    std::optional<QSet<QUuid>> m_base;
    std::unique_ptr<Graph> m_graph;  // of the lists outside m_base, built on the first reference
    // Results of referenced smart playlists, by id, entry of their group and depth (-1 where it cannot matter).
    std::map<std::tuple<QUuid, QUuid, int>, std::shared_ptr<NestedResult>> m_nested;
};

}  // namespace sondrel
