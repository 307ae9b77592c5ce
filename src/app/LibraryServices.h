#pragma once

namespace sondrel {

// Wires the shared library, the one there is and every later one, to the services above it: a save asks the
// sync client for a pass, and the import completes albums and years through the web lookup. Called by the
// application at start.
void installLibraryServices();

}  // namespace sondrel
