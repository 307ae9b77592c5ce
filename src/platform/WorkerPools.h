#pragma once

// The process's own worker pools. Each pool made here lives until exit; waitForAll() lets every
// running job finish and ends the pools' threads (and the global pool's and GStreamer's idle ones), so
// the process leaves with no worker still running or ending on its own.

#include <QThreadPool>

namespace sondrel::WorkerPools {

// A pool of at most `maxThreads` threads (at least one), kept for the process's life. Its idle threads end after
// a while, or, with `keepIdleThreads`, stay until waitForAll().
QThreadPool& make(int maxThreads, bool keepIdleThreads = false);

// Waits up to `msecs` (-1: no limit) for every pool made here and the global pool to finish their jobs
// and end their threads, and ends GLib's idle pool threads. Returns false when one was still busy at the
// deadline.
bool waitForAll(int msecs = -1);

}  // namespace sondrel::WorkerPools
