/*
 * Lists what killed launcher runs left behind, for LCheckProcess's clean-up to remove. find()
 * walks a fixed list of owner paths and takes the temporary siblings FileOps reports for each,
 * sorted owner by owner. It adds the backup itself when the launcher's Contents is a folder, and
 * then the write-test files of processes that no longer run. testFileProcess picks out those files
 * by exact name, and deadTestFiles checks each one against the process table.
 */
#include "workers/launcher/StartupLeftovers.hpp"

#include "platform/FileOps.hpp"
#include "platform/ProcessTable.hpp"
#include "services/internal/GameProduct.hpp"
#include "services/internal/LauncherProduct.hpp"
#include "services/internal/Paths.hpp"
#include "workers/launcher/LBoot.hpp"
#include "workers/launcher/LLoadSettings.hpp"
#include "workers/launcher/LPatch.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace hexora::Worker::Launcher::StartupLeftovers {
namespace fs = std::filesystem;
namespace {

// The process whose write test `name` is ("test.file." and its id, written
// as the boot check writes it); nullopt for any other name.
std::optional<std::int32_t> testFileProcess(const std::string& name) {
    const std::string prefix = std::string(LBoot::TestFileName) + ".";
    // At least one character must follow the prefix, so the bare prefix itself is refused.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::int32_t process = 0;
    const char* digits = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(digits, end, process);
    // from_chars must use up the rest of the name; zero and negative ids are refused.
    if (error != std::errc() || stop != end || process <= 0) return std::nullopt;
    // The round trip refuses forms from_chars accepts but to_string never writes:
    // "<TestFileName>.007" parses as 7 but rebuilds as "<TestFileName>.7", so it is not taken.
    if (prefix + std::to_string(process) != name) return std::nullopt;  // "+1", "007"
    return process;
}

// The write tests' files in the storage folder whose process no longer runs.
std::vector<fs::path> deadTestFiles(const fs::path& storage) {
    std::vector<fs::path> found;
    const auto processes = platform::ProcessTable::current();
    std::error_code error;
    // An error opening or stepping the folder ends the scan with what was found so far; a missing
    // storage folder gives none.
    for (fs::directory_iterator it(storage, error), end; !error && it != end; it.increment(error)) {
        const auto process = testFileProcess(it->path().filename().string());
        // The name is checked first, so isRegularFile runs only for candidates; anything FileOps
        // does not call a regular file is left.
        if (!process || !FileOps::isRegularFile(it->path())) continue;
        // This launcher is running, so its own file is never listed.
        if (!processes->runningProcess(*process)) found.push_back(it->path());
    }
    // Sorted so the order does not depend on the directory's listing order.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<fs::path> find() {
    const fs::path storage = storagePath();
    const fs::path backup = LPatch::profile().backupLocation();
    const fs::path launcherContents = bundleRootPath() / "Contents";
    const fs::path owners[] = {
        storage / LLoadSettings::FileName,
        storage / LauncherProduct::SchemeArchiveName,
        storage / LauncherProduct::SchemeName,
        storage / LauncherProduct::BrokenListName,
        storage / GameProduct::SchemeArchiveName,
        storage / GameProduct::SchemeName,
        storage / GameProduct::BrokenListName,
        launcherContents,
        GameProduct::bundlePath() / "Contents",
        backup,
    };
    std::vector<fs::path> found;
    for (const fs::path& owner : owners) {
        auto siblings = FileOps::temporarySiblingsOf(owner);
        std::sort(siblings.begin(), siblings.end());
        found.insert(found.end(), siblings.begin(), siblings.end());
    }
    // The backup is listed only when it exists and the running launcher's bundle has its Contents
    // folder.
    if (FileOps::itemExists(backup) && FileOps::isFolder(launcherContents)) found.push_back(backup);
    const auto testFiles = deadTestFiles(storage);
    found.insert(found.end(), testFiles.begin(), testFiles.end());
    return found;
}

}  // namespace hexora::Worker::Launcher::StartupLeftovers
