#pragma once
// Checks a folder tree against a scheme (a file list with a SHA-1 per file),
// several files at a time, and leaves the verdict on disk at brokenListPath:
//
// - the scheme cannot be loaded or lists no files: the literal body
//   {"broken":"scheme not found"};
// - targetPath is missing or no folder: {"broken":"path not found"};
// - some file failed: the scheme (its version and header) with only the
//   entries whose file failed, exactly as the scheme writes them, compact
//   JSON with "/" not escaped;
// - every file passed: no list. A list left by an earlier run is removed,
//   and every regular file below targetPath/Contents that the scheme does
//   not list is deleted ("cleanup" record). Paths compare in normal form: a
//   file listed as "Contents/MacOS/../Resources/a" or "Contents/./a" counts
//   as listed and is kept.
//
// A listed file that is missing (or is a folder) fails and enters the list,
// so a repair brings it back. With skipMissingFiles the check passes over
// such entries instead: only for a package that brings just the changed
// files (the unpacked smart-patch package).
//
// A directory that begins with "Hexora.app/" loses every "Hexora.app/" in it
// (the scheme of the game names its files from above the bundle).
//
// Nothing outside targetPath is read or deleted: an entry whose path (its
// local directory joined with its file) is absolute or, in normal form,
// climbs out of targetPath with ".." fails without anything being opened,
// also when missing files are skipped; a ".." that stays inside
// ("Contents/MacOS/../Resources") is an ordinary entry. A file reached
// through a link that points out of the folder counts as missing; only
// regular files are hashed (a pipe or a device fails its entry at once); the
// clean-up never follows a link and deletes only regular files (in the
// launcher's own folders, after giving its user the permissions listing and
// deleting need, see OwnedFolders). The broken list is replaced atomically.
//
// work() on the worker thread: throws Worker::LauncherError (code Failed,
// type "CValidation", state Failed_Validation, a "Failed"/"ERROR" record) only
// when the verdict cannot be written; returns normally otherwise, and quietly
// without writing anything when the run is cancelled. Posts ValidateFiles,
// then progress every 0.01 s, and 100 after a pass.
//
// Memory: a scheme at the size cap whose every entry is broken costs a few
// hundred bytes an entry in all: the units point into the loaded scheme
// instead of copying its texts, the broken list is written straight from the
// scheme's entries, and each entry's record waits in the pending telemetry
// batch as its JSON text.
//
// Ownership: the worker owns its units (validationRequests, shared with
// jobs), which keep the loaded scheme alive; its unit threads are joined
// before work() returns.
#include "engine/ThreadSafeArray.hpp"
#include "engine/Worker.hpp"
#include "services/file/SchemeFormat.hpp"
#include "workers/common/validate/ValidationUnit.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hexora::Worker::Common {

class CValidation : public Worker {
public:
    CValidation(std::shared_ptr<WorkerThread> workerThread, std::string schemePath, std::filesystem::path targetPath,
                std::filesystem::path brokenListPath, bool skipMissingFiles = false);

    void work() override;

    const std::string schemePath;
    const std::filesystem::path targetPath;
    const std::filesystem::path brokenListPath;
    const bool skipMissingFiles;
    /// One unit per checked file, in scheme order; filled by work().
    std::vector<std::shared_ptr<ValidationUnit>> validationRequests;
    /// The queue the unit threads take units from.
    ThreadSafeArray<std::shared_ptr<ValidationUnit>> jobs;

    /// The literal bodies of the broken list.
    static constexpr const char* SchemeNotFoundBody = "{\"broken\":\"scheme not found\"}";
    static constexpr const char* PathNotFoundBody = "{\"broken\":\"path not found\"}";

    /// The scheme directory as it lies below the checked folder: a directory
    /// that begins with "Hexora.app/" loses every occurrence of it.
    static std::string localDirectory(const std::string& directory) {
        return ValidationUnit::localDirectory(directory);
    }

private:
    void writeLiteral(const char* body, const std::string& event, const std::string& dataKey,
                      const std::string& dataValue, const std::string& message) const;
    void makeUnits(const std::shared_ptr<const SchemeFormat>& scheme);
    /// True when `path`, links resolved, is a regular file inside targetPath.
    bool isFileInside(const std::filesystem::path& path) const;
    void removeStaleBrokenList() const;
    /// Deletes the regular files below Contents that no unit checked.
    void cleanUp() const;
    void writeBrokenList(const SchemeFormat& scheme) const;
    [[noreturn]] void fail(const std::string& event, const std::string& dataKey, const std::string& dataValue,
                           const std::string& message) const;
};

}  // namespace hexora::Worker::Common
