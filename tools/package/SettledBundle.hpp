#pragma once
// What a bundle must be for a package made of it to settle once installed.
// The launcher installs only the bundle's Contents from a package, validates
// the installed bundle against every file its scheme lists, and takes an
// offered "version" that differs, as text, from the installed bundle's
// CFBundleShortVersionString for a new version. So a package is refused when:
//
//   - the bundle holds anything but Contents at its top level (a file, a
//     folder, a link, a hidden one such as a dotfile): the scheme would list
//     it, the launcher would never install it, and every start would find it
//     missing and download the whole package again;
//   - among those, the launcher's storage folder (a launcher bundle that has
//     run) gets a message of its own: the settings file, the schemes, the
//     game and the temp files in it change at every start, and a launcher
//     whose scheme lists them fails its validation for good;
//   - the version is not the text of the bundle's CFBundleShortVersionString,
//     or the bundle has no readable Contents/Info.plist carrying one as a
//     text: the package would be downloaded again at every start.
//
// Only the top level counts: below Contents the bundle is the game's or the
// launcher's own (a Contents/Resources/storage folder is packed like any
// other).
//
// Thread: any thread; reads the disk only. Each check throws
// std::runtime_error naming what it found.
#include <filesystem>
#include <string>

namespace hexora::tools {

/// Throws when an item other than Contents stands at the top level of
/// `bundle`, naming the path of each such item (in path order). When the
/// launcher's storage folder is among them, the message names it and says
/// why a bundle that has run cannot be packaged. Nothing is checked when
/// `bundle` is no folder (the later checks name that).
void requireOnlyContents(const std::filesystem::path& bundle);

/// Throws when `version` differs from the CFBundleShortVersionString of
/// `bundle`'s Contents/Info.plist, naming both versions and the file, or when
/// that file cannot be read as a property list or holds no such text.
void requireBundleVersion(const std::filesystem::path& bundle, const std::string& version);

}  // namespace hexora::tools
