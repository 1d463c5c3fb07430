/*
 * Tracks one file's download as a small state machine under mutex_. The constructor takes the
 * list's rotation and builds url_. start() moves None to Downloading and runs fetchFile without
 * the lock, and finish() records Success, or Failed with retryPending_ when the rotation allows
 * another domain. retry() resets the unit to None on the next domain. cancel() and refuse() set
 * cancelled_, which blocks every later retry. progress_ and abort_ are atomics so the fetch
 * callbacks can use them while start() holds no lock.
 */
#include "workers/common/download/DownloadUnit.hpp"

#include "services/api/ApiDomains.hpp"
#include "services/internal/Log.hpp"
#include "services/rum/LogData.hpp"
#include "workers/common/download/FileFetch.hpp"

namespace hexora::Worker::Common {
namespace {

// Gives the numeric state for log lines.
int raw(DownloadUnit::DownloadState state) { return static_cast<int>(state); }

}  // namespace

// The inverse of the enum's raw values: for example, -1 gives Failed and 4 gives nullopt.
std::optional<DownloadUnit::DownloadState> DownloadUnit::downloadStateFromRawValue(int value) {
    switch (value) {
        case 0: return DownloadState::None;
        case 1: return DownloadState::Downloading;
        case 2: return DownloadState::Cancelling;
        case 3: return DownloadState::Success;
        case -1: return DownloadState::Failed;
        default: return std::nullopt;
    }
}

std::string DownloadUnit::buildUrl(std::int64_t index, const std::string& path) {
    const auto list = ApiDomains::fileList();
    // With no list the base is empty, and joinUrl then yields an address that starts with "/" and
    // has no host.
    const std::string base = list ? list->urlAt(index) : std::string();
    return joinUrl(joinUrl(base, ApiDomains::CdnPath::Update), path);
}

DownloadUnit::DownloadUnit(std::string downloadUrl, std::string targetPath, std::uint64_t keepFreeBytes)
    : downloadUrl_(std::move(downloadUrl)),
      targetPath_(std::move(targetPath)),
      keepFreeBytes_(keepFreeBytes),
      rotation_(ApiDomains::fileList().get()),
      url_(buildUrl(rotation_.index(), downloadUrl_)) {}

std::int64_t DownloadUnit::retryCount() const {
    std::lock_guard lock(mutex_);
    return rotation_.attemptsLeft();
}

std::int64_t DownloadUnit::currentIndex() const {
    std::lock_guard lock(mutex_);
    return rotation_.index();
}

bool DownloadUnit::mayRetry() const {
    std::lock_guard lock(mutex_);
    return rotation_.mayMoveOn();
}

// The rotation is copied under the lock and answered outside it, so the storeIndex callback and
// the list update never run while mutex_ is held.
void DownloadUnit::domainAnswered(const StoreDomainIndex& storeIndex) const {
    const DomainRotation rotation = [this] {
        std::lock_guard lock(mutex_);
        return rotation_;
    }();
    if (const auto list = ApiDomains::fileList()) rotation.answered(*list, storeIndex);
}

std::string DownloadUnit::url() const {
    std::lock_guard lock(mutex_);
    return url_;
}

DownloadUnit::DownloadState DownloadUnit::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool DownloadUnit::isFinal() const {
    std::lock_guard lock(mutex_);
    // Failed with retryPending_ set is not final, because another domain is still to be tried.
    return state_ == DownloadState::Success || (state_ == DownloadState::Failed && !retryPending_);
}

bool DownloadUnit::retry() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    state_ = DownloadState::None;
    retryPending_ = false;
    // moveOn takes the list as it is now, which may differ from the one the unit was made with.
    rotation_.moveOn(ApiDomains::fileList().get());
    url_ = buildUrl(rotation_.index(), downloadUrl_);
    return true;
}

void DownloadUnit::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    retryPending_ = false;
    // Success, Failed or Cancelling stay as they are, but cancelled_ still prevents any retry.
    if (state_ != DownloadState::None && state_ != DownloadState::Downloading) return;
    state_ = DownloadState::Cancelling;
    // The fetch's shouldAbort reads this flag without the lock.
    abort_.store(true);
    Log::info("DownloadUnit cancel : " + url_ + " -> " + targetPath_);
}

void DownloadUnit::refuse(const std::string& reason) {
    {
        std::lock_guard lock(mutex_);
        // Set before finish so that retryPending_ comes out false. The record then carries
        // ErrorCode "0".
        cancelled_ = true;
    }
    finish(0, reason, false);
}

void DownloadUnit::start() {
    std::string attemptUrl;
    {
        std::lock_guard lock(mutex_);
        if (state_ != DownloadState::None) {
            // This is a unit cancelled before its transfer began. It ends Failed without a fetch,
            // and retryPending_ stays false because cancel cleared it.
            if (state_ == DownloadState::Cancelling) state_ = DownloadState::Failed;
            Log::info("DownloadUnit can't start (" + std::to_string(raw(state_)) + ") : " + url_ + " -> " +
                      targetPath_);
            return;
        }
        // The state is claimed under the lock, then the lock is released for the whole transfer so
        // cancel() and state() can run meanwhile.
        state_ = DownloadState::Downloading;
        attemptUrl = url_;
    }
    Log::info("DownloadUnit start : " + attemptUrl + " -> " + targetPath_);

    FileFetchCallbacks callbacks;
    callbacks.shouldAbort = [this] { return abort_.load(); };
    callbacks.onProgress = [this](double fraction) { progress_.store(fraction); };
    const FileFetchResult result = fetchFile(attemptUrl, targetPath_, callbacks, keepFreeBytes_);
    finish(result.status, result.error, result.succeeded);
}

void DownloadUnit::finish(long status, const std::string& errorText, bool succeeded) {
    std::lock_guard lock(mutex_);
    if (succeeded) {
        // Progress is forced to 1 even when no length was announced and no fraction was ever
        // reported.
        progress_.store(1.0);
        state_ = DownloadState::Success;
        Log::info("DownloadUnit finished : " + url_ + " -> " + targetPath_);
        return;
    }
    // This logs the state before it changes, which is Downloading, or None for a refused unit.
    Log::error("DownloadUnit has error: " + std::to_string(raw(state_)) + ", " + std::to_string(status) + ", " +
              errorText);
    Rum::LogData record("CDownload", "download", "Failed", "ERROR");
    record.addData("Uri", url_).addData("ErrorCode", std::to_string(status)).addData("ErrorDescription", errorText);
    record.append();
    // A body that arrived whole but could not be put in place is no file.
    if (progress_.load() >= 1.0) progress_.store(0.0);
    state_ = DownloadState::Failed;
    // The failure is final when the unit was cancelled or the rotation is exhausted.
    retryPending_ = !cancelled_ && rotation_.mayMoveOn();
}

}  // namespace hexora::Worker::Common
