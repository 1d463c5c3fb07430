// Permissions granted in a folder of one's own before a deletion: run as an
// ordinary user (root is not stopped by permission bits), each case first
// shows that the damage really stops the deletion, then what the grant does.
#include "platform/FileOps.hpp"

#include "support/FakeFileSystem.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace hexora {
namespace fs = std::filesystem;
namespace {

constexpr int Removed = 0;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void setMode(const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

// What the ordinary user's deletion of `target` ended with: Removed, or the
// errno it failed with.
int removeAs(const fs::path& target, const std::optional<fs::path>& grantRoot) {
    return test::runAsOrdinaryUser([&] {
        if (grantRoot) FileOps::grantOwnerAccess(*grantRoot, target);
        std::error_code error;
        return FileOps::removeAll(target, error) ? Removed : error.value();
    });
}

class FileOpsPermissionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = test::whyNoOrdinaryUser()) GTEST_SKIP() << *why;
        layOutInstall();
        dir_.write("outside/locked/file", "keep");
    }

    // A small install: a backup and a package in temp, a game bundle.
    void layOutInstall() {
        for (const char* file : {"storage/temp/Hexora.old.app/Resources/readme.txt", "storage/temp/package/data.bin",
                                 "storage/temp/x/file", "storage/Hexora.app/Contents/MacOS/Hexora"}) {
            dir_.write("install/" + std::string(file), "data");
        }
    }

    // Every folder opened up again, so the temporary folder can go.
    void TearDown() override {
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(dir_.path(), ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            if (it->symlink_status(ignored).type() == fs::file_type::directory) ::chmod(it->path().c_str(), 0755);
        }
    }

    // Hands the whole fixture to the ordinary user (the folders made later too).
    void handOver() { test::giveToOrdinaryUser(dir_.path()); }

    test::TempDir dir_;
    const fs::path install_ = dir_ / "install";
};

// The owner's own folder, made unreadable, unsearchable or unwritable: the
// deletion fails without the grant and succeeds with it; folders that stay
// gain only the owner bits the work needs.
TEST_F(FileOpsPermissionsTest, SameOwnersDamagedFoldersInsideAreGrantedAndTheDeletionSucceeds) {
    struct Case {
        const char* name;
        const char* damaged;
        mode_t mode;
        const char* target;
        std::optional<mode_t> modeAfter;  // of the damaged folder when it stays
    };
    const Case cases[] = {
        {"a folder deep in the tree", "storage/temp/Hexora.old.app/Resources", 0000, "storage/temp", std::nullopt},
        {"the item itself", "storage/temp/package", 0000, "storage/temp/package", std::nullopt},
        {"a folder without write", "storage/temp/x", 0555, "storage/temp", std::nullopt},
        {"the parent folder", "storage/Hexora.app", 0000, "storage/Hexora.app/Contents", 0700},
        {"a folder on the way without search", "storage", 0644, "storage/temp/package", 0744},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layOutInstall();
        handOver();
        const fs::path damaged = install_ / c.damaged;
        const fs::path target = install_ / c.target;
        setMode(damaged, c.mode);

        EXPECT_EQ(removeAs(target, std::nullopt), EACCES) << "the damage did not stop the deletion";
        EXPECT_EQ(removeAs(target, install_), Removed);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        if (c.modeAfter) {
            EXPECT_EQ(modeOf(damaged), *c.modeAfter);
        }
        if (fs::exists(fs::symlink_status(damaged))) setMode(damaged, 0755);
    }
}

// A link is removed, never followed: neither a link inside the deleted tree
// nor one on the way opens up the folder it points to.
TEST_F(FileOpsPermissionsTest, ALinkIsNeverFollowed) {
    fs::create_symlink(dir_ / "outside/locked", install_ / "storage/temp/link");
    fs::create_symlink(dir_ / "outside", install_ / "storage/way");
    handOver();
    setMode(dir_ / "outside/locked", 0000);

    EXPECT_EQ(removeAs(install_ / "storage/way/locked", install_), EACCES);
    EXPECT_EQ(modeOf(dir_ / "outside/locked"), 0000u);

    EXPECT_EQ(removeAs(install_ / "storage/temp", install_), Removed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(install_ / "storage/temp")));
    EXPECT_EQ(modeOf(dir_ / "outside/locked"), 0000u);
    EXPECT_EQ(test::readFile(dir_ / "outside/locked/file"), "keep");
}

// Nothing outside the folder is changed, also not through "..", and the
// folder itself is not the item to delete.
TEST_F(FileOpsPermissionsTest, OutsideTheFolderNothingIsChanged) {
    handOver();
    setMode(dir_ / "outside/locked", 0000);
    setMode(install_ / "storage", 0500);
    for (const fs::path& target : {dir_ / "outside/locked", install_ / ".." / "outside/locked"}) {
        SCOPED_TRACE(target.string());
        EXPECT_EQ(removeAs(target, install_), EACCES);
        EXPECT_EQ(modeOf(dir_ / "outside/locked"), 0000u);
    }
    EXPECT_EQ(test::runAsOrdinaryUser([&] {
                  FileOps::grantOwnerAccess(install_ / "storage", install_ / "storage");
                  return 0;
              }),
              0);
    EXPECT_EQ(modeOf(install_ / "storage"), 0500u);
    EXPECT_EQ(test::readFile(dir_ / "outside/locked/file"), "keep");
}

// Another user's folder is not the launcher's to open: no change is even
// tried, and the deletion fails as it did.
TEST_F(FileOpsPermissionsTest, AnotherOwnersFolderIsLeftAndTheDeletionFailsAsToday) {
    if (const auto why = test::whyNoOtherOwner()) GTEST_SKIP() << *why;
    handOver();
    const fs::path foreign = install_ / "storage/temp/x";
    test::giveToOtherUser(foreign);
    test::giveToOtherUser(foreign / "file");
    setMode(foreign, 0000);
    test::ScopedFileSystem fileSystem;

    const int result = test::runAsOrdinaryUser([&] {
        FileOps::grantOwnerAccess(install_, install_ / "storage/temp");
        if (fileSystem->calls(test::FakeFileSystem::Call::ChangeMode, foreign.string()) != 0) return 200;
        std::error_code error;
        return FileOps::removeAll(install_ / "storage/temp", error) ? Removed : error.value();
    });

    EXPECT_EQ(result, EACCES);
    EXPECT_EQ(modeOf(foreign), 0000u);
    EXPECT_EQ(test::readFile(foreign / "file"), "data");
}

// The grant goes through the file-system layer: refused there, the deletion
// fails as it would have without it.
TEST_F(FileOpsPermissionsTest, ARefusedGrantLeavesTheDeletionFailingAsToday) {
    handOver();
    const fs::path damaged = install_ / "storage/temp/Hexora.old.app/Resources";
    setMode(damaged, 0000);
    test::ScopedFileSystem fileSystem;
    fileSystem->fail(test::FakeFileSystem::Call::ChangeMode, "*", EPERM);

    const int result = test::runAsOrdinaryUser([&] {
        FileOps::grantOwnerAccess(install_, install_ / "storage/temp");
        if (fileSystem->calls(test::FakeFileSystem::Call::ChangeMode, damaged.string()) != 1) return 200;
        std::error_code error;
        return FileOps::removeAll(install_ / "storage/temp", error) ? Removed : error.value();
    });

    EXPECT_EQ(result, EACCES);
    EXPECT_EQ(modeOf(damaged), 0000u);
}

}  // namespace
}  // namespace hexora
