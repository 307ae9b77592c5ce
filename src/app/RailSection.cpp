/*
 * Maps the rail's sections to their order, raw numbers, translated titles and symbol names,
 * without any state.
 */
#include "app/RailSection.h"

#include <QCoreApplication>

namespace sondrel::railSection {

QList<RailSection> allCases()
{
    // The rail adds its buttons in this order, so it sets their positions from top to bottom.
    return {RailSection::library, RailSection::playlists, RailSection::smart, RailSection::more};
}

std::optional<RailSection> fromRaw(int raw)
{
    // The bounds mirror the enumerators: 2 gives smart, 4 gives nothing. A new section needs the
    // upper bound raised.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return RailSection(raw);
}

QString title(RailSection section)
{
    switch (section) {
    case RailSection::library: return QCoreApplication::translate("Rail", "Biblioteca");
    case RailSection::playlists: return QCoreApplication::translate("Rail", "Listas");
    case RailSection::smart: return QCoreApplication::translate("Rail", "Inteligentes");
    case RailSection::more: return QCoreApplication::translate("Rail", "Más");
    }
    // Reached only by a value cast from outside the enumerators.
    return {};
}

QString symbolName(RailSection section)
{
    switch (section) {
    case RailSection::library: return QStringLiteral("music.note");
    case RailSection::playlists: return QStringLiteral("music.note.list");
    case RailSection::smart: return QStringLiteral("wand.and.stars");
    case RailSection::more: return QStringLiteral("ellipsis");
    }
    return {};
}

}  // namespace sondrel::railSection
