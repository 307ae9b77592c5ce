/*
 * Derives a track's file name from the path known for its bookmark, giving nothing when the
 * bookmark or that path is empty.
 */
#include "sync/SyncLibrary.h"

#include "platform/Bookmark.h"

#include <QFileInfo>

namespace sondrel {

std::optional<QString> SyncLibrary::knownFileName(const Track& track) const
{
    if (track.bookmarkData.isEmpty())
        return std::nullopt;
    const std::optional<QString> path = Bookmark::knownPath(track.bookmarkData);
    if (!path || path->isEmpty())
        return std::nullopt;
    return QFileInfo(*path).fileName();
}

}  // namespace sondrel
