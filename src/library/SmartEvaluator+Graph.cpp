// The reference graph of the smart playlists: which lists each list's rules name, grouped into strongly connected
// components, and how many reference steps a chain can still take below each group.

#include "library/SmartEvaluator.h"

#include <algorithm>

namespace sondrel {

namespace {
// Must agree with compile(): sub-mode none and an empty value are settled there without following
// a reference, so such rules add no edge.
bool namesLists(const SmartRule& rule)
{
    return (rule.type == RuleType::inPlaylist || rule.type == RuleType::notInPlaylist) && rule.subMode != SmartSubMode::none
        && !rule.value.isEmpty();
}
}  // namespace

// The graph leaves out the base lists and nested results depend on which lists are barred, so both
// are dropped when the base changes. Indexes that depend on the lists alone are kept.
void SmartEvaluator::useBase(const QSet<QUuid>& base)
{
    if (m_base == base)
        return;
    m_base = base;
    m_graph.reset();
    m_nested.clear();
}

// Built once per base and then reused. useBase() must have run before, as m_base is read here.
const SmartEvaluator::Graph& SmartEvaluator::graph()
{
    if (m_graph)
        return *m_graph;
    m_graph = std::make_unique<Graph>();
    // Nodes: the first smart playlist with each id, outside the base; edges: the lists their rules name.
    std::vector<const SmartPlaylist*> nodes;
    QHash<QUuid, int> nodeOf;
    for (const SmartPlaylist& list : smartPlaylists()) {
        // Taking the first list of an id matches what firstSmartPlaylist() resolves a reference
        // to.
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
                // Identifiers of plain playlists, base lists and unknown lists have no node and
                // are passed over.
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
        // The next outgoing edge to follow, so that a node resumes where it left off once the node
        // it entered is finished.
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
            // Copied, because enter() may reallocate `calls`.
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
            // Does what a return from recursion would do. If v turns out to head its own group,
            // its low exceeds the caller's and changes nothing.
            if (!calls.empty())
                low[std::size_t(calls.back().node)] = std::min(low[std::size_t(calls.back().node)], low[std::size_t(v)]);
            // Only a node that reaches nothing older on the stack heads a group; the others wait
            // on the stack for theirs.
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
            // Stays -1 when no edge leaves the group, which tells "nothing below" from a group
            // below of height 0.
            int below = -1;
            for (const int member : members) {
                for (const int next : edges[std::size_t(member)]) {
                    if (group[std::size_t(next)] != g)
                        below = std::max(below, m_graph->height[std::size_t(group[std::size_t(next)])]);
                }
            }
            // A chain names no list twice, so it takes at most members - 1 steps inside the group,
            // then one step into the tallest group below and that group's height. Three mutually
            // linked lists above a group of height 2 give 2 + 2 + 1 = 5; a lone list without
            // references gives 0.
            m_graph->height.push_back(int(members.size()) - 1 + (below >= 0 ? below + 1 : 0));
        }
    }
    for (int v = 0; v < count; ++v)
        m_graph->group.insert(nodes[std::size_t(v)]->id, group[std::size_t(v)]);
    return *m_graph;
}

}  // namespace sondrel
