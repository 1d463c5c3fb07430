// How the game's start ends for the user:
// - a game package whose Info.plist carries another bundle identifier is
//   installed; the next start reports the identifier ("invalid bundle id")
//   and starts the game all the same;
// - a game that crashes, or quits with a non-zero status, before it records
//   its process id is a failed launch: the window comes back with
//   Failed_Launching_Game and stays open, and the failure record names how
//   the game ended;
// - a game that quits with status 0 at once (it may have handed over) ends
//   the start as a started game: the launcher quits.
#include "e2e/LauncherWorld.hpp"
#include "platform/InfoPlist.hpp"
#include "support/InfoPlistText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>

namespace hexora::e2e {
namespace {

const std::string ForeignIdentifier = "com.example.hexora.rebranded";

// The records of the run with this MinorType, Event and EventState.
std::vector<Record> runRecordsOf(const LauncherWorld& world, const std::string& minorType, const std::string& event,
                                 const std::string& eventState) {
    std::vector<Record> found;
    for (const auto& record : world.runRecords())
        if (matches(record, minorType, event, eventState)) found.push_back(record);
    return found;
}

std::string dataText(const Record& record, const std::string& key) {
    if (!record.contains("Data") || !record["Data"].is_object()) return "";
    return record["Data"].value(key, "");
}

TEST(GameStart, PackageUnderAnotherIdentifierIsInstalledReportedAndStarted) {
    LauncherWorld world(currentTestName());
    world.setGameSeconds(1);
    world.offerCurrentLauncher();
    world.installGame("1.0.1");
    const auto foreign = world.makeGame("1.0.2");
    std::ofstream(foreign / "Contents/Info.plist", std::ios::binary | std::ios::trunc)
        << test::bundleInfoPlist(ForeignIdentifier, "1.0.2");
    world.publish(foreign, "1.0.2", "game-1.0.2");
    world.answer(GamePlatform, {{"result", 1}, {"version", "1.0.2"}, {"hash", "game-1.0.2"}, {"file", "1.0.2"}});

    ASSERT_EQ(world.runToGame(), "");
    world.stopGames();
    EXPECT_EQ(world.installedGameVersion(), "1.0.2");
    EXPECT_EQ(platform::InfoPlist::readString(world.gameBundle() / "Contents/Info.plist", "CFBundleIdentifier"),
              ForeignIdentifier);
    EXPECT_TRUE(hasRecord(world.runRecords(), "CPatch", "completed", "Succeeded")) << world.road();
    EXPECT_FALSE(hasRecord(world.runRecords(), "CPatch", "failed to replace")) << world.road();

    // The next start finds the installed game under the other identifier,
    // reports it and starts the game.
    ASSERT_EQ(world.runToGame(), "");
    const auto reported = runRecordsOf(world, "GLoadVersion", "invalid bundle id", "Failed");
    ASSERT_EQ(reported.size(), 1u) << world.road();
    EXPECT_EQ(dataText(reported[0], "InstalledBundleId"), ForeignIdentifier);
    EXPECT_TRUE(world.logged("invalid bundle id: " + ForeignIdentifier));
    EXPECT_TRUE(hasRecord(world.runRecords(), "GLoadVersion", "found", "Succeeded")) << world.road();
    EXPECT_TRUE(hasRecord(world.runRecords(), "GStart", "succeeded", "Succeeded")) << world.road();
    EXPECT_EQ(world.gameStartsReady(), 2);
}

struct EarlyEnd {
    const char* name;
    const char* endAtOnce;  // the sample game's switch
    const char* how;        // as the launcher describes the exit
};

void PrintTo(const EarlyEnd& end, std::ostream* out) { *out << end.name; }

class GameEndingAtOnce : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(GameEndingAtOnce, IsAFailedLaunchWithTheWindowShownAndLeftOpen) {
    LauncherWorld world(currentTestName());
    world.installGame("1.0.1");
    world.offerCurrentLauncher();
    world.offerGame("1.0.1");

    auto launcher = world.startLauncher({}, {{"HEXORA_SAMPLE_GAME_END_AT_ONCE", GetParam().endAtOnce}});
    ASSERT_EQ(world.runToFailure(launcher), "");
    ASSERT_TRUE(world.waitForShown("Failed to launch game.\\r\\nPlease try again later.")) << world.road();
    EXPECT_TRUE(world.shown("Hexora Launcher will be terminated.")) << "the game was started first";
    if (world.display().available()) {
        EXPECT_TRUE(waitUntil([&] { return world.display().hasWindow("Hexora"); }, 30s)) << "the window is shown again";
        world.screenshot("failed-launching-game");
    }

    const auto game = world.lastGameReport();
    ASSERT_FALSE(game.empty());
    const auto gamePid = game.front().substr(4);  // "pid=<id>"
    const auto failures = runRecordsOf(world, "GStart", "launch", "Failed");
    ASSERT_EQ(failures.size(), 1u) << world.road();
    EXPECT_EQ(dataText(failures[0], "ErrorDescription"),
              "game " + gamePid + " " + GetParam().how + " before recording its process id");
    EXPECT_EQ(dataText(failures[0], "ErrorCode"), gamePid);
    EXPECT_FALSE(hasRecord(world.runRecords(), "GStart", "succeeded")) << world.road();
    EXPECT_TRUE(world.logged("GStart: game " + gamePid + " " + GetParam().how));
    EXPECT_TRUE(launcher.running()) << "the launcher stays open";
    EXPECT_EQ(world.gamePreference("CLIENT_PROC_ID").value_or(""), "");
}

INSTANTIATE_TEST_SUITE_P(GameStart, GameEndingAtOnce,
                         ::testing::Values(EarlyEnd{"Crash", "signal:11", "ended by signal 11"},
                                           EarlyEnd{"NonZeroStatus", "status:3", "exited with status 3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameStart, GameExitingWithStatusZeroAtOnceEndsAsAStartedGame) {
    LauncherWorld world(currentTestName());
    world.installGame("1.0.1");
    world.offerCurrentLauncher();
    world.offerGame("1.0.1");

    auto launcher = world.startLauncher({}, {{"HEXORA_SAMPLE_GAME_END_AT_ONCE", "status:0"}});
    const auto status = launcher.waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "the launcher did not quit\n" << world.road();
    EXPECT_EQ(describeStatus(*status), "exit 0");
    ASSERT_TRUE(world.waitForRunRecord("WorkerThread", "terminated with terminating app", "Succeeded", 10s))
        << world.road();
    EXPECT_TRUE(hasRecord(world.runRecords(), "GStart", "succeeded", "Succeeded")) << world.road();
    EXPECT_FALSE(hasRecord(world.runRecords(), "GStart", "launch", "Failed")) << world.road();
    EXPECT_FALSE(world.shown("Failed to launch game.")) << world.road();
    const auto game = world.lastGameReport();
    EXPECT_NE(std::find(game.begin(), game.end(), "end=status 0"), game.end());
}

}  // namespace
}  // namespace hexora::e2e
