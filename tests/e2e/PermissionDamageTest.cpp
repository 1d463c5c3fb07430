// Permission damage in the install, on items the user owns: a folder of the
// game made unreadable, or the game's bundle folder itself (mode 000). The
// launcher runs as an ordinary user, whom permission bits bind (root is not
// stopped by them): the game is repaired and started, and nothing of the
// repair is left in the temporary folder, neither after that run nor after
// the next start.
#include "e2e/LauncherWorld.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace hexora::e2e {
namespace {
namespace fs = std::filesystem;
using hexora::test::readFile;

// The entries of storage/temp (none when it is missing).
std::vector<std::string> tempEntries(const LauncherWorld& world) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(world.storage() / "temp", error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

void repairsDamage(const std::string& damagedFolder) {
    LauncherWorld world(currentTestName());
    if (const auto why = world.runLauncherAsOrdinaryUser()) GTEST_SKIP() << *why;
    world.setGameSeconds(1);
    world.offerCurrentLauncher();
    world.offerGame("1.0.1");
    ASSERT_EQ(world.runToGame(), "");
    world.stopGames();
    const auto package = "/update/game-1.0.1/1.0.1.zip";
    ASSERT_EQ(world.fileRequests(package), 1);
    const auto published = world.makeGame("1.0.1");

    const fs::path damaged = world.gameBundle() / damagedFolder;
    ASSERT_EQ(::chmod(damaged.c_str(), 0), 0);
    ASSERT_EQ(world.runToGame(), "");
    world.stopGames();
    EXPECT_EQ(world.fileRequests(package), 2) << "the game was not repaired";
    EXPECT_EQ(readFile(world.gameExecutable()), readFile(published / "Contents/MacOS/Hexora"));
    EXPECT_EQ(readFile(world.gameBundle() / "Contents/Resources/readme.txt"),
              readFile(published / "Contents/Resources/readme.txt"));
    EXPECT_FALSE(hasRecord(world.runRecords(), "CCleanUp", "delete", "Failed")) << world.road();
    EXPECT_EQ(tempEntries(world), std::vector<std::string>{}) << "the repair left its package or backup";

    ASSERT_EQ(world.runToGame(), "");
    EXPECT_EQ(world.fileRequests(package), 2) << "the repaired game was not found intact";
    EXPECT_FALSE(hasRecord(world.runRecords(), "CCleanUp", "delete", "Failed")) << world.road();
    EXPECT_EQ(tempEntries(world), std::vector<std::string>{});
}

TEST(PermissionDamage, AnUnreadableGameFolderIsRepairedAndNothingStaysInTemp) { repairsDamage("Contents/Resources"); }

TEST(PermissionDamage, AnUnreadableGameBundleFolderIsRepairedAndNothingStaysInTemp) { repairsDamage(""); }

}  // namespace
}  // namespace hexora::e2e
