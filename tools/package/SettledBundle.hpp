#pragma once
// What a bundle must be for a package made of it to settle once installed.
// The launcher validates an installed bundle against every file its scheme
// lists, and takes an offered "version" that differs, as text, from the
// installed bundle's CFBundleShortVersionString for a new version. So a
// package is refused when:
//
//   - the bundle holds the launcher's storage folder beside its Contents (a
//     launcher bundle that has run): the settings file, the schemes, the game
//     and the temp files in it change at every start, and a launcher whose
//     scheme lists them fails its validation for good;
//   - the version is not the text of the bundle's CFBundleShortVersionString,
//     or the bundle has no readable Contents/Info.plist carrying one as a
//     text: the package would be downloaded again at every start.
//
// Only the top level counts for the storage folder: a folder of that name
// deeper in the bundle (Contents/Resources/storage) is the game's own.
//
// Thread: any thread; reads the disk only. Each check throws
// std::runtime_error naming what it found.
#include <filesystem>
#include <string>

namespace hexora::tools {

/// Throws when an item (folder, file or link) named like the launcher's
/// storage folder stands at the top level of `bundle`, naming its path.
void requireNoStorageFolder(const std::filesystem::path& bundle);

/// Throws when `version` differs from the CFBundleShortVersionString of
/// `bundle`'s Contents/Info.plist, naming both versions and the file, or when
/// that file cannot be read as a property list or holds no such text.
void requireBundleVersion(const std::filesystem::path& bundle, const std::string& version);

}  // namespace hexora::tools
