/*
 * Runs one zip extraction, tracked by a state under mutex_ and by a lock-free progress that only
 * rises. unzip() claims a None unit by storing a fresh UnzipProgress, extracts while forwarding
 * fractions into progress_, and then settles on Success or Failed. cancel() may come from another
 * thread at any moment. Because state and unzipProgress_ change together under the lock, cancel()
 * either finds no extraction yet, so unzip() then refuses to start, or cancels the one that is
 * running.
 */
#include "workers/common/unpack/UnzipUnit.hpp"

#include "services/archive/ZipExtract.hpp"
#include "services/internal/Log.hpp"
#include "services/rum/LogData.hpp"

#include <algorithm>
#include <cmath>

namespace hexora::Worker::Common {

UnzipUnit::UnzipUnit(std::string sourcePath, std::string targetPath, std::uint64_t keepFreeBytes,
                     std::shared_ptr<Archive::ThreadBudget> budget)
    : sourcePath_(std::move(sourcePath)),
      targetPath_(std::move(targetPath)),
      keepFreeBytes_(keepFreeBytes),
      budget_(std::move(budget)) {}

UnzipUnit::UnzipState UnzipUnit::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool UnzipUnit::isFinal() const {
    const UnzipState current = state();
    return current == UnzipState::Success || current == UnzipState::Failed;
}

std::shared_ptr<Archive::UnzipProgress> UnzipUnit::unzipProgress() const {
    std::lock_guard lock(mutex_);
    return unzipProgress_;
}

void UnzipUnit::raiseProgress(double fraction) {
    // Only success makes the unit whole: the last bytes are written before
    // their CRC is checked, and a unit that then fails must not count as 1.
    fraction = std::min(fraction, std::nextafter(1.0, 0.0));
    double current = progress_.load();
    // On failure compare_exchange_weak reloads current, so the loop ends once ours is stored or
    // another thread stored more. Example: with 0.6 stored, 0.4 changes nothing and 0.7 stores
    // 0.7.
    while (fraction > current && !progress_.compare_exchange_weak(current, fraction)) {
    }
}

void UnzipUnit::cancel() {
    std::shared_ptr<Archive::UnzipProgress> running;
    {
        std::lock_guard lock(mutex_);
        // Success, Failed or an earlier cancel return here, so a second call does nothing.
        if (state_ != UnzipState::None && state_ != UnzipState::Unzipping) return;
        state_ = UnzipState::Cancelling;
        running = unzipProgress_;
    }
    // Called outside the lock. A unit that has not started has no UnzipProgress and is stopped
    // later, when unzip() finds Cancelling.
    if (running && !running->isCancelled()) {
        Log::info("UnzipUnit cancel : " + sourcePath_ + " -> " + targetPath_);
        running->cancel();
    }
}

void UnzipUnit::unzip() {
    UnzipState found;
    auto progress = std::make_shared<Archive::UnzipProgress>();
    {
        std::lock_guard lock(mutex_);
        found = state_;
        // A unit cancelled before it started ends Failed here without extracting. Any other state
        // besides None means it already ran, and it is left as it is.
        if (found == UnzipState::Cancelling) state_ = UnzipState::Failed;
        if (found == UnzipState::None) unzipProgress_ = progress;
    }
    if (found != UnzipState::None) {
        Log::info("UnzipUnit can't start (" + std::to_string(static_cast<int>(found)) + ") : " + sourcePath_ + " -> " +
                  targetPath_);
        return;
    }

    // Fractions flow from the extraction callback through setFractionCompleted and this observer
    // into raiseProgress.
    progress->observe([this](double fraction) { raiseProgress(fraction); });
    std::string failure;
    try {
        Archive::ZipExtract::extract(sourcePath_, targetPath_,
                                     {[&](double fraction) { progress->setFractionCompleted(fraction); },
                                      [&] { return progress->isCancelled(); }, keepFreeBytes_},
                                     budget_.get());
    } catch (const std::exception& error) {
        failure = error.what();
        // An exception with an empty message still counts as a failure, because an empty failure
        // string means success below.
        if (failure.empty()) failure = "unzip failed";
    }
    progress->stopObserving();

    bool cancelling;
    {
        std::lock_guard lock(mutex_);
        // Read under the same lock as the final state, so a cancel that arrived at any point of
        // the run suppresses the failure log and record. A cancelled run whose extraction still
        // finished ends Success.
        cancelling = state_ == UnzipState::Cancelling;
        if (failure.empty()) {
            // This is the only place where progress reaches 1.0.
            progress_.store(1.0);
            state_ = UnzipState::Success;
        } else {
            state_ = UnzipState::Failed;
        }
    }
    if (failure.empty()) {
        Log::info("UnzipUnit success : " + sourcePath_ + " -> " + targetPath_);
    } else if (!cancelling) {
        Log::error("UnzipUnit failed : " + sourcePath_ + " -> " + targetPath_ + " :\n" + failure);
        Rum::LogData("CUnzip", "unzip failed", "Failed", "ERROR")
            .addData("SourcePath", sourcePath_)
            .addData("TargetPath", targetPath_)
            .addData("ErrorDescription", failure)
            .append();
    }
}

}  // namespace hexora::Worker::Common
