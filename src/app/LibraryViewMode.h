#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

// How the library section shows the library; stored under "mac.libraryViewMode" by its raw value.
enum class LibraryViewMode { list, covers, album, artist, genre, columns };

namespace libraryViewMode {
inline const QString storedKey = QStringLiteral("mac.libraryViewMode");

QList<LibraryViewMode> allCases();
QString rawValue(LibraryViewMode mode);
std::optional<LibraryViewMode> fromRaw(const QString& text);  // exact, case-sensitive
QString title(LibraryViewMode mode);                           // through the localisation lookup
QString symbolName(LibraryViewMode mode);
// The stored mode; list when absent or not a raw value.
LibraryViewMode stored();
void store(LibraryViewMode mode);
}  // namespace libraryViewMode

}  // namespace sondrel
