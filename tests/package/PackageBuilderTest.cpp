// The package builder of the tests and the demo: the scheme it writes, the
// zip's layout, modes and links, smart packages, the bundles it refuses
// because their package could never settle, and its command line. The
// checks go through the launcher's own unzip and validation code, so a
// package that passes here is one the pipelines accept.
#include "engine/WorkerThread.hpp"
#include "package/PackageBuilder.hpp"
#include "services/archive/GzipInflate.hpp"
#include "services/archive/ZipExtract.hpp"
#include "services/file/SchemeFormat.hpp"
#include "services/file/Schemes.hpp"
#include "services/internal/Paths.hpp"
#include "services/internal/SHA1.hpp"
#include "support/EngineHarness.hpp"
#include "support/InfoPlistText.hpp"
#include "support/TempDir.hpp"
#include "support/TestClock.hpp"
#include "workers/common/validate/CValidation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace hexora {
namespace {

namespace fs = std::filesystem;
using tools::buildPackage;
using tools::PackageOptions;

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the permission,
// setuid, setgid and sticky bits and drops the file-type bits. The result of lstat is not checked:
// on failure the zeroed struct gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Each test gets a fresh temporary folder holding a small bundle. It has an executable, an
// Info.plist carrying 2.0.2, a 0600 data file, a framework with a directory link Current ->
// Versions/A, and a file link alias.bin -> data.bin. These give the tests distinct modes and both
// kinds of link to check after packing.
class PackageBuilderTest : public ::testing::Test {
protected:
    PackageBuilderTest() {
        write(bundle, "Contents/MacOS/Hexora", "#!/bin/sh\necho new\n", 0755);
        write(bundle, "Contents/Info.plist", test::bundleInfoPlist("com.example.game", "2.0.2"), 0644);
        write(bundle, "Contents/Resources/data.bin", "data one", 0600);
        write(bundle, "Contents/Frameworks/Lib.framework/Versions/A/Lib", "library", 0755);
        // The link target is relative, so the link still resolves inside any copy of the bundle
        // made with copy_symlinks.
        fs::create_directory_symlink("Versions/A", bundle / "Contents/Frameworks/Lib.framework/Current");
        fs::create_symlink("data.bin", bundle / "Contents/Resources/alias.bin");
    }

    // Static, so tests can also write into other roots such as a base or a per-case copy. chmod
    // runs after the write, so the mode given is the final mode whatever the umask left.
    static void write(const fs::path& root, const std::string& relative, const std::string& content, mode_t mode) {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before chmod.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        ::chmod(path.c_str(), mode);
    }

    // The default version matches the bundle's Info.plist, so the version check passes. Name and
    // smart base stay unset. The output lands under dir/root/update/<hash>.
    PackageOptions options(const std::string& version = "2.0.2") const {
        PackageOptions o;
        o.bundle = bundle;
        o.version = version;
        o.hash = "HASH1";
        o.out = dir / "root";
        return o;
    }

    test::TempDir dir;
    // Declared after dir, so dir is already constructed when this path is built from it.
    fs::path bundle = dir / "src/Hexora.app";
};

TEST_F(PackageBuilderTest, SchemeListsEveryFileWithItsUpperCaseHashBelowTheBundlePrefix) {
    const auto package = buildPackage(options());

    // With no name given, the zip is named after the version and sits beside scheme.json in the
    // hash folder.
    EXPECT_EQ(package.scheme, dir / "root/update/HASH1/scheme.json");
    EXPECT_EQ(package.zip, dir / "root/update/HASH1/2.0.2.zip");
    const auto scheme = SchemeFormat::decode(test::readFile(package.scheme));
    ASSERT_TRUE(scheme);
    EXPECT_EQ(scheme->version, "2.0.2");
    const auto hashOf = [&](const std::string& relative) { return *SHA1::sha1HexOfPath(bundle / relative); };
    // The expected entries follow the full relative paths in byte order: Frameworks, Info.plist,
    // MacOS, Resources/alias.bin, Resources/data.bin. The directory link Current adds no entry.
    // The file link alias.bin is listed with the same hash as data.bin.
    const std::vector<SchemeFileInfo> expected = {
        {"Lib", "Hexora.app/Contents/Frameworks/Lib.framework/Versions/A", hashOf("Contents/Frameworks/Lib.framework/Versions/A/Lib")},
        {"Info.plist", "Hexora.app/Contents", hashOf("Contents/Info.plist")},
        {"Hexora", "Hexora.app/Contents/MacOS", hashOf("Contents/MacOS/Hexora")},
        {"alias.bin", "Hexora.app/Contents/Resources", hashOf("Contents/Resources/data.bin")},
        {"data.bin", "Hexora.app/Contents/Resources", hashOf("Contents/Resources/data.bin")},
    };
    EXPECT_EQ(scheme->files, expected);
    // Hashes must carry no lower-case hex letters.
    for (const auto& file : scheme->files) EXPECT_EQ(file.hash.find_first_of("abcdef"), std::string::npos);

    // The gzipped scheme is inflated by the launcher's own code, under its size limit, and must
    // give back scheme.json byte for byte.
    const fs::path inflated =
        Archive::GzipInflate::inflateNextTo(package.schemeArchive, dir / "inflated.json", Schemes::MaxFileBytes);
    EXPECT_EQ(test::readFile(inflated), test::readFile(package.scheme));
}

// Unpacked by the launcher's own extraction, the package holds NAME/scheme.json
// and NAME/Hexora.app with the modes and links of the bundle, and the
// launcher's validation passes it.
TEST_F(PackageBuilderTest, ZipUnpacksToAValidBundleWithModesAndLinks) {
    auto o = options();
    // A name replaces the version both in the zip's file name and as the top folder inside the
    // zip.
    o.name = "full-2.0.2";
    const auto package = buildPackage(o);
    EXPECT_EQ(package.zip.filename(), "full-2.0.2.zip");
    const fs::path out = dir / "out";

    Archive::ZipExtract::extract(package.zip, out);

    const fs::path unpacked = out / "full-2.0.2/Hexora.app";
    EXPECT_EQ(test::readFile(out / "full-2.0.2/scheme.json"), test::readFile(package.scheme));
    EXPECT_EQ(modeOf(unpacked / "Contents/MacOS/Hexora"), 0755);
    EXPECT_EQ(modeOf(unpacked / "Contents/Resources/data.bin"), 0600);
    EXPECT_TRUE(fs::is_symlink(unpacked / "Contents/Frameworks/Lib.framework/Current"));
    EXPECT_EQ(fs::read_symlink(unpacked / "Contents/Frameworks/Lib.framework/Current"), "Versions/A");
    EXPECT_EQ(fs::read_symlink(unpacked / "Contents/Resources/alias.bin"), "data.bin");
    EXPECT_EQ(test::readFile(unpacked / "Contents/Frameworks/Lib.framework/Current/Lib"), "library");

    test::ScopedTestClock clock;
    test::EngineHarness harness;
    // Validation gets the unpacked scheme, the bundle and a path for a broken-files report. A
    // passing package leaves that report unwritten.
    Worker::Common::CValidation validation(harness.thread, (out / "full-2.0.2/scheme.json").string(), unpacked,
                                           dir / "broken.json");
    validation.work();
    EXPECT_FALSE(fs::exists(dir / "broken.json"));
    EXPECT_TRUE(fs::is_symlink(unpacked / "Contents/Resources/alias.bin")) << "a listed link survives the clean-up";
}

// A smart package brings only what changed (content, link target or mode)
// while its scheme still lists the whole new bundle.
TEST_F(PackageBuilderTest, SmartPackageHoldsOnlyWhatDiffersFromTheBase) {
    // The base is an exact copy of the bundle, links kept as links. The bundle is then changed
    // four ways: plist content, data.bin mode 0600 -> 0644, a new file, and alias.bin retargeted
    // to new.txt.
    const fs::path base = dir / "old/Hexora.app";
    fs::create_directories(base.parent_path());
    fs::copy(bundle, base, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string changedPlist = test::infoPlistXml({{"CFBundleShortVersionString", "2.0.2"}, {"Changed", "yes"}});
    write(bundle, "Contents/Info.plist", changedPlist, 0644);
    ::chmod((bundle / "Contents/Resources/data.bin").c_str(), 0644);
    write(bundle, "Contents/Resources/new.txt", "new file", 0644);
    fs::remove(bundle / "Contents/Resources/alias.bin");
    fs::create_symlink("new.txt", bundle / "Contents/Resources/alias.bin");

    auto o = options();
    o.name = "2.0.2_2.0.1";
    o.smartBase = base;
    const auto package = buildPackage(o);

    // Packed paths are relative to the bundle and sorted. MacOS/Hexora and the framework are
    // unchanged and left out.
    EXPECT_EQ(package.packed, (std::vector<std::string>{"Contents/Info.plist", "Contents/Resources/alias.bin",
                                                        "Contents/Resources/data.bin", "Contents/Resources/new.txt"}));
    // Six entries: the five of the first test plus new.txt, because the scheme describes the whole
    // new bundle.
    EXPECT_EQ(SchemeFormat::decode(test::readFile(package.scheme))->files.size(), 6u);
    const fs::path out = dir / "out";
    Archive::ZipExtract::extract(package.zip, out);
    EXPECT_FALSE(fs::exists(out / "2.0.2_2.0.1/Hexora.app/Contents/MacOS/Hexora"));
    EXPECT_EQ(test::readFile(out / "2.0.2_2.0.1/Hexora.app/Contents/Info.plist"), changedPlist);
}

// The message of the refusal of `o`, after checking that nothing was written.
std::string refusal(const PackageOptions& o) {
    // Only std::runtime_error is caught. If nothing is thrown, the message stays empty and the
    // callers' substring checks fail.
    std::string message;
    try {
        buildPackage(o);
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    // All options share one out folder, so any earlier success must be removed before calling
    // this, or the check fails.
    EXPECT_FALSE(fs::exists(o.out)) << "a refused package writes nothing, not even an empty folder";
    return message;
}

TEST_F(PackageBuilderTest, RefusesNamesThatLeaveTheFolderAndMissingBundles) {
    // An empty name is the version's; an empty hash is refused.
    for (const std::string bad : {"", ".", "..", "../x", "a/b", "a\\b"}) {
        SCOPED_TRACE(bad);
        auto badHash = options();
        badHash.hash = bad;
        EXPECT_THAT(refusal(badHash), ::testing::HasSubstr("invalid hash"));
        // An empty name falls back to the version, so only the hash is checked for "".
        if (bad.empty()) continue;
        auto badName = options();
        badName.name = bad;
        EXPECT_THAT(refusal(badName), ::testing::HasSubstr("invalid name"));
    }
    auto noBundle = options();
    noBundle.bundle = dir / "missing.app";
    EXPECT_THROW(buildPackage(noBundle), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// The launcher installs only a package's Contents: anything else at the top
// of the bundle (listed by the scheme, never installed) would be missing
// after every install, and the package downloaded again at every start. A
// launcher bundle that has run holds its storage folder there (settings file,
// schemes, the game, temp), whose files change at every start: refused with
// a message of its own. Below Contents every name is the bundle's own and is
// packed.
TEST_F(PackageBuilderTest, RefusesABundleHoldingAnythingBesideContents) {
    // The name is taken from the launcher's Paths, so the test follows whatever folder name the
    // launcher uses.
    const std::string storage = Paths::StorageFolderName;
    enum class Verdict { Packed, StorageFolder, BesideContents };
    struct Item {
        std::string path;
        std::optional<std::string> linkTo;  // a symbolic link with this target instead of a file
    };
    const auto file = [](std::string path) { return Item{std::move(path), std::nullopt}; };
    const auto link = [](std::string path, std::string target) { return Item{std::move(path), std::move(target)}; };
    struct Case {
        const char* name;
        std::vector<Item> items;
        Verdict verdict;
    };
    // The storage-folder verdict wins even when another stray item stands beside it. The same
    // names placed below Contents are ordinary bundle content.
    const std::vector<Case> cases = {
        {"a storage folder", {file(storage + "/.launcher.json")}, Verdict::StorageFolder},
        {"a storage folder holding the game", {file(storage + "/Hexora.app/Contents/MacOS/Hexora")}, Verdict::StorageFolder},
        {"a file named storage", {file(storage)}, Verdict::StorageFolder},
        {"a link named storage", {link(storage, "Contents")}, Verdict::StorageFolder},
        {"the storage folder beside another item", {file("notes.txt"), file(storage + "/.launcher.json")},
         Verdict::StorageFolder},
        {"a file", {file("notes.txt")}, Verdict::BesideContents},
        {"a folder", {file("Extras/readme.txt")}, Verdict::BesideContents},
        {"a link", {link("Resources", "Contents/Resources")}, Verdict::BesideContents},
        {"a link that leads nowhere", {link("Current", "missing")}, Verdict::BesideContents},
        {"a dotfile", {file(".DS_Store")}, Verdict::BesideContents},
        {"two items, both named", {file(".DS_Store"), file("notes.txt")}, Verdict::BesideContents},
        {"a storage folder below Contents/Resources", {file("Contents/Resources/" + storage + "/level.dat")},
         Verdict::Packed},
        {"a storage file in Contents", {file("Contents/" + storage)}, Verdict::Packed},
        {"a dotfile in Contents", {file("Contents/.DS_Store")}, Verdict::Packed},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        auto o = options();
        // Each case works on its own copy under case-N, so items from earlier cases never
        // accumulate.
        o.bundle = dir / ("case-" + std::to_string(index)) / "Hexora.app";
        fs::create_directories(o.bundle.parent_path());
        fs::copy(bundle, o.bundle, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (const Item& item : c.items) {
            // A link is created with its target as written. "missing" makes a dangling link, which
            // must still be refused.
            if (item.linkTo) fs::create_symlink(*item.linkTo, o.bundle / item.path);
            else write(o.bundle, item.path, "not installed by the launcher", 0644);
        }

        if (c.verdict == Verdict::Packed) {
            const auto package = buildPackage(o);
            const auto scheme = SchemeFormat::decode(test::readFile(package.scheme));
            ASSERT_TRUE(scheme);
            for (const Item& item : c.items) {
                const auto listed = std::count_if(scheme->files.begin(), scheme->files.end(), [&](const SchemeFileInfo& f) {
                    // A scheme entry's full path is its directory and file joined by "/". For
                    // example "Contents/.DS_Store" must match "Hexora.app/Contents" + "/" +
                    // ".DS_Store" exactly once.
                    return f.directory + "/" + f.file == "Hexora.app/" + item.path;
                });
                EXPECT_EQ(listed, 1) << item.path;
            }
            // The out folder is removed so that the next refusal() can check that nothing was
            // written.
            fs::remove_all(o.out);
            continue;
        }
        const std::string message = refusal(o);
        const bool storageFolder = c.verdict == Verdict::StorageFolder;
        // The two messages exclude each other: a storage folder never gets the generic "installs
        // only Contents" text, and the reverse holds too.
        EXPECT_EQ(message.find("storage folder") != std::string::npos, storageFolder) << message;
        EXPECT_EQ(message.find("the launcher installs only Contents") != std::string::npos, !storageFolder)
            << message;
        if (storageFolder) {
            EXPECT_NE(message.find((o.bundle / storage).string()), std::string::npos) << message;
            continue;
        }
        EXPECT_NE(message.find("downloaded again at every start"), std::string::npos) << message;
        for (const Item& item : c.items) {
            // The message names the top-level item, not the file inside it. For example
            // "Extras/readme.txt" must be reported as <bundle>/Extras, and each of two items is
            // named.
            const fs::path top = o.bundle / fs::path(item.path).begin()->string();
            EXPECT_NE(message.find(top.string()), std::string::npos) << message;
        }
    }
}

// A smart package takes from its base only the items of the new bundle, so
// what stands beside the base's Contents (an installed launcher's storage
// folder, a stray file) is neither refused nor packed.
TEST_F(PackageBuilderTest, SmartBaseMayHoldItemsBesideContents) {
    const fs::path base = dir / "installed/Hexora.app";
    fs::create_directories(base.parent_path());
    fs::copy(bundle, base, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The storage folder and notes.txt go into the base only. They stand beside its Contents,
    // where the new bundle would be refused.
    write(base, std::string(Paths::StorageFolderName) + "/.launcher.json", "{}", 0644);
    write(base, "notes.txt", "left by hand", 0644);
    // Only data.bin's content changes; its mode stays 0600. So exactly that one path is packed.
    write(bundle, "Contents/Resources/data.bin", "data two", 0600);

    auto o = options();
    o.name = "2.0.2_2.0.1";
    o.smartBase = base;
    EXPECT_EQ(buildPackage(o).packed, (std::vector<std::string>{"Contents/Resources/data.bin"}));
}

// The launcher takes an offered version that differs, as text, from its
// installed bundle's CFBundleShortVersionString for a new version: a package
// whose bundle carries another one (or none) would be downloaded at every start.
TEST_F(PackageBuilderTest, RefusesAVersionTheBundleDoesNotCarry) {
    struct Case {
        const char* name;
        // nullopt means no Info.plist at all.
        std::optional<std::string> plist;  // nullopt: no Info.plist at all
        std::string version;
        std::vector<std::string> named;    // what the message must name
    };
    // Versions are compared as text: "2.0" and "2.0.0" differ. A non-string value, unparsable text
    // and a missing file are each refused, each with its own wording.
    const std::vector<Case> cases = {
        {"another version", test::bundleInfoPlist("com.example.game", "2.0.2"), "2.0.3",
         {"\"2.0.3\"", "\"2.0.2\"", "Info.plist"}},
        {"the same version written otherwise", test::bundleInfoPlist("com.example.game", "2.0"), "2.0.0",
         {"\"2.0.0\"", "\"2.0\""}},
        {"no version key", test::infoPlistXml({{"CFBundleIdentifier", "com.example.game"}}), "2.0.2",
         {"CFBundleShortVersionString", "Info.plist"}},
        {"a version that is no text",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key>"
         "<integer>2</integer></dict></plist>",
         "2", {"CFBundleShortVersionString"}},
        {"no property list", "not a property list", "2.0.2", {"no readable property list", "Info.plist"}},
        {"no Info.plist", std::nullopt, "2.0.2", {"no readable property list", "Info.plist"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fs::remove does not throw when the file is already gone. Each case then writes its own
        // plist, or leaves none.
        fs::remove(bundle / "Contents/Info.plist");
        if (c.plist) write(bundle, "Contents/Info.plist", *c.plist, 0644);

        const std::string message = refusal(options(c.version));
        for (const auto& part : c.named) EXPECT_NE(message.find(part), std::string::npos) << message;

        // Said so, the package is made all the same, under the version given.
        auto differing = options(c.version);
        // With this flag the mismatch is accepted, and the scheme records the given version, not
        // the bundle's.
        differing.versionDiffersFromBundle = true;
        const auto package = buildPackage(differing);
        EXPECT_EQ(SchemeFormat::decode(test::readFile(package.scheme))->version, c.version);
        // Removed so the next case's refusal() can check that the out folder is absent.
        fs::remove_all(dir / "root");
    }
}

// Runs the built tool through the shell. stdout is discarded and stderr overwrites the errors
// file, so the file holds only the last run's messages. Returns the exit code, or -1 if the
// process did not exit normally.
int runTool(const std::string& arguments, const fs::path& errors) {
    const std::string command =
        std::string(HEXORA_TOOLS_BIN_DIR) + "/hexora-package " + arguments + " >/dev/null 2>" + errors.string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PackageBuilderTest, CommandLine) {
    const fs::path errors = dir / "errors.txt";
    const auto run = [&](const std::string& arguments) { return runTool(arguments, errors); };
    const std::string root = (dir / "cli").string();
    // Exit code 2 marks unusable arguments: a missing --hash, an unknown option, or a repeated
    // flag.
    EXPECT_EQ(run("--bundle " + bundle.string() + " --version 2.0.2 --out " + root), 2);  // no --hash
    EXPECT_EQ(run("--bundle " + bundle.string() + " --version 2.0.2 --hash H --out " + root + " --bogus x"), 2);
    EXPECT_EQ(run("--bundle " + bundle.string() + " --version 2.0.2 --hash H --out " + root +
                  " --version-differs-from-bundle --version-differs-from-bundle"),
              2);
    // Exit code 1 marks a refused package: a missing bundle, or a version the Info.plist does not
    // carry.
    EXPECT_EQ(run("--bundle " + (dir / "none.app").string() + " --version 2.0.2 --hash H --out " + root), 1);
    EXPECT_EQ(run("--bundle " + bundle.string() + " --version 2.0.3 --hash H --out " + root), 1);
    EXPECT_NE(test::readFile(errors).find("\"2.0.3\" differs from the bundle's CFBundleShortVersionString \"2.0.2\""),
              std::string::npos)
        << test::readFile(errors);
    // None of the failed runs created the output root.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(run("--bundle " + bundle.string() + " --version 2.0.2 --hash H --out " + root), 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "cli/update/H/2.0.2.zip"));
    // A successful run writes the zip and the gzipped scheme into update/<hash>.
    EXPECT_TRUE(fs::is_regular_file(dir / "cli/update/H/scheme.json.gz"));

    const std::string base = (dir / "old.app").string();
    fs::copy(bundle, base, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The base keeps 2.0.2 while the bundle is bumped to 2.0.3, so the smart run below passes the
    // version check.
    write(bundle, "Contents/Info.plist", test::bundleInfoPlist("com.example.game", "2.0.3"), 0644);
    EXPECT_EQ(run("--bundle " + bundle.string() + " --version 2.0.3 --hash S --out " + root +
                  " --name 2.0.3_2.0.2 --smart-base " + base),
              0);
    EXPECT_TRUE(fs::is_regular_file(dir / "cli/update/S/2.0.3_2.0.2.zip"));
    EXPECT_EQ(run("--bundle " + bundle.string() + " --version 9.9.9 --hash D --out " + root +
                  " --version-differs-from-bundle"),
              0);
    EXPECT_TRUE(fs::is_regular_file(dir / "cli/update/D/9.9.9.zip"));

    // Refused bundles: nothing written, the message names the item.
    for (const std::string item : {"storage/.launcher.json", "notes.txt"}) {
        SCOPED_TRACE(item);
        // The stray item is written into the shared bundle itself. The hash T is used only by
        // these refused runs, so its folder must never appear.
        write(bundle, item, "{}", 0644);
        EXPECT_EQ(run("--bundle " + bundle.string() + " --version 2.0.3 --hash T --out " + root), 1);
        const fs::path top = bundle / fs::path(item).begin()->string();
        const std::string message = test::readFile(errors);
        // rfind at position 0 checks that the message starts with the tool's prefix.
        EXPECT_EQ(message.rfind("hexora-package: the bundle holds ", 0), 0u) << message;
        EXPECT_NE(message.find(top.string()), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(dir / "cli/update/T"));
        // Removing the top-level item restores the bundle for the next item.
        fs::remove_all(top);
    }
}

}  // namespace
}  // namespace hexora
