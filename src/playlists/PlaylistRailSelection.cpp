/*
 * Tracks the choice at three levels: the one shown now, the last one of each mode in memory, and
 * the one in the user defaults. A click through select updates them, while reconcile repairs the
 * shown choice after the lists change and never writes to the defaults. Falling back to the first
 * list therefore leaves the stored choice intact.
 */
#include "playlists/PlaylistRailSelection.h"

#include "platform/Json.h"
#include "platform/UserDefaults.h"

namespace sondrel {

namespace {
const QString& keyFor(PlaylistRailSelection::Mode mode)
{
    return mode == PlaylistRailSelection::Mode::smart ? PlaylistRailSelection::smartKey
                                                      : PlaylistRailSelection::playlistKey;
}
}  // namespace

std::optional<LibrarySource> PlaylistRailSelection::lastSelected(Mode mode) const
{
    const auto found = m_lastSelected.constFind(int(mode));
    if (found == m_lastSelected.constEnd())
        return std::nullopt;
    return *found;
}

void PlaylistRailSelection::reconcile(Mode mode, const QList<LibrarySource>& sources)
{
    // After a change of mode the old choice is missing from the new lists, so this also makes way
    // for the new mode's own.
    if (m_selected && !sources.contains(*m_selected))
        m_selected.reset();
    if (!m_selected) {
        std::optional<LibrarySource> candidate = lastSelected(mode);
        if (!candidate)
            candidate = savedSelection(mode);
        // A remembered list that has since disappeared falls through to the first one; with no
        // lists at all the choice stays empty.
        if (candidate && sources.contains(*candidate))
            m_selected = candidate;
        else if (!sources.isEmpty())
            m_selected = sources.first();
    }
    if (m_selected)
        m_lastSelected.insert(int(mode), *m_selected);
}

bool PlaylistRailSelection::select(Mode mode, const LibrarySource& source)
{
    if (m_selected && *m_selected == source)
        return false;
    m_selected = source;
    m_lastSelected.insert(int(mode), source);
    saveSelection(mode, source);
    return true;
}

std::optional<LibrarySource> PlaylistRailSelection::savedSelection(Mode mode)
{
    const std::optional<QString> text = UserDefaults::standard().stringValue(keyFor(mode));
    if (!text)
        return std::nullopt;
    const QUuid id = json::parseUuid(*text);
    if (id.isNull())
        return std::nullopt;
    // The store holds just the id, so the kind comes from the mode whose key was read.
    return mode == Mode::smart ? LibrarySource::smart(id) : LibrarySource::playlist(id);
}

void PlaylistRailSelection::saveSelection(Mode mode, const LibrarySource& source)
{
    // Other kinds could not be rebuilt from a bare id on reading, so they are not stored.
    if (source.kind != LibrarySource::Kind::playlist && source.kind != LibrarySource::Kind::smart)
        return;
    UserDefaults::standard().set(keyFor(mode), json::uuidString(source.id));
}

}  // namespace sondrel
