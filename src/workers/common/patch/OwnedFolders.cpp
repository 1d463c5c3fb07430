/*
 * Maps a path to the owned root that holds it and grants owner access before a change there; any
 * failure is swallowed, so callers see the same outcome as without it.
 */
#include "workers/common/patch/OwnedFolders.hpp"

#include "platform/FileOps.hpp"
#include "services/internal/Paths.hpp"

#include <algorithm>

namespace hexora::Worker::Common::OwnedFolders {
namespace fs = std::filesystem;
namespace {

bool isBelow(const fs::path& root, const fs::path& path) {
    // Compares components as written, without resolving: root /a/b holds /a/b/c but not /a/bc (b
    // differs from bc) and not /a/b itself; an empty root holds nothing.
    if (root.empty() || path == root) return false;
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

std::optional<fs::path> holding(const fs::path& path) {
    // The bundle root is tried first, and the first root that holds the path wins.
    for (const fs::path& root : {bundleRootPath(), Paths::applicationSupportLocation()}) {
        if (isBelow(root, path)) return root;
    }
    return std::nullopt;
}

void prepareToChange(const fs::path& path) noexcept {
    try {
        if (const auto root = holding(path)) FileOps::grantOwnerAccess(*root, path);
    } catch (const std::exception&) {
        // Nothing granted: the work that follows fails as it would have.
    }
}

bool removeAll(const fs::path& path, std::error_code& error) noexcept {
    prepareToChange(path);
    return FileOps::removeAll(path, error);
}

}  // namespace hexora::Worker::Common::OwnedFolders
