#pragma once

namespace sondrel {

// The application's run, from the launch to what must be on disk before the process may go: the one instance
// per session, the library's lock, the windows and the event loop. Needs the QApplication made; returns the exit
// code. The writes asked for while the windows went have landed, and only then are the library's lock and the
// session's name let go.
int runApplication();

}  // namespace sondrel
