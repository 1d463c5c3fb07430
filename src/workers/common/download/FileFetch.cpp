/*
 * Keeps the process-wide transfer bounds behind a mutex and implements fetchFile. fetchFile
 * creates the target's folders, reserves a temporary sibling, copies the bounds, reserve, cap and
 * abort callback into Http::Options, downloads into the sibling and renames it onto the target
 * only on success. Every failure path removes the sibling. joinUrl and stepKeepFreeBytes are the
 * helpers the download workers use to build addresses and measure reserves.
 */
#include "workers/common/download/FileFetch.hpp"

#include "platform/FileOps.hpp"
#include "services/http/HttpClient.hpp"
#include "services/internal/FreeSpaceReserve.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace hexora::Worker::Common {
namespace fs = std::filesystem;
namespace {

// Readers copy the bounds under the lock, so a concurrent setFileFetchBounds never hands them a
// half-written set.
std::mutex boundsMutex;
FileFetchBounds currentBounds;

// Only used for cleanup, so a failed removal is ignored.
void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

FileFetchBounds fileFetchBounds() {
    std::lock_guard lock(boundsMutex);
    return currentBounds;
}

void setFileFetchBounds(const FileFetchBounds& bounds) {
    std::lock_guard lock(boundsMutex);
    currentBounds = bounds;
}

std::uint64_t stepKeepFreeBytes(const std::string& place) {
    return FreeSpaceReserve::forStep(place, fileFetchBounds().keepFreeBytes);
}

std::string joinUrl(const std::string& base, const std::string& path) {
    std::string trimmedBase = base;
    while (!trimmedBase.empty() && trimmedBase.back() == '/') trimmedBase.pop_back();
    std::size_t start = 0;
    while (start < path.size() && path[start] == '/') ++start;
    return trimmedBase + "/" + path.substr(start);
}

FileFetchResult fetchFile(const std::string& url, const std::string& targetPath, const FileFetchCallbacks& callbacks,
                          std::uint64_t keepFreeBytes, std::uint64_t maxBytes) {
    FileFetchResult outcome;
    const fs::path target(targetPath);
    std::error_code error;
    // A bare file name has no parent folder to create.
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), error);
        if (error) {
            outcome.error = "Could not create " + target.parent_path().string() + ": " + error.message();
            return outcome;
        }
    }

    auto reserved = FileOps::createTemporarySibling(target, error);
    if (!reserved) {
        outcome.error = "Could not create a file next to " + targetPath + ": " + error.message();
        return outcome;
    }
    // Only the unique name is kept; the download reopens the file by path.
    reserved->descriptor.close();
    const fs::path temporary = reserved->path;
    const FileFetchBounds bounds = fileFetchBounds();
    Http::Options options;
    options.timeoutSec = bounds.idleTimeoutSec;
    options.connectTimeoutSec = bounds.connectTimeoutSec;
    options.minBytesPerSec = bounds.minBytesPerSec;
    options.maxUnannouncedDownloadBytes = bounds.maxUnannouncedBytes;
    options.keepFreeBytes = keepFreeBytes;
    options.maxDownloadBytes = maxBytes;
    options.shouldAbort = callbacks.shouldAbort;
    // Fractions are reported only when a length is announced and are clamped to 1. Returning false
    // stops the transfer when shouldAbort answers true.
    const Http::DownloadProgress progress = [&](std::uint64_t written, std::uint64_t expected) {
        if (callbacks.onProgress && expected > 0) {
            callbacks.onProgress(std::min(1.0, static_cast<double>(written) / static_cast<double>(expected)));
        }
        return !(callbacks.shouldAbort && callbacks.shouldAbort());
    };
    const Http::Result reply = Http::download(url, temporary, options, progress);
    outcome.status = reply.status;
    outcome.error = reply.error;
    // A whole non-2xx reply also ends here, with its status and possibly an empty error.
    if (!reply.succeeded()) {
        removeQuietly(temporary);
        return outcome;
    }
    // The previous file at the target is replaced only at this point.
    if (!FileOps::renameItem(temporary, target, error)) {
        removeQuietly(temporary);
        outcome.error = "Could not move the download to " + targetPath + ": " + error.message();
        return outcome;
    }
    outcome.succeeded = true;
    return outcome;
}

}  // namespace hexora::Worker::Common
