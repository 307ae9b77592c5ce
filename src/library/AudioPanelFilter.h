#pragma once

#include <QStringList>

namespace sondrel {

// The name filter of every panel that picks audio to import: "Audio (*.mp3 *.m4a …)", the extensions the
// import takes.
QStringList audioFilePanelFilters();

}  // namespace sondrel
