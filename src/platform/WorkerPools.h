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

// How much less the threads of background work weigh with the scheduler than the window's thread (nice
// values above the process's own): a window ready to run gets a core ahead of them on a busy machine, and
// beside other busy programs the work goes on at a smaller share. The window must not wait on such a thread.
constexpr int kBackgroundNiceness = 10;

// Lowers the calling thread's scheduling priority to that of background work (the process's nice value plus
// kBackgroundNiceness); once per thread, later calls do nothing. Threads it starts afterwards inherit it.
void lowerCurrentThread();

}  // namespace sondrel::WorkerPools
