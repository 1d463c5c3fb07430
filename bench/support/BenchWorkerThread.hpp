#pragma once
// A worker thread for a benchmark that runs one step outside the launcher: its
// display shows nothing, and the production clock is installed without the
// pauses of half a second or more (kept for the window, not part of the work
// measured); the short polls stay real.
//
// Thread: call from the benchmark's main thread; installing the clock affects
// the whole process.
#include "engine/WorkerThread.hpp"

#include <memory>

namespace hexora::bench {

/// Installs the benchmark clock and returns a worker thread whose display
/// manager draws nowhere.
std::shared_ptr<Worker::WorkerThread> makeBenchWorkerThread();

}  // namespace hexora::bench
