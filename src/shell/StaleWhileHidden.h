#pragma once

// When a view's content rebuilds: never before the view has loaded; while the view is hidden a
// change only marks the content out of date, and showing the view rebuilds it once.

#include <functional>

namespace sondrel {

class StaleWhileHidden {
public:
    explicit StaleWhileHidden(std::function<void()> rebuild) : m_rebuild(std::move(rebuild)) {}

    // The view exists: the first rebuild. False when it had loaded already.
    bool load();
    bool isLoaded() const { return m_loaded; }
    void setShown(bool shown);
    // The content's source changed: rebuild now, or on the next show.
    void changed();
    // Called first by the rebuild: false before the view has loaded (nothing to rebuild yet).
    bool beginRebuild();

    bool isStale() const { return m_stale; }
    int rebuildCount() const { return m_rebuildCount; }

private:
    std::function<void()> m_rebuild;
    bool m_loaded = false;
    bool m_shown = true;
    bool m_stale = false;
    int m_rebuildCount = 0;
};

}  // namespace sondrel
