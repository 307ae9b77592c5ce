#pragma once

#include "platform/AtomicFile.h"

#include <QByteArray>
#include <QString>

namespace sondrel {

// $XDG_DATA_HOME/Sondrel (normally ~/.local/share/Sondrel), private to its owner (0700; a wider folder of ours
// is narrowed). Created on every call; a failure is ignored.
QString appSupportFolder();
// A file directly in the application-support folder.
QString appSupportPath(const QString& fileName);
// $XDG_CONFIG_HOME/Sondrel, where the user-defaults file lives; private like the application-support folder.
QString configFolder();
// $XDG_CACHE_HOME/Sondrel (normally ~/.cache/Sondrel), for what can be made again; private like the others.
QString cacheFolder();
// A private folder under $XDG_RUNTIME_DIR. Without one (or when what lies there is not our own folder), a folder
// made for this process with a name no one can foresee in the temp folder, removed at exit.
QString runtimeFolder();

// Writes the whole content to a temporary file that then replaces `path` (see AtomicFile). False when the old
// file was kept; `errorText` then receives the system's description of the failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText = nullptr,
                         FileAccess access = FileAccess::ownerOnly);

// Copies `source` to `target` the same way, streamed (owner-only). False when `target` was left as it was.
bool copyFileAtomically(const QString& source, const QString& target);

// Moves an existing file that could not be decoded to "<name>.unreadable-<yyyyMMdd-HHmmss>" and, when `announce`,
// says so on the console. Returns the new path, or an empty text when the move failed (always said).
QString moveAsideUnreadable(const QString& path, bool announce = true);
// Like moveAsideUnreadable, but the file also stays where it is until something replaces it: a second name for
// it (or a copy where that cannot be made). Returns the new path, or an empty text on failure (said).
QString keepAsideUnreadable(const QString& path);

// Why the file at `path` cannot be read, in words for the user ("no hay permiso para leerlo", "en su lugar hay
// una carpeta", or the system's own description).
QString unreadableReason(const QString& path);

}  // namespace sondrel
