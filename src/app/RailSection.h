#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sondrel {

// The icon rail's buttons, top to bottom. "more" opens a menu and is never a section the content shows.
enum class RailSection { library = 0, playlists = 1, smart = 2, more = 3 };

namespace railSection {
QList<RailSection> allCases();
std::optional<RailSection> fromRaw(int raw);  // 0 … 3
QString title(RailSection section);           // through the localisation lookup
QString symbolName(RailSection section);
}  // namespace railSection

}  // namespace sondrel
