// Benchmark: what a game that writes its preference suite without the
// launcher's lock loses to the launcher's writes.
//
// The game side is a thread of this process in a tight loop: it reads the
// suite, sets one new key ("game.write.<n>" = "kept"), writes the whole suite
// to a temporary file beside it, flushes that to disk as a careful game does
// (`--game-flush 0` leaves the flush out) and renames it over the suite, and
// at once starts again. `--game-write-ms W` makes each write of its
// temporary file take W ms more, as on a disk whose flush is slow: the game
// then writes less often, and the launcher's writes are overtaken less. The launcher side is `--launchers` loops, each starting the
// launcher's store as a process (`hexora-prefs set-many <prefix> 4`: four
// entries written one by one, each under the suite's lock) again and again.
// Both run for `--seconds`. Then the suite is read: a game key missing from
// it is a lost game write (each write reads what the last one left, so a key
// once dropped stays dropped). Game keys found only in files kept beside the
// suite ("<suite>.kept*") are counted apart: they are not in the suite, but
// not deleted either.
//
//   bench_suite_race [--seconds S] [--launchers N] [--keys K] [--game-flush 0|1] [--game-write-ms W]
//                    [--tool PATH] [--keep DIR]
//
// Defaults: 60 s, 2 launcher loops, a suite of 200 game entries (and a few of
// every other property-list type), XML; the tool from this build.
#include "platform/PlistSuiteFile.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "support/GameSuiteFiles.hpp"
#include "support/TempDir.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    double seconds = 60;
    int launchers = 2;
    std::size_t keys = 200;
    bool gameFlush = true;
    double gameWriteMs = 0;
    std::string tool = std::string(HEXORA_TOOLS_BIN_DIR) + "/hexora-prefs";
    std::optional<fs::path> keep;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--seconds") options.seconds = std::atof(value.c_str());
        else if (key == "--launchers") options.launchers = std::atoi(value.c_str());
        else if (key == "--keys") options.keys = static_cast<std::size_t>(std::atol(value.c_str()));
        else if (key == "--game-flush") options.gameFlush = value != "0";
        else if (key == "--game-write-ms") options.gameWriteMs = std::atof(value.c_str());
        else if (key == "--tool") options.tool = value;
        else if (key == "--keep") options.keep = value;
        else return std::nullopt;
    }
    if (argc % 2 == 0 || options.seconds <= 0 || options.launchers < 1) return std::nullopt;
    return options;
}

// Runs the launcher's store once as its own process; true when it ended well.
bool runLauncherStore(const std::string& tool, const std::string& prefix) {
    std::vector<std::string> all{tool, "set-many", prefix, "4"};
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string gameKey(long n) { return "game.write." + std::to_string(n); }

// One write of the game (see GameSuiteFiles): read the suite, set `key`,
// write a temporary file beside it, flushed and slowed as `options` say,
// rename it over the suite. No lock.
bool gameWrites(const fs::path& suite, const std::string& key, const Options& options) {
    const auto how = options.gameFlush ? hexora::test::GameWrite::FlushedRename : hexora::test::GameWrite::Rename;
    std::function<void()> slowDisk;
    if (options.gameWriteMs > 0) {
        slowDisk = [&options] {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(options.gameWriteMs));
        };
    }
    return hexora::test::writeAsGameWithoutLock(suite, key, "kept", how, slowDisk);
}

// The suite file's entries as texts by key (see GameSuiteFiles).
std::map<std::string, std::string> entriesOf(const fs::path& file) { return hexora::test::describedEntries(file); }

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: bench_suite_race [--seconds S] [--launchers N] [--keys K] [--tool PATH] [--keep DIR]\n",
                   stderr);
        return 2;
    }
    hexora::test::TempDir scratch;
    const fs::path root = options->keep.value_or(scratch.path());
    const fs::path config = root / "config";
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const fs::path suite = config / (std::string(hexora::PlayerPrefsHelper::GameSuiteName) + ".plist");
    {
        std::ofstream out(suite, std::ios::binary | std::ios::trunc);
        out << hexora::test::plistBytes(hexora::test::gameDictionary(options->keys, 48).get(),
                                        hexora::test::PlistFormat::Xml);
    }

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options->seconds));
    std::atomic<long> written{0};
    std::atomic<long> gameFailures{0};
    std::thread game([&] {
        while (Clock::now() < deadline) {
            if (gameWrites(suite, gameKey(written.load()), *options)) ++written;
            else ++gameFailures;
        }
    });
    std::vector<long> runs(static_cast<std::size_t>(options->launchers), 0);
    std::atomic<long> launcherFailures{0};
    std::vector<std::thread> launchers;
    for (int l = 0; l < options->launchers; ++l) {
        launchers.emplace_back([&, l] {
            while (Clock::now() < deadline) {
                const std::string prefix = "launcher" + std::to_string(l) + "." + std::to_string(runs[l]) + ".";
                if (!runLauncherStore(options->tool, prefix)) ++launcherFailures;
                ++runs[l];
            }
        });
    }
    game.join();
    for (auto& launcher : launchers) launcher.join();

    const auto entries = entriesOf(suite);
    std::map<std::string, std::string> kept;
    int keptFiles = 0;
    int temporaryFiles = 0;
    for (const auto& item : fs::directory_iterator(config)) {
        const std::string name = item.path().filename().string();
        if (name.find(".tmp-") != std::string::npos) ++temporaryFiles;
        if (name.rfind(suite.filename().string() + ".kept", 0) != 0) continue;
        ++keptFiles;
        for (auto& [key, value] : entriesOf(item.path())) kept.emplace(key, value);
    }
    long lost = 0;
    long onlyKept = 0;
    for (long n = 0; n < written.load(); ++n) {
        if (entries.count(gameKey(n))) continue;
        ++lost;
        if (kept.count(gameKey(n))) ++onlyKept;
    }
    long launcherRuns = 0;
    for (const long r : runs) launcherRuns += r;
    long launcherEntries = 0;
    for (const auto& entry : entries) {
        // The launcher's store keeps its entries under the Base64 of their names.
        const auto name = hexora::PlayerPrefsHelper::base64Decode(entry.first);
        launcherEntries += name && name->rfind("launcher", 0) == 0 ? 1 : 0;
    }

    std::printf("suite: %zu game entries to start, XML; game %s, %.1f ms more a write; %.0f s; %d launcher loops; "
                "tool %s\n",
                options->keys, options->gameFlush ? "flushes" : "does not flush", options->gameWriteMs,
                options->seconds, options->launchers, options->tool.c_str());
    std::printf("game writes: %ld (failed %ld); lost from the suite: %ld (of them found in kept files: %ld)\n",
                written.load(), gameFailures.load(), lost, onlyKept);
    std::printf("launcher runs: %ld (failed %ld), entries written: %ld, left in the suite: %ld\n", launcherRuns,
                launcherFailures.load(), 4 * launcherRuns, launcherEntries);
    std::printf("kept files beside the suite: %d; temporary files left: %d\n", keptFiles, temporaryFiles);
    return gameFailures.load() == 0 && launcherFailures.load() == 0 ? 0 : 1;
}
