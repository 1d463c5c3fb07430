/*
 * Builds an update package in three stages: checks, one scheme text, then the output files.
 * buildPackage first refuses bad names and bundles through checkName and the SettledBundle checks.
 * It then lists the bundle, and the smart base when one is given, and encodes a single scheme
 * text. That text is written plain, written gzip-compressed through gzipCompress, and put again
 * inside the zip. The zip then gets the package folder, the scheme, the bundle folder and the
 * bundle entries. With a smart base, folders are left out and entries that isUnchanged finds in
 * the base are skipped.
 */
#include "package/PackageBuilder.hpp"

#include "package/BundleEntry.hpp"
#include "package/PackageZip.hpp"
#include "package/SettledBundle.hpp"
#include "platform/FileOps.hpp"
#include "services/file/SchemeFormat.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace hexora::tools {
namespace fs = std::filesystem;

namespace {

// Prefix of every scheme "directory" and the folder in the zip that holds the bundle, so both
// places must agree on it.
constexpr const char* BundleName = "Hexora.app";

// A hash or package name the launcher would refuse makes no folder.
void checkName(const std::string& what, const std::string& value) {
    // Used for both the hash and the name, because each becomes a path component: the hash names
    // the output folder, and the name names the zip file and its top folder.
    if (!FileOps::isPlainName(value)) throw std::runtime_error("invalid " + what + ": \"" + value + "\"");
}

// Only entries carrying a hash are listed, so folders and entries without one are skipped. The
// entry Contents/MacOS/Hexora gives file "Hexora" and directory "Hexora.app/Contents/MacOS".
SchemeFormat schemeOf(const std::vector<BundleEntry>& entries, const std::string& version, const std::string& name) {
    SchemeFormat scheme{version, name, {}};
    for (const auto& entry : entries) {
        if (!entry.hash) continue;
        // generic_string uses "/" separators on every host, so the scheme text does not depend on
        // the platform that builds it.
        const std::string folder = entry.relative.parent_path().generic_string();
        scheme.files.push_back({entry.relative.filename().string(), std::string(BundleName) + "/" + folder, *entry.hash});
    }
    return scheme;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The state is checked after close, so a failure while flushing the last bytes also throws.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string gzipCompress(const std::string& data) {
    z_stream stream{};
    // windowBits 15 + 16 asks zlib for a gzip header and trailer instead of a zlib wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The worst-case bound plus a margin lets one Z_FINISH call finish the whole stream; any other
    // result throws below, after the stream is freed.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes actually produced.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

Package buildPackage(const PackageOptions& options) {
    // An empty name falls back to the version, so version 2.1 with no name gives 2.1.zip and a top
    // folder "2.1/". An empty name and an empty version therefore fail at checkName("name") before
    // the version check runs.
    const std::string name = options.name.empty() ? options.version : options.name;
    checkName("hash", options.hash);
    checkName("name", name);
    if (options.version.empty()) throw std::runtime_error("the version is empty");
    requireOnlyContents(options.bundle);
    if (!options.versionDiffersFromBundle) requireBundleVersion(options.bundle, options.version);

    const auto entries = listBundle(options.bundle);
    const std::vector<BundleEntry> base = options.smartBase ? listBundle(*options.smartBase) : std::vector<BundleEntry>{};
    // The scheme always lists the whole new bundle, even for a smart patch, so validation covers
    // files the zip leaves out.
    const std::string schemeText = schemeOf(entries, options.version, name).encode();

    // Building again with the same hash writes into the same folder and overwrites files that have
    // the same names.
    const fs::path folder = options.out / "update" / options.hash;
    fs::create_directories(folder);
    Package package{folder / "scheme.json", folder / "scheme.json.gz", folder / (name + ".zip"), {}};
    writeFile(package.scheme, schemeText);
    writeFile(package.schemeArchive, gzipCompress(schemeText));

    PackageZip zip(package.zip);
    const std::string top = name + "/";
    const std::string bundleTop = top + BundleName + "/";
    // Zip layout: <name>/, <name>/scheme.json, <name>/Hexora.app/, then every packed entry under
    // <name>/Hexora.app/.
    zip.addFolder(name, 0755);
    zip.addText(top + "scheme.json", schemeText, 0644);
    zip.addFolder(top + BundleName, 0755);
    for (const auto& entry : entries) {
        const std::string entryName = bundleTop + entry.relative.generic_string();
        if (entry.kind == BundleEntry::Kind::Folder) {
            // A smart-patch zip carries no folder entries, so its files and links keep their full
            // paths.
            if (!options.smartBase) zip.addFolder(entryName, entry.permissions);
            continue;
        }
        // Folders were handled above, so isUnchanged is only asked about files and links.
        if (options.smartBase && isUnchanged(entry, base)) continue;
        if (entry.kind == BundleEntry::Kind::Link) zip.addLink(entryName, entry.linkTarget);
        else zip.addFile(entryName, entry.absolute, entry.permissions);
        package.packed.push_back(entry.relative.generic_string());
    }
    zip.close();
    return package;
}

}  // namespace hexora::tools
