// FileOps: permissions granted in a folder of one's own (see FileOps.hpp).
#include "platform/FileOps.hpp"

#include "platform/FileSystem.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace hexora::FileOps {
namespace fs = std::filesystem;
namespace {

constexpr mode_t Search = S_IXUSR;
constexpr mode_t ListAndChange = S_IRWXU;

// Gives the folder `folder` the owner bits `wanted` it lacks. False, with
// nothing changed, where the walk must stop: nothing there, a link, not a
// folder, or another user's.
bool grantFolder(platform::FileSystem& fileSystem, const fs::path& folder, mode_t wanted) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & wanted) != wanted) fileSystem.changeMode(folder, (info.st_mode & 07777) | wanted);
    return true;
}

// Every folder of the tree at `folder`, the top first; links are entries of
// their own, never folders to enter.
void grantTree(platform::FileSystem& fileSystem, const fs::path& folder) {
    if (!grantFolder(fileSystem, folder, ListAndChange)) return;
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->symlink_status(typeError).type() == fs::file_type::directory) folders.push_back(it->path());
    }
    for (const fs::path& each : folders) grantTree(fileSystem, each);
}

// The components of `path` below `root`; empty unless `path` lies below it.
std::vector<fs::path> partsBelow(const fs::path& root, const fs::path& path) {
    const fs::path relative = path.lexically_relative(root);
    if (!staysInside(relative)) return {};
    std::vector<fs::path> parts(relative.begin(), relative.end());
    const bool plain = std::none_of(parts.begin(), parts.end(), [](const fs::path& part) {
        return part.empty() || part == "." || part == "..";
    });
    return plain ? parts : std::vector<fs::path>{};
}

}  // namespace

void grantOwnerAccess(const fs::path& root, const fs::path& path) noexcept {
    try {
        const std::vector<fs::path> parts = partsBelow(root, path);
        if (parts.empty()) return;
        platform::FileSystem& fileSystem = *platform::FileSystem::current();
        fs::path folder = root;
        for (std::size_t index = 0; index < parts.size(); ++index) {
            const bool parent = index + 1 == parts.size();
            if (!grantFolder(fileSystem, folder, parent ? ListAndChange : Search)) return;
            folder /= parts[index];
        }
        grantTree(fileSystem, folder);
    } catch (const std::exception&) {
        // Out of memory: nothing more is granted; the work that follows
        // fails as it would have.
    }
}

}  // namespace hexora::FileOps
