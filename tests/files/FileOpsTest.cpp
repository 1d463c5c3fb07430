/*
 * Exercises FileOps, the helpers for items on disk. They cover existence and regular-file checks
 * that look at a link itself, atomic replacement through a temporary sibling that is synced and
 * then renamed, tree removal that stops at the first failure, opening only regular files, and
 * checks that a relative name or a resolved path stays within a folder. Several tests install the
 * FakeFileSystem through test::ScopedFileSystem to count calls or to inject errno values at chosen
 * steps. Each test gets its own TempDir, and the table-driven cases use SCOPED_TRACE so that a
 * failure names its case.
 */
#include "platform/FileOps.hpp"

#include "support/FakeFileSystem.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hexora {
namespace {
namespace fs = std::filesystem;

// Lists one folder's entry names without recursing, sorted so that comparisons do not depend on
// directory iteration order. Tests use it to prove that a failed replace left no temporary file
// beside the target.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A link counts as existing even when it dangles, yet never as a regular file, so both checks
// examine the link and not its target. A dangling link would read as missing if existence followed
// it.
TEST(FileOpsTest, ExistenceAndRegularFileTestsNeverFollowALink) {
    test::TempDir dir;
    const fs::path file = dir.write("file.txt", "x");
    fs::create_symlink(file, dir / "link-to-file");
    fs::create_symlink(dir / "missing", dir / "dangling");
    fs::create_directories(dir / "folder");
    const struct {
        const char* label;
        fs::path path;
        bool exists;
        bool regular;
    } cases[] = {
        {"file", file, true, true},
        {"link to a file", dir / "link-to-file", true, false},
        {"dangling link", dir / "dangling", true, false},
        {"folder", dir / "folder", true, false},
        {"missing", dir / "missing", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FileOps::itemExists(c.path), c.exists);
        EXPECT_EQ(FileOps::isRegularFile(c.path), c.regular);
    }
}

TEST(FileOpsTest, AtomicReplaceKeepsModeReplacesALinkAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const fs::path file = dir.write("data/file.json", "old");
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(FileOps::replaceAtomically(file, "new content"));
    EXPECT_EQ(test::readFile(file), "new content");
    // Only the permission bits are compared: the mode 0600 set on the old file must carry over to
    // the file that replaces it.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A link at the path is replaced by the file; what it pointed at is untouched.
    const fs::path elsewhere = dir.write("elsewhere.txt", "keep");
    fs::create_symlink(elsewhere, dir / "data/linked.json");
    // Replacing at a link path renames the new file over the link itself, so elsewhere.txt keeps
    // "keep" and the path becomes a regular file.
    ASSERT_TRUE(FileOps::replaceAtomically(dir / "data/linked.json", "written"));
    EXPECT_EQ(test::readFile(elsewhere), "keep");
    EXPECT_TRUE(FileOps::isRegularFile(dir / "data/linked.json"));

    // A folder in the way: the rename fails and nothing is left behind.
    fs::create_directories(dir / "data/folder.json/inner");
    // A non-empty folder at the target makes the rename fail. A missing parent folder fails
    // earlier, since no temporary sibling can be made there.
    EXPECT_FALSE(FileOps::replaceAtomically(dir / "data/folder.json", "x"));
    EXPECT_FALSE(FileOps::replaceAtomically(dir / "no-folder/file.json", "x"));
    // Only these three names remain, so neither failed call left a temporary sibling in data.
    EXPECT_EQ(namesIn(dir / "data"), (std::vector<std::string>{"file.json", "folder.json", "linked.json"}));
}

// The new content reaches the disk before the rename, and the rename before
// the call returns: the file is synced, then its folder.
TEST(FileOpsTest, AtomicReplaceSyncsTheFileThenItsFolder) {
    test::TempDir dir;
    const fs::path file = dir.write("data/file.json", "old");
    test::ScopedFileSystem disk;
    using Call = test::FakeFileSystem::Call;

    ASSERT_TRUE(FileOps::replaceAtomically(file, "new"));

    EXPECT_EQ(test::readFile(file), "new");
    // The temporary file is matched by a wildcard because its suffix varies per call. Exactly one
    // sync for it, one for the folder and one rename onto the target are expected.
    EXPECT_EQ(disk->calls(Call::Sync, (dir / "data/.file.json.tmp-*").string()), 1);
    EXPECT_EQ(disk->calls(Call::Sync, (dir / "data").string()), 1);
    EXPECT_EQ(disk->calls(Call::Rename, file.string()), 1);
}

// Whichever step fails (no room, no right, a disk error), the old content
// stays whole and no temporary file is left.
TEST(FileOpsTest, AtomicReplaceThatFailsAtAnyStepKeepsTheOldFile) {
    using Call = test::FakeFileSystem::Call;
    const struct {
        const char* label;
        Call call;
        int error;
    } cases[] = {
        {"no right to create", Call::Open, EACCES}, {"full disk", Call::Write, ENOSPC},
        {"quota", Call::Write, EDQUOT},             {"flush fails", Call::Sync, EIO},
        {"rename refused", Call::Rename, EPERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const fs::path file = dir.write("data/file.json", "old");
        test::ScopedFileSystem disk;
        // Every path under data fails the chosen call with the given errno, so the case alone
        // decides which step breaks.
        disk->fail(c.call, (dir / "data/*").string(), c.error);

        EXPECT_FALSE(FileOps::replaceAtomically(file, "new"));

        // The old text is intact and the folder holds only file.json after each failing step,
        // including a refused rename, so the temporary file is always cleaned up.
        EXPECT_EQ(test::readFile(file), "old");
        EXPECT_EQ(namesIn(dir / "data"), std::vector<std::string>{"file.json"});
    }
}

// A tree is deleted item by item; the first item that cannot go stops it
// with the system's reason, and what was not reached stays.
TEST(FileOpsTest, RemoveAllStopsAtTheFirstItemThatCannotGo) {
    test::TempDir dir;
    dir.write("tree/a.txt", "a");
    dir.write("tree/locked/b.txt", "b");
    const fs::path outside = dir.write("outside/keep.txt", "keep");
    fs::create_symlink(dir / "outside", dir / "tree/link");
    test::ScopedFileSystem disk;
    // Only the removal of b.txt fails, with EPERM.
    disk->fail(test::FakeFileSystem::Call::Remove, (dir / "tree/locked/b.txt").string(), EPERM);

    std::error_code error;
    // The error_code overload returns false and carries the system's reason. The overload without
    // one throws filesystem_error for the same failure.
    EXPECT_FALSE(FileOps::removeAll(dir / "tree", error));
    EXPECT_EQ(error, std::error_code(EPERM, std::generic_category()));
    EXPECT_EQ(test::readFile(dir / "tree/locked/b.txt"), "b");
    EXPECT_THROW(FileOps::removeAll(dir / "tree"), fs::filesystem_error);

    // A second ScopedFileSystem, without the injected failure, lets the removal finish.
    test::ScopedFileSystem unlocked;
    EXPECT_TRUE(FileOps::removeAll(dir / "tree", error)) << error.message();
    EXPECT_FALSE(FileOps::itemExists(dir / "tree"));
    EXPECT_EQ(test::readFile(outside), "keep") << "a link is removed, never followed";
    // Removing a path that is already gone succeeds, so removeAll can be repeated.
    EXPECT_TRUE(FileOps::removeAll(dir / "tree", error)) << "nothing there is no error";
}

TEST(FileOpsTest, TemporarySiblingsAreNewAndDistinct) {
    test::TempDir dir;
    std::error_code error;
    // Two calls for the same target must give distinct new files in the target's folder, each with
    // an open descriptor that writeAll can use.
    auto first = FileOps::createTemporarySibling(dir / "target.bin", error);
    auto second = FileOps::createTemporarySibling(dir / "target.bin", error);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(first->path.parent_path(), dir.path());
    EXPECT_TRUE(FileOps::writeAll(first->descriptor.get(), "abc"));
    EXPECT_EQ(test::readFile(first->path), "abc");
    // A missing parent folder gives an empty result, with ENOENT reported through error.
    EXPECT_FALSE(FileOps::createTemporarySibling(dir / "missing/target.bin", error));
    EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory));
}

// A link to a regular file opens, while a FIFO with no writer, a device, a folder and a missing
// path are refused with distinct codes. The FIFO case also shows the open does not block as a
// plain read-only open of a FIFO waits for a writer.
TEST(FileOpsTest, OnlyRegularFilesOpenAndTheOpenNeverWaits) {
    test::TempDir dir;
    const fs::path file = dir.write("file.txt", "x");
    fs::create_symlink(file, dir / "link");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_directories(dir / "folder");
    std::error_code error;
    EXPECT_TRUE(FileOps::openRegularFile(file, error));
    EXPECT_TRUE(FileOps::openRegularFile(dir / "link", error));
    const struct {
        const char* label;
        fs::path path;
        std::errc reason;
    } refused[] = {
        {"pipe without a writer", dir / "pipe", std::errc::invalid_argument},
        {"device", "/dev/zero", std::errc::invalid_argument},
        {"folder", dir / "folder", std::errc::is_a_directory},
        {"missing", dir / "missing", std::errc::no_such_file_or_directory},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(FileOps::openRegularFile(c.path, error));
        EXPECT_EQ(error, std::make_error_code(c.reason));
    }
}

// staysInside and normalInside judge a relative name by its text alone. resolveInside resolves
// links on disk and compares whole path components against the root.
TEST(FileOpsTest, ContainmentIsJudgedByNameAndAfterResolvingLinks) {
    const struct {
        const char* relative;
        bool inside;
    } names[] = {
        {"a/b.txt", true}, {"a/./b", true},     {"", false},           {"..", false},
        {"a/../b", false}, {"/etc/x", false},   {"a/../../x", false},  {"a..b/c", true},
    };
    // staysInside refuses any name holding a ".." component, even "a/../b", which stays inside.
    // "a..b/c" passes because ".." there is not a whole component.
    for (const auto& c : names) EXPECT_EQ(FileOps::staysInside(c.relative), c.inside) << c.relative;
    // By the normal form: a ".." that stays inside is taken out.
    const struct {
        const char* relative;
        std::optional<fs::path> normal;
    } normals[] = {
        {"a/b.txt", "a/b.txt"}, {"a/./b", "a/b"},     {"a/../b", "b"},       {"a//b/../../c", "c"},
        {"a/..", "."},          {"", std::nullopt},   {"..", std::nullopt},  {"a/../../x", std::nullopt},
        {"/etc/x", std::nullopt}, {"/../x", std::nullopt},
    };
    // normalInside collapses "." and ".." instead: "a//b/../../c" becomes "c", and "a/.." becomes
    // ".". It gives nullopt for an empty or absolute name, or once a ".." climbs above the start,
    // as in "a/../../x".
    for (const auto& c : normals) EXPECT_EQ(FileOps::normalInside(c.relative), c.normal) << c.relative;
    // One component on any server: no separator of either kind, no NUL.
    using namespace std::string_view_literals;
    // Dots make a name fail only when the name is exactly "." or "..", so "..." and ".hidden" are
    // plain.
    for (const auto name : {"game-1.0.1"sv, "2.0.2_2.0.1"sv, "..."sv, ".hidden"sv})
        EXPECT_TRUE(FileOps::isPlainName(name)) << name;
    // The sv literal keeps its length, so "a\0b" reaches isPlainName with the NUL inside rather
    // than cut off at it.
    for (const auto name : {""sv, "."sv, ".."sv, "a/b"sv, "a\\b"sv, "a\0b"sv, "/"sv})
        EXPECT_FALSE(FileOps::isPlainName(name)) << name;

    test::TempDir dir;
    const fs::path root = dir / "root";
    const fs::path inside = dir.write("root/sub/file.txt", "in");
    const fs::path outside = dir.write("outside/file.txt", "out");
    // The relative target "sub" resolves against root, so current/file.txt ends at
    // root/sub/file.txt and stays inside.
    fs::create_symlink("sub", root / "current");  // a link that stays inside
    fs::create_symlink(outside.parent_path(), root / "out");
    EXPECT_EQ(FileOps::resolveInside(root, root / "current/file.txt"), fs::canonical(inside));
    // This link leads out of root, so the resolved path is refused. A path that does not exist
    // resolves to nothing at all.
    EXPECT_EQ(FileOps::resolveInside(root, root / "out/file.txt"), std::nullopt);
    EXPECT_EQ(FileOps::resolveInside(root, root / "missing"), std::nullopt);
    // "root-other" shares the text prefix of "root" but is not below it.
    const fs::path sibling = dir.write("root-other/file.txt", "x");
    EXPECT_EQ(FileOps::resolveInside(root, sibling), std::nullopt);
}

}  // namespace
}  // namespace hexora
