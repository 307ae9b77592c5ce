#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sondrel {

// A small file reference that survives moves within a volume:
// a versioned byte record of the absolute path, device, inode and size.
// Empty bytes mean "no bookmark".
namespace Bookmark {
// The bookmark of an existing file; empty when the file cannot be examined.
QByteArray make(const QString& path);
// The file's current path: the stored path if it exists; else a bounded search for the same
// device and inode under the old parent and grandparent folders; else nothing.
std::optional<QString> resolve(const QByteArray& bytes);
// The path recorded in the bookmark, whether or not it still exists.
std::optional<QString> storedPath(const QByteArray& bytes);
// Where the file was last found: the path a resolve found it at when it had moved, else the stored path.
// Never looks at the disk.
std::optional<QString> knownPath(const QByteArray& bytes);
void clearCacheForTesting();
}

}  // namespace sondrel
