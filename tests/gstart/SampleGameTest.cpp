// The sample game: its bundle, its copies, and what it does when started.
#include "platform/PreferenceStore.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "platform/InfoPlist.hpp"
#include "services/internal/Process.hpp"
#include "support/Eventually.hpp"
#include "support/SampleGame.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace hexora {
namespace {

// Starts the game in `storage` and hands back its exit once it has ended.
class GameRun {
public:
    // Starts the game at once. The exit callback stores the exit under the mutex and wakes
    // waitForExit. The working directory passed in is storage, which a later test expects the game
    // to report as its cwd.
    GameRun(const std::filesystem::path& storage, std::vector<std::string> arguments) {
        // The callback captures its own copy of the shared pointer, so State stays alive for the
        // callback even if this GameRun is gone by the time the game ends.
        auto state = state_;
        pid_ = Process::start((storage / "Hexora.app/Contents/MacOS/Hexora").string(), arguments, storage.string(),
                              [state](const platform::ProcessExit& exit) {
                                  std::lock_guard lock(state->mutex);
                                  state->exit = exit;
                                  state->ended.notify_all();
                              });
    }
    // Stays 0 unless Process::start returned an id; each test asserts it is positive before
    // waiting.
    std::int32_t pid() const { return pid_; }
    // Waits at most 5 seconds. The predicate covers an exit stored before the wait began and also
    // spurious wakeups. An empty optional means the game had not ended in time.
    std::optional<platform::ProcessExit> waitForExit() {
        std::unique_lock lock(state_->mutex);
        state_->ended.wait_for(lock, std::chrono::seconds(5), [&] { return state_->exit.has_value(); });
        return state_->exit;
    }

private:
    // Shared between the GameRun and the exit callback: the callback sets exit and waitForExit
    // reads it, both under mutex.
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<platform::ProcessExit> exit;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::int32_t pid_ = 0;
};

class SampleGameTest : public ::testing::Test {
protected:
    void SetUp() override { platform::PreferenceStore::install(nullptr); }

    // Declared first because the members after it build their paths from it, and members are
    // initialised in declaration order.
    test::TempDir dir_;
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    // The game writes its report to this file, and the tests read it back as dir_ / report.txt.
    test::ScopedEnv report_{"HEXORA_SAMPLE_GAME_REPORT", (dir_ / "report.txt").string()};
    // Not created here; each test lays the game out into it before starting it.
    std::filesystem::path storage_ = dir_ / "Launcher.app/storage";
};

TEST_F(SampleGameTest, BuiltBundleAndItsCopiesCarryIdentifierAndVersion) {
    const auto built = test::sampleGameBundle();
    struct stat info{};
    // The built game's executable must exist and carry the owner's execute bit before any copy of
    // it is checked.
    ASSERT_EQ(::stat((built / "Contents/MacOS/Hexora").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);

    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> layOut;
        std::optional<std::string> version;  // nullopt: the built one
    };
    // The layout script lives beside the built bundle. The script cases single-quote both paths
    // because each storage path contains a blank.
    const auto script = (built.parent_path() / "lay-out-sample-game.sh").string();
    // The built case lays out nothing and checks the built bundle itself. The others copy it into
    // a fresh storage, with a version only where the case names one.
    const Case cases[] = {
        {"built", [&](const std::filesystem::path&) {}, std::nullopt},
        {"helper", [](const std::filesystem::path& s) { test::layOutSampleGame(s); }, std::nullopt},
        {"helper with version", [](const std::filesystem::path& s) { test::layOutSampleGame(s, "2.3.4"); }, "2.3.4"},
        {"script", [&](const std::filesystem::path& s) { ASSERT_EQ(std::system(("'" + script + "' '" + s.string() + "' >/dev/null").c_str()), 0); }, std::nullopt},
        {"script with version", [&](const std::filesystem::path& s) { ASSERT_EQ(std::system(("'" + script + "' '" + s.string() + "' 3.0.1 >/dev/null").c_str()), 0); }, "3.0.1"},
    };
    const auto builtPlist = platform::InfoPlist::read(built / "Contents/Info.plist");
    ASSERT_TRUE(builtPlist.has_value());
    // Every case without a version of its own expects this one.
    const auto builtVersion = builtPlist->text("CFBundleShortVersionString");
    ASSERT_TRUE(builtVersion.has_value());

    for (const auto& c : cases) {
        // Each case gets its own storage named after the case, with a blank in the path to check
        // that layout handles it.
        const auto storage = dir_ / c.name / "storage with blank";
        c.layOut(storage);
        const auto bundle = std::string(c.name) == "built" ? built : storage / "Hexora.app";
        const auto plist = platform::InfoPlist::read(bundle / "Contents/Info.plist");
        ASSERT_TRUE(plist.has_value()) << c.name;
        EXPECT_EQ(plist->text("CFBundleIdentifier"), "com.tarq.hexora.mac.game") << c.name;
        // For example, the helper-with-version case expects 2.3.4 in both version keys, while the
        // plain helper case expects the built bundle's version.
        EXPECT_EQ(plist->text("CFBundleShortVersionString"), c.version.value_or(*builtVersion)) << c.name;
        EXPECT_EQ(plist->text("CFBundleVersion"), c.version.value_or(*builtVersion)) << c.name;
        EXPECT_TRUE(std::filesystem::exists(bundle / "Contents/MacOS/Hexora")) << c.name;
    }
}

TEST_F(SampleGameTest, RecordsItsIdBase64CodedAndReportsTheOpenedUrl) {
    test::layOutSampleGame(storage_);
    // Stored before the start so that the game can read it and echo it back in its uri line.
    PlayerPrefsHelper::agent().setString("hexoramac_uri", "hexoramac://join/123");
    // Zero seconds makes the game quit on its own at once, which the report shows as quit=time.
    test::ScopedEnv lifetime("HEXORA_SAMPLE_GAME_SECONDS", "0");
    GameRun run(storage_, {"4711"});
    ASSERT_GT(run.pid(), 0);
    const auto exit = run.waitForExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->status, 0);
    EXPECT_FALSE(exit->signalled);

    const auto pid = std::to_string(run.pid());
    const auto report = test::readFile(dir_ / "report.txt");
    // The trailing newline keeps a pid such as 12 from matching a line for pid 123.
    EXPECT_NE(report.find("pid=" + pid + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("argc=1\narg=4711\n"), std::string::npos) << report;
    // canonical resolves any links in the temp path, so the comparison is with the fully resolved
    // directory.
    EXPECT_NE(report.find("cwd=" + std::filesystem::canonical(storage_).string() + "\n"), std::string::npos);
    EXPECT_NE(report.find("uri hexoramac_uri=hexoramac://join/123\n"), std::string::npos) << report;
    EXPECT_NE(report.find("quit=time\n"), std::string::npos) << report;

    // The helper reads the plain value back, while the raw suite under the game's identifier holds
    // both the key and the value base64 coded.
    EXPECT_EQ(PlayerPrefsHelper::agent().getString("CLIENT_PROC_ID"), pid);
    const auto suite = platform::PreferenceStore::current()->open("com.tarq.hexora.mac.game");
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->stringForKey(PlayerPrefsHelper::base64Encode("CLIENT_PROC_ID")),
              PlayerPrefsHelper::base64Encode(pid));
}

TEST_F(SampleGameTest, StaysUpUntilToldToQuitOrForTheSetTime) {
    test::layOutSampleGame(storage_);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool terminate;
        const char* quit;
    };
    // A SIGTERM is handled by the game: it still exits with status 0, unsignalled, and reports
    // signal 15 as its reason to quit.
    const Case cases[] = {
        {"SIGTERM", {"1"}, true, "quit=signal 15\n"},
        {"argument", {"1", "--seconds=0.05"}, false, "quit=time\n"},
    };
    for (const auto& c : cases) {
        // Removed so that a ready or quit line left by the previous case can't satisfy this one.
        std::filesystem::remove(dir_ / "report.txt");
        GameRun run(storage_, c.arguments);
        ASSERT_GT(run.pid(), 0);
        if (c.terminate) {
            // Wait until it is up and waiting, then tell it to quit.
            EXPECT_TRUE(test::eventually(
                [&] { return test::readFile(dir_ / "report.txt").find("ready\n") != std::string::npos; }))
                << c.name;
            ::kill(run.pid(), SIGTERM);
        }
        const auto exit = run.waitForExit();
        ASSERT_TRUE(exit.has_value()) << c.name;
        EXPECT_EQ(exit->status, 0) << c.name;
        EXPECT_FALSE(exit->signalled) << c.name;
        EXPECT_NE(test::readFile(dir_ / "report.txt").find(c.quit), std::string::npos) << c.name;
    }
}

// Told to end at once, the game reports its id and ends as told before it
// records anything, leaving no core file behind.
TEST_F(SampleGameTest, EndsAtOnceBySignalOrStatusWhenToldTo) {
    test::layOutSampleGame(storage_);
    struct Case {
        const char* endAtOnce;
        int status;
        bool signalled;
    };
    // A signal case expects the signal number as status with signalled set; a status case expects
    // that exit code without it.
    const Case cases[] = {{"signal:11", 11, true}, {"signal:6", 6, true}, {"status:3", 3, false}, {"status:0", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endAtOnce);
        std::filesystem::remove(dir_ / "report.txt");
        // Restored at the end of each iteration, so only this run is told to end at once.
        test::ScopedEnv endAtOnce("HEXORA_SAMPLE_GAME_END_AT_ONCE", c.endAtOnce);
        GameRun run(storage_, {"1"});
        ASSERT_GT(run.pid(), 0);
        const auto exit = run.waitForExit();
        ASSERT_TRUE(exit.has_value());
        EXPECT_EQ(exit->status, c.status);
        EXPECT_EQ(exit->signalled, c.signalled);
        const auto report = test::readFile(dir_ / "report.txt");
        EXPECT_NE(report.find("pid=" + std::to_string(run.pid()) + "\n"), std::string::npos) << report;
        // Ending before it records anything leaves no recorded line in the report and no
        // CLIENT_PROC_ID value.
        EXPECT_EQ(report.find("recorded"), std::string::npos) << report;
        EXPECT_EQ(PlayerPrefsHelper::agent().getString("CLIENT_PROC_ID"), "");
        // The storage is the game's working directory, so any core file would appear here.
        for (const auto& entry : std::filesystem::directory_iterator(storage_))
            EXPECT_EQ(entry.path().filename().string().find("core"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace hexora
