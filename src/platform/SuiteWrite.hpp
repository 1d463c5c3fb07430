#pragma once
// What became of one write to a preference suite, for the caller's log.
#include <filesystem>
#include <string>

namespace hexora::platform {

struct SuiteWrite {
    enum class Outcome {
        /// The suite holds the new value and every entry it held before.
        Stored,
        /// The suite could not be written (no folder, a full disk); it is as it was.
        NotStored,
        /// The suite's file is one the store does not rewrite (larger than it
        /// reads, not a file, one the system will not open or read, or damaged
        /// and impossible to keep aside); it is as it was, and `reason` says why.
        Refused,
    };
    Outcome outcome = Outcome::Stored;
    /// Where a suite file that could not be read was kept, under a name of
    /// its own, before the new one took its place; empty when none was.
    std::filesystem::path keptAside;
    /// Why the write was refused; empty otherwise.
    std::string reason;
};

}  // namespace hexora::platform
