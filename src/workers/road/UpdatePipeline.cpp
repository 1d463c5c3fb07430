/*
 * Runs the update road that LPatch and GPatch share. work() checks that the package's name and
 * hash are plain names, empties temp, and queues download, unzip, validation and the validation
 * check. The check's callback reaches onValidationResult, which queues CPatch or CSmartPatch and
 * then the profile's next workers. Each of these steps gets packageCleanUp as its failure
 * clean-up. The callbacks hold the profile by reference, which is why it must outlive them.
 */
#include "workers/road/UpdatePipeline.hpp"

#include "engine/LauncherError.hpp"
#include "platform/FileOps.hpp"
#include "services/internal/Log.hpp"
#include "services/internal/Path.hpp"
#include "services/internal/Paths.hpp"
#include "services/rum/LogData.hpp"
#include "workers/common/download/CDownload.hpp"
#include "workers/common/patch/CPatch.hpp"
#include "workers/common/patch/CSmartPatch.hpp"
#include "workers/common/patch/OwnedFolders.hpp"
#include "workers/common/unpack/CUnzip.hpp"
#include "workers/common/validate/CCheckValidationResult.hpp"
#include "workers/common/validate/CValidation.hpp"

namespace hexora::Worker::Common {
namespace fs = std::filesystem;

// The worker and the profile are held by reference; the package is moved in.
UpdatePipeline::UpdatePipeline(const Worker& worker, const UpdatePipelineProfile& profile, Package package)
    : worker_(worker), profile_(profile), package_(std::move(package)) {}

void UpdatePipeline::requirePlainHash(const std::string& workerName, const std::string& hash) {
    // The hash becomes a folder name in the download, so it must be checked before any request.
    if (FileOps::isPlainName(hash)) return;
    Rum::LogData record(workerName, "invalid package hash", "Failed", "ERROR");
    record.addData("updateHash", hash);
    throw LauncherError::failure(workerName, "invalid package hash: " + hash,
                                 LauncherState::Failed_Api_Unavailable_Version, record);
}

void UpdatePipeline::work() const {
    const std::string& version = package_.updateVersion;
    // Checked before temp is cleared, so a bad name leaves the disk untouched.
    if (!FileOps::isPlainName(version)) {
        Rum::LogData record(profile_.workerName, "invalid package name", "Failed", "ERROR");
        record.addData("updateVersion", version);
        throw LauncherError::failure(profile_.workerName, "invalid package name: " + version,
                                     LauncherState::Failed_Api_Unavailable_Version, record);
    }
    requirePlainHash(profile_.workerName, package_.updateHash);
    const fs::path temp = tempPath();
    // Best effort: a failure is only logged, and the download writes into whatever temp still
    // holds.
    try {
        Path::clear(temp);
    } catch (const std::exception& error) {
        Log::warning(profile_.workerName + ": cannot clear temp : " + error.what());
    }

    const auto thread = worker_.workerThread();
    const fs::path unpacked = temp / version;
    const fs::path brokenList = temp / profile_.brokenListName;
    const UpdatePipelineProfile& profile = profile_;
    // A copy for the result callback, which runs after work() returns; the profile, in contrast,
    // is captured by reference.
    const Package package = package_;
    // Captures by reference; it is used only inside work(), while its locals live.
    const auto queue = [&](std::shared_ptr<WorkerBase> step) {
        step->setFailureCleanUp(packageCleanUp(profile, temp));
        worker_.enqueue(std::move(step));
    };
    // The server folder is the hash and the local file is V.zip in temp; both names passed the
    // checks above.
    queue(std::make_shared<CDownload>(thread, std::vector<std::string>{package_.updateHash},
                                      std::vector<std::string>{version + ".zip"}, temp.string()));
    // unpacked + ".zip" is temp/V.zip, the file the download just wrote; CUnzip's target is temp
    // itself, so the archive's top folder becomes temp/V.
    queue(std::make_shared<CUnzip>(thread, std::vector<std::string>{unpacked.string() + ".zip"},
                                   std::vector<std::string>{temp.string()}));
    // The last argument is true only for a smart patch, so a full package must hold every file the
    // scheme lists.
    queue(std::make_shared<CValidation>(thread, (unpacked / "scheme.json").string(), unpacked / "Hexora.app",
                                        brokenList, !package_.isFullPatch));
    queue(std::make_shared<CCheckValidationResult>(thread, brokenList, [thread, &profile, temp, package](bool passed) {
        profile.onValidationResult(thread, temp, package, passed);
    }));
}

// The backup location is read when the clean-up is made, not when it runs.
std::function<void()> UpdatePipeline::packageCleanUp(const UpdatePipelineProfile& profile, const fs::path& temp) {
    const fs::path backup = profile.backupLocation();
    return [temp, backup] {
        // The backup of the installed bundle may lie in temp: a patch that
        // could not put it back leaves the only whole copy there.
        if (!FileOps::isFolder(temp)) return;
        std::error_code error;
        // An error while listing ends the loop; what was removed so far stays removed.
        for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
            // path equality is lexical, so the backup is skipped only when backupLocation() spells
            // it as temp followed by its name.
            if (it->path() == backup) continue;
            std::error_code ignored;
            // Each removal is best effort, so one failure does not stop the rest.
            OwnedFolders::removeAll(it->path(), ignored);
        }
        Log::info("UpdatePipeline: the package was removed from temp after a failed step");
    };
}

void UpdatePipeline::onValidationResult(const std::shared_ptr<WorkerThread>& thread,
                                        const UpdatePipelineProfile& profile, const fs::path& temp,
                                        const Package& package, bool passed) {
    if (!passed) {
        // Thrown before any patch is queued, so nothing installed is touched.
        throw LauncherError::failure("CCheckValidationResult", profile.integrityMessage, LauncherState::Failed_Validation,
                                     Rum::LogData("CCheckValidationResult", profile.downloadedEvent, "Failed", "INFO"));
    }
    const fs::path source = temp / package.updateVersion / "Hexora.app" / "Contents";
    PatchRules rules;
    // ownedFolder and startable are optional in the profile; when one is empty, that field of the
    // rules keeps its default.
    if (profile.ownedFolder) rules.ownedPath = profile.ownedFolder();
    if (profile.startable) rules.startable = profile.startable();
    rules.fileByFileWithoutSwap = profile.fileByFileWithoutSwap;
    std::shared_ptr<WorkerBase> patch;
    // A full package replaces the whole Contents; otherwise CSmartPatch applies the partial
    // package.
    if (package.isFullPatch)
        patch = std::make_shared<CPatch>(thread, source, profile.destination(), profile.backupLocation(), rules);
    else
        patch = std::make_shared<CSmartPatch>(thread, source, profile.destination(), profile.backupLocation(), rules);
    patch->setFailureCleanUp(packageCleanUp(profile, temp));
    // Appended straight to the thread's list, since this static method has no Worker to enqueue
    // through.
    thread->workers().append(std::move(patch));
    // Appended after the patch, so the profile's next workers run only once the patch is queued
    // before them.
    for (auto& next : profile.afterPatch(thread, temp)) thread->workers().append(std::move(next));
}

}  // namespace hexora::Worker::Common
