#include "package/SettledBundle.hpp"

#include "platform/InfoPlist.hpp"
#include "services/internal/Paths.hpp"

#include <stdexcept>
#include <system_error>

namespace hexora::tools {
namespace fs = std::filesystem;

namespace {

constexpr const char* VersionKey = "CFBundleShortVersionString";

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void requireNoStorageFolder(const fs::path& bundle) {
    const fs::path storage = bundle / Paths::StorageFolderName;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(storage, error))) return;
    throw std::runtime_error("the bundle holds the launcher's storage folder " + storage.string() +
                             " (left by a run: its files change at every start, so the launcher's validation of "
                             "the package would never pass); package a bundle that has not run");
}

void requireBundleVersion(const fs::path& bundle, const std::string& version) {
    const fs::path plist = platform::InfoPlist::pathIn(bundle);
    const auto info = platform::InfoPlist::read(plist);
    if (!info) {
        throw std::runtime_error("no readable property list at " + plist.string() + ": the launcher could not match " +
                                 "the version " + quoted(version) + " with the bundle's " + VersionKey);
    }
    const auto carried = info->text(VersionKey);
    if (!carried) {
        throw std::runtime_error(plist.string() + " holds no " + VersionKey + " text: the launcher could not match " +
                                 "the version " + quoted(version) + " with it");
    }
    if (*carried != version) {
        throw std::runtime_error("the version " + quoted(version) + " differs from the bundle's " + VersionKey + " " +
                                 quoted(*carried) + " in " + plist.string() +
                                 ": the launcher would download the package again at every start");
    }
}

}  // namespace hexora::tools
