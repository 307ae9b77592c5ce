#pragma once

#include <QHash>
#include <QList>

#include <optional>
#include <tuple>

namespace sondrel {

// The inputs of a step that walks the whole library, kept after a run of the step that changed nothing.
// While each input is still the very data kept (lists and maps: the same shared data; small values: equal),
// running the step again would change nothing either, so a pass may leave it out. The kept copies share the
// inputs' data, so any later change to an input detaches it from the copy and is never mistaken for none.
template <typename... Inputs>
class UnchangedInputs {
public:
    bool holds(const Inputs&... current) const
    {
        return m_kept && std::apply([&](const Inputs&... kept) { return (same(kept, current) && ...); }, *m_kept);
    }
    void keep(const Inputs&... current) { m_kept.emplace(current...); }
    void forget() { m_kept.reset(); }

private:
    template <typename T>
    static bool same(const QList<T>& a, const QList<T>& b)
    {
        return a.isSharedWith(b) && a.size() == b.size() && a.constData() == b.constData();
    }
    template <typename K, typename V>
    static bool same(const QHash<K, V>& a, const QHash<K, V>& b)
    {
        return a.isSharedWith(b);
    }
    template <typename T>
    static bool same(const T& a, const T& b)
    {
        return a == b;
    }

    std::optional<std::tuple<Inputs...>> m_kept;
};

}  // namespace sondrel
