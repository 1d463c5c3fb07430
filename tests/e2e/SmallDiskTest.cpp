// Disks with far less free space than the most a step keeps free (512 MiB),
// each a small file system of its own under the storage folder, with the
// production reserve: on about 300 MB free and on about 20 MB free a start
// without an update reaches the game. On 300 MB a 10 MB update installs and
// the game starts; on 20 MB an update that does not fit beside the half of
// the free space the download keeps fails before it writes, with the
// download's failure on screen and records naming the bytes needed, free and
// kept free, and the installed game stays as it was.
#include "e2e/LauncherWorld.hpp"

#include "support/SmallFileSystem.hpp"
#include "support/TreeSnapshot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

namespace hexora::e2e {
namespace {
namespace fs = std::filesystem;

struct SmallDisk {
    const char* name;
    std::uint64_t freeBytes;
    std::size_t updateBytes;  // random, so the package is as large
    bool updateFits;
};

void PrintTo(const SmallDisk& disk, std::ostream* out) { *out << disk.name; }

class SmallDiskTest : public testing::TestWithParam<SmallDisk> {};

TEST_P(SmallDiskTest, StartsTheGameAndUpdatesWhatFits) {
    const SmallDisk& disk = GetParam();
    LauncherWorld world(currentTestName());
    world.setGameSeconds(1);
    // Room for the installed game and the road's small files, then the rest taken.
    test::SmallFileSystem mount(world.storage(), disk.freeBytes + (16 << 20));
    if (!mount.available()) GTEST_SKIP() << mount.reason();
    world.offerCurrentLauncher();
    world.installGame("1.0.1");
    world.offerGame("1.0.1");
    test::fillLeaving(world.storage(), "room-taken.bin", disk.freeBytes);
    ASSERT_LE(mount.freeBytes(), disk.freeBytes);

    SCOPED_TRACE("a start without an update");
    ASSERT_EQ(world.runToGame(), "");
    EXPECT_FALSE(hasRecord(world.runRecords(), "CLoadSchemes", "download", "Failed")) << world.road();
    EXPECT_EQ(world.installedGameVersion(), "1.0.1");
    world.stopGames();

    SCOPED_TRACE("an update");
    const test::TreeSnapshot installed = test::snapshotTree(world.gameBundle());
    world.offerGame("1.0.2", disk.updateBytes);
    if (disk.updateFits) {
        ASSERT_EQ(world.runToGame(), "");
        EXPECT_EQ(world.installedGameVersion(), "1.0.2");
        return;
    }
    auto launcher = world.startLauncher();
    ASSERT_EQ(world.runToFailure(launcher), "");
    EXPECT_TRUE(world.waitForShown("Failed to download.")) << world.road();
    world.screenshot("update-does-not-fit");
    const auto failures = errorDescriptions(world.runRecords(), "CDownload", "download", "Failed");
    ASSERT_FALSE(failures.empty()) << world.road();
    for (const std::string& description : failures) {
        EXPECT_THAT(description, testing::ContainsRegex("^Could not write .*: not enough free space on its disk "
                                                        "\\(([0-9]+) bytes needed, [0-9]+ bytes free, [0-9]+ of "
                                                        "them kept free\\)$"));
    }
    EXPECT_EQ(world.gameStartsReady(), 1) << "only the start without an update";
    EXPECT_EQ(test::snapshotTree(world.gameBundle()), installed);
    EXPECT_EQ(test::snapshotTree(world.storage() / "temp"), test::TreeSnapshot{}) << "no part of the package";
    launcher.signal(SIGTERM);
    ASSERT_TRUE(launcher.waitForExit(10s).has_value());
}

INSTANTIATE_TEST_SUITE_P(FreeSpace, SmallDiskTest,
                         testing::Values(SmallDisk{"About300MBFree", 300'000'000, 10'000'000, true},
                                         SmallDisk{"About20MBFree", 20'000'000, 12'000'000, false}),
                         [](const testing::TestParamInfo<SmallDisk>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hexora::e2e
