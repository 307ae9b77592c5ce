#include "library/LibraryManager.h"

namespace sondrel {

void LibraryManager::loadSmartPlaylists() {}

}  // namespace sondrel
