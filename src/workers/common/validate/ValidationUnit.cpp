/*
 * Carries one scheme entry through its check. validate() claims a None unit with a
 * compare-exchange and finds the file through fileToHash(): the normal relative path first, then
 * links resolved against the root. It fails anything absent or a folder, and otherwise compares
 * the SHA-1 text with the scheme's. cancel() only marks the unit Cancelling, which validate() then
 * turns into Cancelled without touching the disk. Each failure is logged and sent as a telemetry
 * record before the state is stored.
 */
#include "workers/common/validate/ValidationUnit.hpp"

#include "platform/FileOps.hpp"
#include "services/internal/Log.hpp"
#include "services/internal/SHA1.hpp"
#include "services/rum/LogData.hpp"

namespace hexora::Worker::Common {
namespace fs = std::filesystem;

namespace {
constexpr const char* BundlePrefix = "Hexora.app/";
}  // namespace

ValidationUnit::ValidationUnit(std::shared_ptr<const SchemeFileInfo> entry, std::shared_ptr<const fs::path> root)
    : entry_(std::move(entry)), root_(std::move(root)) {}

std::string ValidationUnit::localDirectory(const std::string& directory) {
    if (directory.rfind(BundlePrefix, 0) != 0) return directory;
    std::string result;
    const std::string prefix = BundlePrefix;
    std::size_t from = 0;
    // Keeps the text between occurrences: "Hexora.app/Contents/Hexora.app/x" gives "Contents/x",
    // and "Hexora.app/" alone gives an empty directory, so the file sits right in the folder.
    for (std::size_t at = directory.find(prefix); at != std::string::npos; at = directory.find(prefix, from)) {
        result.append(directory, from, at - from);
        from = at + prefix.size();
    }
    result.append(directory, from, std::string::npos);
    return result;
}

fs::path ValidationUnit::relativePath(const SchemeFileInfo& entry) {
    return fs::path(localDirectory(entry.directory)) / entry.file;
}

std::optional<fs::path> ValidationUnit::normalRelativePath(const SchemeFileInfo& entry) {
    return FileOps::normalInside(relativePath(entry));
}

std::string ValidationUnit::fullPath() const { return (*root_ / relativePath(*entry_)).string(); }

bool ValidationUnit::isFinal() const {
    const ValidationState current = state();
    return current == ValidationState::Success || current == ValidationState::Failed ||
           current == ValidationState::Cancelled;
}

void ValidationUnit::validate() {
    // None becomes Validating and Cancelling becomes Cancelled, in one step
    // against a concurrent cancel().
    ValidationState found = state_.load();
    for (;;) {
        const ValidationState next = found == ValidationState::None         ? ValidationState::Validating
                                     : found == ValidationState::Cancelling ? ValidationState::Cancelled
                                                                            : found;
        // next == found means no step applies, so nothing is written. A failed exchange (spurious,
        // or lost to a concurrent cancel()) reloads found and the choice is made again.
        if (next == found || state_.compare_exchange_weak(found, next)) break;
    }
    const std::string path = fullPath();
    // found is the state before the step, so only a unit that was None goes on to the check; one
    // that was Cancelling has just become Cancelled.
    if (found != ValidationState::None) {
        Log::info("ValidationUnit can't start (" + std::to_string(static_cast<int>(found)) + ") : " + path);
        return;
    }

    const std::optional<fs::path> file = fileToHash();
    std::error_code error;
    // A missing path gives a default status, which counts as not found. The error code keeps
    // fs::status from throwing.
    const fs::file_status status = file ? fs::status(*file, error) : fs::file_status{};
    if (!fs::exists(status) || fs::is_directory(status)) {
        failNotFound(path);
        return;
    }
    const std::optional<std::string> hash = SHA1::sha1HexOfFile(file->string());
    // The texts are compared exactly; an absent hash never matches and is logged as "NULL".
    if (hash && *hash == hashed()) {
        state_.store(ValidationState::Success);
        return;
    }
    const std::string computed = hash.value_or("NULL");
    Log::info("ValidationUnit failed: " + path + ", " + computed + " vs " + hashed());
    Rum::LogData("CValidation", "hash mismatch", "Failed", "ERROR")
        .addData("path", path)
        .addData("hashes", computed + " vs " + hashed())
        .append();
    // A plain store overwrites a Cancelling set during the check, so a unit caught while
    // Validating still ends Failed or Success.
    state_.store(ValidationState::Failed);
}

void ValidationUnit::failNotFound(const std::string& path) {
    Log::info("ValidationUnit not found: " + path);
    Rum::LogData("CValidation", "target not found", "Failed", "ERROR").addData("path", path).append();
    state_.store(ValidationState::Failed);
}

std::optional<fs::path> ValidationUnit::fileToHash() const {
    // The file at the normal path is the one checked: the one the clean-up
    // after a pass keeps as listed.
    const std::optional<fs::path> relative = normalRelativePath(*entry_);
    // The relative path is absolute or climbs out with "..", so the unit fails as not found and
    // nothing is opened.
    if (!relative) {
        Log::info("ValidationUnit outside the validated folder: " + fullPath());
        return std::nullopt;
    }
    return FileOps::resolveInside(*root_, *root_ / *relative);
}

void ValidationUnit::cancel() {
    ValidationState found = state_.load();
    do {
        // Only None and Validating become Cancelling; any other state returns without the log
        // line. A failed exchange reloads found and the check repeats.
        if (found != ValidationState::None && found != ValidationState::Validating) return;
    } while (!state_.compare_exchange_weak(found, ValidationState::Cancelling));
    Log::info("ValidationUnit cancel : " + fullPath());
}

}  // namespace hexora::Worker::Common
