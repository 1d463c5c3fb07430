#pragma once
// Makes an update package from a bundle folder, laid out as the file server
// serves it below `out`:
//
//   out/update/<hash>/scheme.json      the bundle's scheme
//   out/update/<hash>/scheme.json.gz   the same, gzip-compressed
//   out/update/<hash>/<name>.zip       <name>/scheme.json and <name>/Hexora.app
//
// The scheme (version = the given version, header = the package name) lists
// every regular file of the bundle, and every link that ends at a regular
// file, with the upper-case SHA-1 of its content: "file" is the file name and
// "directory" is "Hexora.app/" followed by its folder inside the bundle
// ("Hexora.app/Contents/MacOS"), so that validation joins it to the bundle.
// The zip keeps Unix modes and symbolic links.
//
// With a smart base (an older bundle), the scheme still lists the whole new
// bundle, while the zip holds only the files and links that differ from the
// base (content, link target or mode): a smart-patch package.
//
// A bundle whose package could never settle is refused before anything is
// written (see SettledBundle.hpp): one holding anything beside its Contents
// (the launcher installs only Contents; the launcher's storage folder gets a
// message of its own), and one whose Contents/Info.plist does not carry the
// version as its CFBundleShortVersionString (unless versionDiffersFromBundle).
// The smart base is not checked: only the items of the new bundle are looked
// up in it, so whatever stands beside its Contents is never compared nor
// packed (an installed launcher bundle that has run, with its storage
// folder, is a fine base).
//
// Thread: any thread. Throws std::runtime_error with the reason on any
// failure (unreadable bundle, an empty hash or name, a name or hash with
// "/" or "\", a bundle refused as above, a write error).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hexora::tools {

struct PackageOptions {
    std::filesystem::path bundle;
    std::string version;
    std::string hash;
    std::filesystem::path out;
    /// The package name; the version when empty.
    std::string name;
    std::optional<std::filesystem::path> smartBase;
    /// Make the package although `version` is not the bundle's
    /// CFBundleShortVersionString (or the bundle carries none): only for
    /// tests of how the launcher meets such a package.
    bool versionDiffersFromBundle = false;
};

struct Package {
    std::filesystem::path scheme;
    std::filesystem::path schemeArchive;
    std::filesystem::path zip;
    /// The bundle-relative paths of the files and links put into the zip.
    std::vector<std::string> packed;
};

Package buildPackage(const PackageOptions& options);

/// The bytes of `data` as a gzip stream (zlib, best compression).
std::string gzipCompress(const std::string& data);

}  // namespace hexora::tools
