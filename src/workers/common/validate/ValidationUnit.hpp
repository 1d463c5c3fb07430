#pragma once
// One file of a CValidation run: a scheme entry below the validated folder.
// validate() hashes the file (streaming, constant memory) and compares the
// text with the entry's hash exactly (no case folding, no trimming): a match
// is Success with progress 1; a missing file, a folder, an unreadable file or
// another hash is Failed with progress 0 and a "target not found" or "hash
// mismatch" record.
//
// The file checked is the one at the entry's relative path in normal form
// ("Contents/MacOS/../Resources/a" is "Contents/Resources/a"), the path the
// clean-up after a pass compares. Nothing outside the folder is opened: an
// entry whose normal path is absolute or climbs out of the folder fails as
// not found without touching the disk, and a path whose links resolve
// outside the folder fails as not found too. Only regular files are hashed;
// a pipe, socket or device fails at once (its hash is absent).
//
// A run may make one unit per entry of a scheme of hundreds of thousands, all
// before the first check: a unit holds no text of its own. It points into
// the run's scheme (which it keeps alive) and shares the folder with the
// other units; fullPath() is put together when asked for.
//
// Thread: validate() runs on a unit thread; cancel(), state(), progress() and
// isFinal() may be called from any thread (the worker thread polls them); the
// state is one atomic value. Held by std::shared_ptr (the unit list and the
// jobs queue share it). Nothing here throws, except fullPath() (std::bad_alloc).
#include "services/file/SchemeFileInfo.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace hexora::Worker::Common {

class ValidationUnit {
public:
    enum class ValidationState : int { None = 0, Validating = 1, Cancelling = 2, Success = 3, Failed = -1, Cancelled = -2 };

    /// The unit of `entry`, whose file lies at `root` joined with
    /// relativePath(*entry). Both must be present.
    ValidationUnit(std::shared_ptr<const SchemeFileInfo> entry, std::shared_ptr<const std::filesystem::path> root);
    virtual ~ValidationUnit() = default;
    ValidationUnit(const ValidationUnit&) = delete;
    ValidationUnit& operator=(const ValidationUnit&) = delete;

    /// Checks the file when the unit is None; a Cancelling unit becomes
    /// Cancelled without a check; other states only log.
    virtual void validate();
    /// Marks a None or Validating unit Cancelling; other states stay. A unit
    /// caught while Validating still ends Success or Failed.
    void cancel();

    /// The file to check: the folder joined with the entry's relative path.
    std::string fullPath() const;
    /// The hash the scheme gives for the file.
    const std::string& hashed() const { return entry_->hash; }
    /// The scheme entry the unit was made from.
    const SchemeFileInfo& entry() const { return *entry_; }
    /// 1 once the file matched (Success), else 0.
    double progress() const { return state() == ValidationState::Success ? 1.0 : 0.0; }
    ValidationState state() const { return state_.load(); }
    /// Success, Failed or Cancelled.
    bool isFinal() const;

    /// Where an entry's file lies below the validated folder: its directory,
    /// which loses every "Hexora.app/" in it when it begins with one (the
    /// scheme of the game names its files from above the bundle), joined
    /// with its file name.
    static std::filesystem::path relativePath(const SchemeFileInfo& entry);
    /// relativePath() in normal form when it names a place in the folder;
    /// nullopt when it is absolute or climbs out with "..".
    static std::optional<std::filesystem::path> normalRelativePath(const SchemeFileInfo& entry);
    /// The directory part of relativePath().
    static std::string localDirectory(const std::string& directory);

private:
    /// The file to hash, links resolved; nullopt when it lies outside the
    /// folder or cannot be resolved.
    std::optional<std::filesystem::path> fileToHash() const;
    /// Failed, with the "target not found" line and record.
    void failNotFound(const std::string& path);

    const std::shared_ptr<const SchemeFileInfo> entry_;
    const std::shared_ptr<const std::filesystem::path> root_;
    std::atomic<ValidationState> state_{ValidationState::None};
};

}  // namespace hexora::Worker::Common
