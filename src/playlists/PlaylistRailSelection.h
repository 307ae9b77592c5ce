#pragma once

// Which list the playlist rail shows: the current choice, the last choice of each mode during this
// run, and the choice of each mode remembered in the user-defaults store across runs.

#include "shell/LibrarySource.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

class PlaylistRailSelection {
public:
    enum class Mode { playlists, smart };

    static inline const QString playlistKey = QStringLiteral("mac.lastPlaylistID");
    static inline const QString smartKey = QStringLiteral("mac.lastSmartPlaylistID");

    std::optional<LibrarySource> selected() const { return m_selected; }
    std::optional<LibrarySource> lastSelected(Mode mode) const;

    // After the shown lists were rebuilt (`sources` in the store's order): drops a choice that is no longer
    // shown, then, without a choice, takes the mode's last choice of this run (only when there is none,
    // the stored one) when it is shown, else the first list; remembers the result for the mode.
    void reconcile(Mode mode, const QList<LibrarySource>& sources);
    // A click on a list: false when it is already the choice; else it becomes the choice of the mode,
    // in memory and in the store.
    bool select(Mode mode, const LibrarySource& source);

    // The stored choice of a mode: its key's text read as a UUID.
    static std::optional<LibrarySource> savedSelection(Mode mode);
    // Stores a playlist or smart playlist's UUID under the key of the mode.
    static void saveSelection(Mode mode, const LibrarySource& source);

private:
    std::optional<LibrarySource> m_selected;
    QHash<int, LibrarySource> m_lastSelected;
};

}  // namespace sondrel
