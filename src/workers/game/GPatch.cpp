/*
 * Supplies the game's settings to the shared UpdatePipeline. It names the broken list, uses the
 * bundle's Contents as the destination, keeps a backup in the temp folder and treats the storage
 * folder as the owned folder. The game's program is the file that must be startable, and after a
 * patch a clean-up of the temp folder and then GStart are queued. work() runs the pipeline with
 * the update's hash, version and full-patch flag, and onValidationResult hands the result back to
 * it with the same profile.
 */
#include "workers/game/GPatch.hpp"

#include "services/internal/GameProduct.hpp"
#include "services/internal/Paths.hpp"
#include "workers/common/patch/CCleanUp.hpp"
#include "workers/common/patch/PatchRules.hpp"
#include "workers/road/UpdatePipeline.hpp"
#include "workers/game/GStart.hpp"

namespace hexora::Worker::Hexora {

const Common::UpdatePipelineProfile& GPatch::profile() {
    // Built once, on the first call; the lambdas read their paths only when the pipeline calls
    // them.
    static const Common::UpdatePipelineProfile game{
        .workerName = "GPatch",
        .brokenListName = GameProduct::BrokenListName,
        .destination = [] { return GameProduct::bundlePath() / "Contents"; },
        .backupLocation = [] { return tempPath() / Common::BackupBundleName; },
        .ownedFolder = [] { return storagePath(); },
        // The game's program and Info.plist, whatever identifier it carries:
        // GLoadVersion reports a foreign one and the game is still started.
        .startable =
            [] {
                const auto contents = GameProduct::bundlePath() / "Contents";
                // The path is taken relative to Contents: a program at
                // <bundle>/Contents/MacOS/Hexora gives MacOS/Hexora.
                return Common::StartableBundle{GameProduct::executablePath().lexically_relative(contents),
                                               std::nullopt};
            },
        .fileByFileWithoutSwap = false,
        .afterPatch =
            [](const std::shared_ptr<WorkerThread>& thread, const std::filesystem::path& temp) {
                return Common::UpdatePipelineProfile::Workers{
                    std::make_shared<Common::CCleanUp>(thread, std::vector<std::filesystem::path>{temp}),
                    std::make_shared<GStart>(thread)};
            },
        .integrityMessage = "Game integrity check failed after download",
        .downloadedEvent = "Downloaded Game",
        .onValidationResult = &GPatch::onValidationResult,
    };
    return game;
}

void GPatch::work() {
    Common::UpdatePipeline(*this, profile(), {updateHash, updateVersion, isFullPatch}).work();
}

void GPatch::onValidationResult(const std::shared_ptr<WorkerThread>& thread, const std::filesystem::path& temp,
                                const Common::UpdatePackage& package, bool passed) {
    Common::UpdatePipeline::onValidationResult(thread, profile(), temp, package, passed);
}

}  // namespace hexora::Worker::Hexora
