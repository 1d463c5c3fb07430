/*
 * Resolves the launcher's folders from one process-wide Cache guarded by one mutex. Each cached
 * path is computed on first request and kept until a testing call replaces the whole cache.
 * bundleRootLocked and applicationSupportIn expect that mutex to be held already. Functions that
 * need the bundle root while holding the lock call them directly, because calling bundleRootPath()
 * would lock the non-recursive mutex twice. Overrides set for tests take the place of the
 * platform's answers.
 */
#include "services/internal/Paths.hpp"

#include "platform/MainBundle.hpp"
#include "services/internal/LauncherProduct.hpp"
#include "services/internal/Log.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace hexora {
namespace fs = std::filesystem;
namespace {

// The two override fields come from useBundleForTesting. The other three hold computed results,
// empty until first use.
struct Cache {
    std::optional<fs::path> bundleRootOverride;
    std::optional<fs::path> applicationSupportFolderOverride;
    std::optional<fs::path> bundleRoot;
    std::optional<fs::path> applicationSupportPath;  // applicationSupport()'s cached value
    std::optional<fs::path> executable;
};

// Function-local statics are built on first call, once even when several threads call at the same
// moment, and never depend on the start-up order of other files.
std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

Cache& cache() {
    static Cache value;
    return value;
}

/// A path without trailing separators, so that its last component is the bundle itself.
fs::path withoutTrailingSeparator(fs::path path) {
    while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
    return path;
}

fs::path bundleRootLocked(Cache& values) {
    if (!values.bundleRoot) {
        // Stripping trailing separators matters for bundleParentPath(): "/Apps/Hexora.app/" has
        // "/Apps/Hexora.app" as its parent path, but "/Apps/Hexora.app" has "/Apps".
        values.bundleRoot = withoutTrailingSeparator(
            values.bundleRootOverride ? *values.bundleRootOverride : platform::mainBundlePath());
    }
    return *values.bundleRoot;
}

fs::path homeFolder() {
    // An empty HOME is skipped like an unset one. The password entry comes next, and "/tmp" is the
    // last resort.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

}  // namespace

fs::path bundleRootPath() {
    std::lock_guard lock(cacheMutex());
    return bundleRootLocked(cache());
}

fs::path storagePath() { return bundleRootPath() / Paths::StorageFolderName; }

fs::path bundleParentPath() { return bundleRootPath().parent_path(); }

fs::path tempPath() { return storagePath() / "temp"; }

fs::path executablePath() {
    std::lock_guard lock(cacheMutex());
    Cache& values = cache();
    if (!values.executable) {
        // bundleRootLocked is used here because the lock is already held.
        values.executable = values.bundleRootOverride
                                ? bundleRootLocked(values) / "Contents" / "MacOS" / "Hexora"
                                : platform::executablePath();
    }
    return *values.executable;
}

namespace {

struct SupportLocation {
    fs::path path;
    bool toBeMade;  // false for a given folder that already bears the launcher's name
};

// Where the application-support folder is; the cache's mutex is held.
SupportLocation applicationSupportIn(const Cache& values) {
    // Once a path is cached, toBeMade is false, so it is never created twice.
    if (values.applicationSupportPath) return {*values.applicationSupportPath, false};
    const fs::path folder = values.applicationSupportFolderOverride ? *values.applicationSupportFolderOverride
                                                                    : Paths::userApplicationSupportFolder();
    // This is a substring test: any given folder whose path contains the identifier anywhere is
    // used as it is.
    if (folder.string().find(LauncherProduct::BundleIdentifier) != std::string::npos) return {folder, false};
    return {folder / LauncherProduct::BundleIdentifier, true};
}

}  // namespace

fs::path applicationSupport() {
    std::lock_guard lock(cacheMutex());
    Cache& values = cache();
    if (values.applicationSupportPath) return *values.applicationSupportPath;
    const SupportLocation location = applicationSupportIn(values);
    // The path is cached before the folder is made, so a failed creation is logged once and not
    // retried on later calls.
    values.applicationSupportPath = location.path;
    std::error_code error;
    // When exists() itself fails it returns false, and creation is attempted.
    if (location.toBeMade && !fs::exists(location.path, error)) {
        fs::create_directories(location.path, error);
        if (error) Log::error("applicationSupportPath.mkpath() failed: " + error.message());
    }
    return location.path;
}

namespace Paths {

fs::path applicationSupportLocation() {
    std::lock_guard lock(cacheMutex());
    // Unlike applicationSupport(), this neither caches the path nor creates the folder.
    return applicationSupportIn(cache()).path;
}

fs::path userApplicationSupportFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        fs::path path(data);
        // A relative XDG_DATA_HOME is ignored, as the XDG base-directory rules require.
        if (path.is_absolute()) return path;
    }
    return homeFolder() / ".local" / "share";
}

void useBundleForTesting(fs::path bundleRoot, std::optional<fs::path> applicationSupportFolder) {
    std::lock_guard lock(cacheMutex());
    // The Cache is built by position: the first two fields are the overrides, and the three
    // computed paths are cleared so that they are recomputed from the overrides.
    cache() = Cache{std::move(bundleRoot), std::move(applicationSupportFolder), std::nullopt, std::nullopt, std::nullopt};
}

void resetForTesting() {
    std::lock_guard lock(cacheMutex());
    // Unlike useBundleForTesting, this also drops the overrides, so the platform is asked again.
    cache() = Cache{};
}

}  // namespace Paths
}  // namespace hexora
