/*
 * Keeps one table that ties each view mode to its stored text, title and symbol. Lookups by mode
 * index the table directly, while fromRaw scans it. The user's choice is saved and read back as
 * raw text.
 */
#include "app/LibraryViewMode.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>

namespace sondrel::libraryViewMode {

namespace {
struct Entry {
    LibraryViewMode mode;
    const char* raw;
    const char* title;
    const char* symbol;
};
// Rows must follow the order of the LibraryViewMode enumerators, because kEntries[int(mode)]
// indexes them: columns is 5 and reads the sixth row. A mode without a row would read past the
// end.
constexpr Entry kEntries[] = {
    {LibraryViewMode::list, "list", "Canciones", "list.bullet"},
    {LibraryViewMode::covers, "covers", "Portadas", "square.grid.2x2"},
    {LibraryViewMode::album, "album", "Álbumes", "square.stack"},
    {LibraryViewMode::artist, "artist", "Artistas", "music.mic"},
    {LibraryViewMode::genre, "genre", "Géneros", "tag"},
    {LibraryViewMode::columns, "columns", "Columnas", "rectangle.split.3x1"},
};
}  // namespace

QList<LibraryViewMode> allCases()
{
    QList<LibraryViewMode> modes;
    for (const Entry& entry : kEntries)
        modes << entry.mode;
    return modes;
}

// Latin-1 is enough for the raw and symbol texts, which are ASCII; the accented titles go through
// translate, which reads UTF-8.
QString rawValue(LibraryViewMode mode) { return QString::fromLatin1(kEntries[int(mode)].raw); }

std::optional<LibraryViewMode> fromRaw(const QString& text)
{
    for (const Entry& entry : kEntries)
        if (text == QLatin1String(entry.raw))
            return entry.mode;
    return std::nullopt;
}

QString title(LibraryViewMode mode) { return QCoreApplication::translate("LibraryViewMode", kEntries[int(mode)].title); }

QString symbolName(LibraryViewMode mode) { return QString::fromLatin1(kEntries[int(mode)].symbol); }

LibraryViewMode stored()
{
    const auto text = UserDefaults::standard().stringValue(storedKey);
    return text ? fromRaw(*text).value_or(LibraryViewMode::list) : LibraryViewMode::list;
}

void store(LibraryViewMode mode) { UserDefaults::standard().set(storedKey, rawValue(mode)); }

}  // namespace sondrel::libraryViewMode
