#pragma once

#include <QByteArray>
#include <QString>

namespace sondrel {

// $XDG_DATA_HOME/Sondrel (normally ~/.local/share/Sondrel). Created on every call; a failure is ignored.
QString appSupportFolder();
// A file directly in the application-support folder.
QString appSupportPath(const QString& fileName);
// $XDG_CONFIG_HOME/Sondrel, where the user-defaults file lives.
QString configFolder();
// A private folder under $XDG_RUNTIME_DIR (falls back to the temp folder).
QString runtimeFolder();

// Writes the whole content to a temporary file that then replaces `path`. False when nothing was written;
// `errorText` then receives the system's description of the failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

// Moves an existing file that could not be decoded to "<name>.unreadable-<yyyyMMdd-HHmmss>" and, when `announce`,
// says so on the console. Returns the new path, or an empty text when the move failed (always said).
QString moveAsideUnreadable(const QString& path, bool announce = true);

}  // namespace sondrel
