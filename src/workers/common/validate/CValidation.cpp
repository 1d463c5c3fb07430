#include "workers/common/validate/CValidation.hpp"

#include "engine/LauncherError.hpp"
#include "platform/FileOps.hpp"
#include "services/file/Schemes.hpp"
#include "services/internal/Log.hpp"
#include "services/rum/LogData.hpp"
#include "workers/common/MultiFileWorker.hpp"
#include "workers/common/patch/OwnedFolders.hpp"
#include "workers/common/validate/ValidationThread.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace hexora::Worker::Common {
namespace fs = std::filesystem;

CValidation::CValidation(std::shared_ptr<WorkerThread> workerThread, std::string schemePathIn,
                         fs::path targetPathIn, fs::path brokenListPathIn, bool skipMissingFilesIn)
    : Worker(std::move(workerThread)),
      schemePath(std::move(schemePathIn)),
      targetPath(std::move(targetPathIn)),
      brokenListPath(std::move(brokenListPathIn)),
      skipMissingFiles(skipMissingFilesIn) {}

void CValidation::fail(const std::string& event, const std::string& dataKey, const std::string& dataValue,
                       const std::string& message) const {
    Rum::LogData record("CValidation", event, "Failed", "ERROR");
    record.addData(dataKey, dataValue);
    throw LauncherError::failure("CValidation", message, LauncherState::Failed_Validation, record);
}

void CValidation::writeLiteral(const char* body, const std::string& event, const std::string& dataKey,
                               const std::string& dataValue, const std::string& message) const {
    const fs::path path = brokenListPath.lexically_normal();
    std::error_code error;
    if (FileOps::itemExists(path)) fs::remove_all(path, error);
    if (error || !FileOps::replaceAtomically(path, body)) fail(event, dataKey, dataValue, message);
}

void CValidation::makeUnits(const std::shared_ptr<const SchemeFormat>& scheme) {
    // Every unit shares the folder and points into the scheme: a unit costs
    // the same few words however long its path.
    const auto root = std::make_shared<const fs::path>(targetPath);
    validationRequests.reserve(scheme->files.size());
    for (const SchemeFileInfo& info : scheme->files) {
        // An entry whose normal path leaves the folder is never looked at: its
        // unit fails without touching the disk, also when missing files are skipped.
        if (skipMissingFiles) {
            const std::optional<fs::path> relative = ValidationUnit::normalRelativePath(info);
            if (relative && !isFileInside(targetPath / *relative)) continue;
        }
        auto unit = std::make_shared<ValidationUnit>(std::shared_ptr<const SchemeFileInfo>(scheme, &info), root);
        validationRequests.push_back(unit);
        jobs.append(std::move(unit));
    }
}

bool CValidation::isFileInside(const fs::path& path) const {
    const auto resolved = FileOps::resolveInside(targetPath, path);
    std::error_code error;
    return resolved && fs::is_regular_file(*resolved, error);
}

void CValidation::removeStaleBrokenList() const {
    if (!FileOps::itemExists(brokenListPath)) return;
    std::error_code error;
    fs::remove_all(brokenListPath, error);
    if (error) Log::error("Failed to delete previous broken list : " + error.message());
}

void CValidation::cleanUp() const {
    // Links are never followed: a linked Contents is not the bundle's own
    // folder, and a link below it is an entry of its own, never a folder to
    // descend into. Only regular files are deleted.
    const fs::path contents = targetPath / "Contents";
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(contents, error))) {
        Log::info("Failed to list files for cleanup : " + contents.string() + " is a symbolic link");
        return;
    }
    // In the launcher's own folders, folders made unreadable or unwritable
    // do not keep the unlisted files.
    OwnedFolders::prepareToChange(contents);
    std::vector<fs::path> listed;
    for (fs::recursive_directory_iterator it(contents, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        if (it->symlink_status(typeError).type() == fs::file_type::regular) listed.push_back(it->path());
    }
    if (error) {
        Log::info("Failed to list files for cleanup : " + error.message());
        return;
    }
    // The paths the units checked, in normal form on both sides, so a listed
    // file named through "." or ".." is kept (after a pass every unit names a
    // place inside the folder). Looked up once per file of the tree: a set,
    // so a bundle of many files costs no more per file than a small one.
    std::unordered_set<std::string> checked;
    checked.reserve(validationRequests.size());
    for (const auto& unit : validationRequests) {
        if (const auto relative = ValidationUnit::normalRelativePath(unit->entry()))
            checked.insert((targetPath / *relative).lexically_normal().string());
    }
    std::string notes;
    for (const fs::path& path : listed) {
        const std::string text = path.lexically_normal().string();
        if (checked.count(text)) continue;
        if (!FileOps::isRegularFile(path)) continue;
        std::error_code removeError;
        fs::remove(path, removeError);
        if (!notes.empty()) notes += "\n";
        notes += (removeError ? "[x] " : "[o] ") + path.string();
    }
    if (!notes.empty())
        Rum::LogData("CValidation", "cleanup", "Succeeded", "INFO").addData("clearedFiles", notes).append();
}

void CValidation::writeBrokenList(const SchemeFormat& scheme) const {
    if (FileOps::itemExists(brokenListPath)) {
        std::error_code error;
        fs::remove_all(brokenListPath, error);
        if (error)
            fail("prev broken list file delete", "brokenListPath", brokenListPath.string(),
                 "failed to delete previous broken list file");
    }
    // The failed units' entries as the scheme writes them, in unit order,
    // written straight from the scheme ("/" never escaped).
    std::vector<const SchemeFileInfo*> broken;
    for (const auto& unit : validationRequests) {
        if (unit->state() == ValidationUnit::ValidationState::Failed) broken.push_back(&unit->entry());
    }
    if (!FileOps::replaceAtomically(brokenListPath, SchemeFormat::encode(scheme.version, scheme.header, broken)))
        fail("broken list file save", "brokenListPath", brokenListPath.string(), "failed to save broken list file");
}

void CValidation::work() {
    Schemes schemes(schemePath);
    schemes.load();
    if (!schemes.scheme || schemes.scheme->files.empty()) {
        writeLiteral(SchemeNotFoundBody, "loadSchemes", "path", schemePath, "cannot load scheme");
        return;
    }
    // Moved, not copied: the units point into it.
    const auto scheme = std::make_shared<const SchemeFormat>(std::move(*schemes.scheme));
    schemes.scheme.reset();
    if (MultiFile::isCancelled(*this)) return;
    std::error_code error;
    if (!fs::is_directory(targetPath, error)) {
        writeLiteral(PathNotFoundBody, "path not found", "path", targetPath.string(),
                     targetPath.string() + " not found");
        return;
    }
    if (MultiFile::isCancelled(*this)) return;
    MultiFile::postState(*this, LauncherState::ValidateFiles);

    makeUnits(scheme);

    // Each unit thread runs one check to its end.
    const MultiFileOutcome outcome =
        MultiFile::runUnits<ValidationUnit>(*this, validationRequests, [this] { ValidationThread(*this).main(); });
    if (outcome.cancelled) return;

    if (outcome.passed()) {
        Rum::LogData("CValidation", "completed", "Succeeded", "INFO").addData("targetPath", targetPath.string()).append();
        removeStaleBrokenList();
        MultiFile::postProgress(*this, 100.0);
        MultiFile::pauseAfterPassedStep(*this);
        cleanUp();
        return;
    }
    Log::info("Validation failed : " + std::to_string(outcome.sum) + " " + std::to_string(outcome.count));
    writeBrokenList(*scheme);
}

}  // namespace hexora::Worker::Common
