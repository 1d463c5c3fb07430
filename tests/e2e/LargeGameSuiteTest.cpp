// The game's preference suite is the game's whole store, megabytes of its
// settings: the launcher's road writes its four entries into it and reads it
// at every telemetry record, and every entry of the game's stays as it was,
// a 10 MB XML suite or a 40 MB binary one alike. The time from the start to
// the game with each suite is recorded beside the time with a small one
// (test properties "seconds_to_game_<case>"), not asserted: the road's
// benchmark is where speed is judged.
#include "e2e/LauncherWorld.hpp"
#include "support/GameSuiteFiles.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace hexora::e2e {
namespace {

class LargeGameSuite : public ::testing::Test {
protected:
    void SetUp() override {
        world.installGame("1.0.1");
        world.offerCurrentLauncher();
        world.offerGame("1.0.1");
    }
    LauncherWorld world{currentTestName()};
};

TEST_F(LargeGameSuite, EveryGameEntryOutlivesARoadAndTheGameComesUpAsSoon) {
    struct Case {
        const char* name;
        std::size_t entries;
        std::size_t valueBytes;
        test::PlistFormat format;
    };
    const Case cases[] = {
        {"small", 20, 100, test::PlistFormat::Xml},
        {"xml_10mb", 60000, 130, test::PlistFormat::Xml},
        {"binary_40mb", 100000, 380, test::PlistFormat::Binary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto game = test::gameDictionary(c.entries, c.valueBytes);
        const std::string bytes = test::plistBytes(game.get(), c.format);
        std::filesystem::create_directories(world.configHome());
        std::filesystem::remove(world.gameSuiteFile());
        hexora::test::TempDir staging;
        std::filesystem::rename(staging.write("suite.plist", bytes), world.gameSuiteFile());
        const auto kept = test::describedEntries(game.get());

        const auto started = std::chrono::steady_clock::now();
        const int before = world.gameStartsReady();
        auto launcher = world.startLauncher();
        ASSERT_TRUE(world.waitForGameStarts(before + 1)) << world.road();
        const std::chrono::duration<double> toGame = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(launcher.waitForExit(60s).has_value()) << world.road();
        ASSERT_TRUE(world.waitForNoLauncher()) << world.road();
        world.stopGames();

        RecordProperty(std::string("seconds_to_game_") + c.name, std::to_string(toGame.count()));
        std::printf("%s suite (%zu bytes): %.2f s to the game\n", c.name, bytes.size(), toGame.count());

        const auto after = test::describedEntries(world.gameSuiteFile());
        std::size_t changed = 0;
        for (const auto& [key, value] : kept) {
            const auto found = after.find(key);
            if (found == after.end() || found->second != value) ++changed;
        }
        EXPECT_EQ(changed, 0u) << "game entries lost or changed, of " << kept.size();
        for (const char* key : {"LAUNCHER_PROC_ID", "DATE", "GUID", "PROD_DIR", "CLIENT_PROC_ID"}) {
            EXPECT_TRUE(world.gamePreference(key).has_value()) << key;
        }
        EXPECT_FALSE(std::filesystem::exists(world.gameSuiteFile().string() + ".unreadable"));
    }
}

// A damaged suite is kept beside the new one the road writes.
TEST_F(LargeGameSuite, ADamagedSuiteIsKeptBesideTheNewOne) {
    const std::string damaged = "bplist00 damaged by a crash";
    world.setPreference("com.tarq.hexora.mac.game", "CLIENT_PROC_ID", "1");
    {
        std::ofstream out(world.gameSuiteFile(), std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    ASSERT_EQ(world.runToGame(), "");
    world.stopGames();
    EXPECT_EQ(hexora::test::readFile(world.gameSuiteFile().string() + ".unreadable"), damaged);
    EXPECT_TRUE(world.gamePreference("GUID").has_value());
    EXPECT_TRUE(world.logged("could not be read; it is kept as")) << world.road();
}

// A suite that a user keeps elsewhere behind a symbolic link (a dotfile
// manager's, a sync folder's): the road writes the launcher's entries, and
// the game its own, into the file the link leads to, and the link stays.
TEST_F(LargeGameSuite, ASuiteBehindALinkIsWrittenWhereItLeads) {
    const std::filesystem::path real = world.root() / "dotfiles" / "game.plist";
    std::filesystem::create_directories(real.parent_path());
    const auto game = test::gameDictionary(50, 40);
    std::ofstream(real, std::ios::binary) << test::plistBytes(game.get(), test::PlistFormat::Xml);
    std::filesystem::create_directories(world.configHome());
    std::filesystem::create_symlink(real, world.gameSuiteFile());

    ASSERT_EQ(world.runToGame(), "");
    world.stopGames();

    EXPECT_TRUE(std::filesystem::is_symlink(world.gameSuiteFile()));
    EXPECT_EQ(std::filesystem::read_symlink(world.gameSuiteFile()), real);
    const auto after = test::describedEntries(real);
    for (const auto& [key, value] : test::describedEntries(game.get())) {
        const auto found = after.find(key);
        EXPECT_TRUE(found != after.end() && found->second == value) << key;
    }
    for (const char* key : {"LAUNCHER_PROC_ID", "DATE", "GUID", "PROD_DIR", "CLIENT_PROC_ID"}) {
        EXPECT_TRUE(world.gamePreference(key).has_value()) << key;
    }
    EXPECT_FALSE(world.logged("is not written")) << world.road();
}

}  // namespace
}  // namespace hexora::e2e
