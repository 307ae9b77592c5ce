/*
 * Decides when the rebuild callback runs; that callback must call beginRebuild(), which alone
 * clears the stale mark and counts the rebuild.
 */
#include "shell/StaleWhileHidden.h"

namespace sondrel {

bool StaleWhileHidden::load()
{
    if (m_loaded)
        return false;
    // Set before the callback runs, because beginRebuild() refuses while it is false.
    m_loaded = true;
    m_rebuild();
    return true;
}

void StaleWhileHidden::setShown(bool shown)
{
    m_shown = shown;
    if (shown && m_stale)
        m_rebuild();
}

void StaleWhileHidden::changed()
{
    if (!m_shown) {
        m_stale = true;
        return;
    }
    m_rebuild();
}

bool StaleWhileHidden::beginRebuild()
{
    if (!m_loaded)
        return false;
    m_stale = false;
    ++m_rebuildCount;
    return true;
}

}  // namespace sondrel
