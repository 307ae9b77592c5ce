#pragma once

// The symbol names the views ask for ("music.note.list", "star.fill", …) and the bundled vector
// files that draw them. Names ending in ".fill" always use the filled drawing; every other name has
// a regular, a light and a bold drawing, picked by the asked weight.

#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

// The weights a view may ask a symbol in.
enum class SymbolWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The drawing a weight maps to.
enum class SymbolStyle { light, regular, bold, fill };

struct SymbolEntry {
    QString name;  // the name views use
    QString file;  // the bundled drawing's base name
    bool filled = false;
};

namespace symbols {

// Every known name, in table order.
const QList<SymbolEntry>& table();
// The entry of a name; nothing for a name that is not in the table.
std::optional<SymbolEntry> lookup(const QString& name);
bool contains(const QString& name);

SymbolStyle styleFor(const SymbolEntry& entry, SymbolWeight weight);
// The resource path of the entry's drawing in a style (":/icons/music-note-bold.svg").
QString resourcePath(const SymbolEntry& entry, SymbolStyle style);
// The styles bundled for an entry: the filled one, or light, regular and bold.
QList<SymbolStyle> bundledStyles(const SymbolEntry& entry);

}  // namespace symbols
}  // namespace sondrel
