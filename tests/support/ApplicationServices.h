#pragma once

namespace sondrel::test {

// Destroys every shared service of the application (windows of the registry, the preferences window, player, sleep timer,
// library, sync client, headphone watcher, now-playing cache, settings store), so that a test
// launches the application on fresh ones.
void resetApplicationServices();

}  // namespace sondrel::test
