#pragma once
// What a bundle needs to start: an executable regular file at
// Contents/<executable> and a readable Contents/Info.plist, carrying a given
// bundle identifier where the product must have its own (the launcher: its
// identifier is its single-instance and URL identity). A patch that replaces
// a bundle's Contents checks, before it touches anything, that what it will
// install has them (see CPatch, CSmartPatch): a package without them would
// otherwise leave an installation that never starts again. Where no
// identifier is asked for (the game), any identifier passes, and so does
// none: the game's loader reports a foreign one and goes on.
//
// Thread: any; a plain value, and require() only reads the disk.
#include <filesystem>
#include <optional>
#include <string>

namespace hexora::Worker::Common {

struct StartableBundle {
    /// The executable, relative to Contents ("MacOS/Hexora").
    std::filesystem::path executable;
    /// The CFBundleIdentifier the Info.plist must carry; none: not checked.
    std::optional<std::string> bundleIdentifier;

    /// Throws std::runtime_error, naming what is missing, unless the bundle
    /// contents made of `newContents` laid over `installedContents` have the
    /// executable and a readable Info.plist (a property list whose root is a
    /// dictionary) with the bundle identifier asked for: each item is taken
    /// from `newContents` when it has it, else from `installedContents`
    /// (empty: a full patch, nothing is kept). Neither item may be a symbolic
    /// link.
    void require(const std::filesystem::path& newContents, const std::filesystem::path& installedContents = {}) const;
};

}  // namespace hexora::Worker::Common
