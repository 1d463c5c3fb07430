/*
 * Checks before a patch that the contents it would leave behind can start. Each required item is
 * taken from the new contents or, when absent there, from the installed ones. It is then tested by
 * its own link status, so a link never counts as the file.
 */
#include "workers/common/patch/StartableBundle.hpp"

#include "platform/InfoPlist.hpp"

#include <stdexcept>
#include <system_error>

namespace hexora::Worker::Common {
namespace fs = std::filesystem;

namespace {

constexpr const char* InfoPlistName = "Info.plist";

// The item at `relative` of the patched contents: the new one, or the
// installed one that a partial patch keeps.
fs::path itemAfterPatch(const fs::path& newContents, const fs::path& installedContents, const fs::path& relative) {
    std::error_code error;
    // symlink_status counts a link in the new contents as present, so it hides the installed file
    // and then fails the checks below. Any error counts as absent. Example: a package without
    // MacOS/Hexora falls back to installedContents/MacOS/Hexora.
    if (fs::exists(fs::symlink_status(newContents / relative, error)) || installedContents.empty())
        return newContents / relative;
    return installedContents / relative;
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

bool isExecutableFile(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    // Only the owner's execute bit counts, so a file that only group or others may run fails.
    return fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

}  // namespace

void StartableBundle::require(const fs::path& newContents, const fs::path& installedContents) const {
    const fs::path program = itemAfterPatch(newContents, installedContents, executable);
    if (!isExecutableFile(program))
        throw std::runtime_error("the bundle would not start: no executable file at " + program.string());
    const fs::path plist = itemAfterPatch(newContents, installedContents, InfoPlistName);
    // A plist that is not a regular file (a link, a folder or missing) is never read and counts as
    // unreadable.
    const auto info = isRegularFile(plist) ? platform::InfoPlist::read(plist) : std::nullopt;
    if (!info) throw std::runtime_error("the bundle would not start: no readable property list at " + plist.string());
    if (!bundleIdentifier) return;
    const auto identifier = info->text("CFBundleIdentifier");
    // This compares optionals, so a plist with no identifier differs from the one asked for and
    // fails too.
    if (identifier != bundleIdentifier) {
        throw std::runtime_error("the bundle would not start: " + plist.string() + " names " +
                                 (identifier ? "\"" + *identifier + "\"" : std::string("no bundle identifier")) +
                                 ", not \"" + *bundleIdentifier + "\"");
    }
}

}  // namespace hexora::Worker::Common
