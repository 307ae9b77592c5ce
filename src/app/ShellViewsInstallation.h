#pragma once

namespace sondrel {

// Fills ShellViews::shared() with the views that exist. Called once by the application at start.
void installShellViews();

}  // namespace sondrel
