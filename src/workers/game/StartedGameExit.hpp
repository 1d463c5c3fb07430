#pragma once
// How the game that GStart started ended, as the child's waiter thread
// reports it, for GStart to tell a game that failed before it was running
// (a crash, a non-zero status) from one that quit or handed over.
//
// Thread: report() on the waiter thread; reported() and waitFor() on the
// worker thread (one waiter at a time). Shared (std::shared_ptr) between the
// termination handler, which may outlive GStart, and GStart.
#include "platform/ProcessLauncher.hpp"
#include "platform/Wakeup.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace hexora::Worker::Hexora {

class StartedGameExit {
public:
    /// Keeps the first exit reported and wakes a waitFor().
    void report(const platform::ProcessExit& exit);
    /// The exit, once reported.
    std::optional<platform::ProcessExit> reported() const;
    /// The exit, waiting up to `seconds` (through the clock seam) for its
    /// report; nullopt when none came by then.
    std::optional<platform::ProcessExit> waitFor(double seconds);

    /// True for an exit by a signal or with a non-zero status; false for
    /// status 0 and for an exit that could not be learned.
    static bool isFailure(const platform::ProcessExit& exit);
    /// "ended by signal <n>" or "exited with status <n>".
    static std::string describe(const platform::ProcessExit& exit);

private:
    mutable std::mutex mutex_;
    std::optional<platform::ProcessExit> exit_;
    platform::Wakeup reportedWakeup_;
};

}  // namespace hexora::Worker::Hexora
