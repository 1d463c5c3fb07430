/*
 * Holds the two refusals a bundle meets before it is packaged. requireOnlyContents lists the
 * bundle's top level and throws when anything but Contents stands there, with a message of its own
 * when the launcher's storage folder is among the items. requireBundleVersion reads
 * Contents/Info.plist and throws unless its CFBundleShortVersionString text equals the given
 * version. Both functions only read the disk and share no state; buildPackage calls them in that
 * order.
 */
#include "package/SettledBundle.hpp"

#include "platform/InfoPlist.hpp"
#include "services/internal/Paths.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace hexora::tools {
namespace fs = std::filesystem;

namespace {

constexpr const char* VersionKey = "CFBundleShortVersionString";
// The one top-level item of a bundle the launcher installs.
constexpr const char* ContentsName = "Contents";

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void requireOnlyContents(const fs::path& bundle) {
    std::error_code error;
    // A missing path, or one that is not a folder, returns quietly and is left for the later
    // bundle listing to report.
    if (!fs::is_directory(bundle, error)) return;
    std::vector<fs::path> beside;
    // The error-code overloads make a failure partway through the listing end the loop, so it is
    // reported below instead of thrown by the iterator. Hidden items are listed like any other.
    for (fs::directory_iterator it(bundle, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename() != ContentsName) beside.push_back(it->path());
    }
    if (error) throw std::runtime_error("cannot list " + bundle.string() + ": " + error.message());
    if (beside.empty()) return;
    // Sorting gives path order, so the same bundle always produces the same message.
    std::sort(beside.begin(), beside.end());

    // The storage folder is looked for first, so its message wins even when other items also stand
    // beside Contents.
    const auto storage = std::find_if(beside.begin(), beside.end(), [](const fs::path& item) {
        return item.filename() == Paths::StorageFolderName;
    });
    if (storage != beside.end()) {
        throw std::runtime_error("the bundle holds the launcher's storage folder " + storage->string() +
                                 " (left by a run: its files change at every start, so the launcher's validation of "
                                 "the package would never pass); package a bundle that has not run");
    }
    std::string named;
    // The ", " separator goes before every item but the first, giving "a, b".
    for (const fs::path& item : beside) named += (named.empty() ? "" : ", ") + item.string();
    throw std::runtime_error("the bundle holds " + named + " beside its " + ContentsName +
                             ": the launcher installs only " + ContentsName +
                             ", so what stands beside it would never be installed and the package would be "
                             "downloaded again at every start; package a bundle holding nothing but " + ContentsName);
}

void requireBundleVersion(const fs::path& bundle, const std::string& version) {
    const fs::path plist = platform::InfoPlist::pathIn(bundle);
    const auto info = platform::InfoPlist::read(plist);
    // A missing file and one that is not a property list both end here.
    if (!info) {
        throw std::runtime_error("no readable property list at " + plist.string() + ": the launcher could not match " +
                                 "the version " + quoted(version) + " with the bundle's " + VersionKey);
    }
    const auto carried = info->text(VersionKey);
    if (!carried) {
        throw std::runtime_error(plist.string() + " holds no " + VersionKey + " text: the launcher could not match " +
                                 "the version " + quoted(version) + " with it");
    }
    // The comparison is on exact text: "1.0" and "1.0.0" differ.
    if (*carried != version) {
        throw std::runtime_error("the version " + quoted(version) + " differs from the bundle's " + VersionKey + " " +
                                 quoted(*carried) + " in " + plist.string() +
                                 ": the launcher would download the package again at every start");
    }
}

}  // namespace hexora::tools
