#include "workers/game/StartedGameExit.hpp"

#include "platform/Clock.hpp"

namespace hexora::Worker::Hexora {

void StartedGameExit::report(const platform::ProcessExit& exit) {
    {
        std::lock_guard lock(mutex_);
        if (exit_) return;
        exit_ = exit;
    }
    reportedWakeup_.raise();
}

std::optional<platform::ProcessExit> StartedGameExit::reported() const {
    std::lock_guard lock(mutex_);
    return exit_;
}

std::optional<platform::ProcessExit> StartedGameExit::waitFor(double seconds) {
    // A report between the look and the sleep raises the wakeup, which the
    // sleep then finds raised and ends at once.
    if (auto exit = reported()) return exit;
    platform::sleepSecondsUnlessWoken(seconds, reportedWakeup_);
    return reported();
}

bool StartedGameExit::isFailure(const platform::ProcessExit& exit) { return exit.signalled || exit.status > 0; }

std::string StartedGameExit::describe(const platform::ProcessExit& exit) {
    return exit.signalled ? "ended by signal " + std::to_string(exit.status)
                          : "exited with status " + std::to_string(exit.status);
}

}  // namespace hexora::Worker::Hexora
