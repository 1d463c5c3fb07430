// Benchmark: the launcher's road through the game's preference suite, which
// is the game's whole store (megabytes, XML or binary). On each suite it runs,
// each side in a fresh process so that its time and peak memory are its own
// (times taken inside the process, its start left out):
//   launcher  telemetry reads of "GUID" before the step, the four entries
//             written one by one as the launcher's step writes them
//             ("LAUNCHER_PROC_ID", "DATE", "GUID", "PROD_DIR"), then 100
//             telemetry reads of "GUID";
//   game      what the sample game does at its start: writes "CLIENT_PROC_ID",
//             reads its two "<scheme>_uri" entries;
//   re-read   the launcher's first read after the game's write (its
//             dictionary is stale, the file is parsed again), then 100 reads.
// "to the game" is the launcher's step plus the game's start, the part of a
// road that a large suite lengthens before the game is up.
//
// Each suite is laid out twice: as the game left it with no launcher entries
// ("first road") and as a previous road left it ("later road": the launcher's
// four entries and the game's, "PROD_DIR" the same bundle path as now).
//
// Then the steps of one write in a fresh process: reading the file, parsing
// it, setting one entry, making the file's bytes (XML, and binary for
// comparison), writing them to a temporary file, flushing it, renaming it
// over the suite, flushing the folder, and parsing the written file again.
//
//   bench_prefs [--rounds N] [--keep DIR]
//
// Median of N rounds (default 3). Linux only (peak memory from VmHWM).
#include "RunResult.hpp"
#include "TimedPreferenceStore.hpp"
#include "platform/Clock.hpp"
#include "platform/FileOps.hpp"
#include "platform/PlistPreferenceStore.hpp"
#include "platform/PlistSuiteFile.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "services/internal/Dates.hpp"
#include "services/internal/Paths.hpp"
#include "support/GameSuiteFiles.hpp"
#include "workers/launcher/LUpdatePlayerPrefs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using hexora::PlayerPrefsHelper::agent;
using hexora::PlayerPrefsHelper::base64Encode;
using Clock = std::chrono::steady_clock;

constexpr int TelemetryReads = 100;
constexpr const char* SuiteFileName = "com.tarq.hexora.mac.game.plist";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The process's peak resident memory, in KiB (VmHWM: its own, not a parent's
// before the exec).
long peakKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Figures a side reports: name and value, one a line, in the file it is given.
class Figures {
public:
    void add(const std::string& name, double value) { lines_ << name << ' ' << value << '\n'; }
    bool save(const fs::path& file) const {
        std::ofstream out(file);
        out << lines_.str();
        return static_cast<bool>(out);
    }
    static std::map<std::string, double> load(const fs::path& file) {
        std::map<std::string, double> figures;
        std::ifstream in(file);
        std::string name;
        double value = 0;
        while (in >> name >> value) figures[name] = value;
        return figures;
    }

private:
    std::ostringstream lines_;
};

std::shared_ptr<hexora::bench::TimedPreferenceStore> installTimedStore(const fs::path& folder) {
    auto store = std::make_shared<hexora::bench::TimedPreferenceStore>(
        std::make_shared<hexora::platform::PlistPreferenceStore>(folder));
    hexora::platform::PreferenceStore::install(store);
    return store;
}

double totalSeconds(const std::vector<hexora::bench::TimedPreferenceStore::Call>& calls) {
    double total = 0;
    for (const auto& call : calls) total += call.seconds;
    return total;
}

// The launcher's four entries as its step computes them, each just before its write.
std::vector<std::pair<std::string, std::string>> launcherEntries() {
    return {{"LAUNCHER_PROC_ID", std::to_string(::getpid())},
            {"DATE", hexora::formatDate(hexora::platform::Clock::current()->now(), "UTC", "MM/dd/yyyy HH:mm:ss")},
            {"GUID", hexora::Worker::Launcher::newUuidString()},
            {"PROD_DIR", hexora::bundleRootPath().string()}};
}

int launcherSide(const fs::path& folder, const fs::path& out) {
    const auto store = installTimedStore(folder);
    Figures figures;
    for (int i = 0; i < 10; ++i) agent().getString("GUID");
    figures.add("reads_before", totalSeconds(store->takeCalls()));
    double writes = 0;
    for (const auto& [key, value] : launcherEntries()) {
        agent().setString(key, value);
        const double seconds = totalSeconds(store->takeCalls());
        figures.add("write_" + key, seconds);
        writes += seconds;
    }
    figures.add("writes", writes);
    for (int i = 0; i < TelemetryReads; ++i) agent().getString("GUID");
    figures.add("reads_after", totalSeconds(store->takeCalls()));
    figures.add("peak_kib", static_cast<double>(peakKib()));
    return figures.save(out) ? 0 : 1;
}

int gameSide(const fs::path& folder, const fs::path& out) {
    const auto store = installTimedStore(folder);
    Figures figures;
    agent().setString("CLIENT_PROC_ID", std::to_string(::getpid()));
    figures.add("write", totalSeconds(store->takeCalls()));
    for (const char* key : {"hexoramac_uri", "com.tarq.hexora_uri"}) agent().getString(key);
    figures.add("reads", totalSeconds(store->takeCalls()));
    figures.add("peak_kib", static_cast<double>(peakKib()));
    return figures.save(out) ? 0 : 1;
}

int rereadSide(const fs::path& folder, const fs::path& out) {
    const auto store = installTimedStore(folder);
    Figures figures;
    agent().getString("CLIENT_PROC_ID");
    figures.add("first_read", totalSeconds(store->takeCalls()));
    for (int i = 0; i < TelemetryReads; ++i) agent().getString("GUID");
    figures.add("reads_after", totalSeconds(store->takeCalls()));
    figures.add("peak_kib", static_cast<double>(peakKib()));
    return figures.save(out) ? 0 : 1;
}

std::string bytesOf(char* data, uint32_t length, void (*release)(char*)) {
    std::string bytes = data ? std::string(data, length) : std::string();
    release(data);
    return bytes;
}

// The steps of one write of the suite in `folder`, each timed on its own
// with the same calls the store makes.
int writeSteps(const fs::path& folder, const fs::path& out) {
    using namespace hexora;
    Figures figures;
    const fs::path file = folder / SuiteFileName;
    auto start = Clock::now();
    std::error_code error;
    platform::SuiteFileState state = platform::inspectSuiteFile(file, platform::PlistPreferenceStore::MaxSuiteBytes);
    const auto read = FileOps::readToEnd(state.descriptor.get(), platform::PlistPreferenceStore::MaxSuiteBytes, error);
    figures.add("read_file", secondsSince(start));
    if (!read) return 1;

    start = Clock::now();
    plist_t root = nullptr;
    plist_from_memory(read->data(), static_cast<uint32_t>(read->size()), &root);
    platform::PlistNode dictionary(root);
    figures.add("parse", secondsSince(start));
    if (!dictionary) return 1;

    // Entries of a later road: the key is there, holding text.
    const std::string key = base64Encode("GUID");
    start = Clock::now();
    plist_t entry = plist_dict_get_item(dictionary.get(), key.c_str());
    figures.add("look_up", secondsSince(start));
    start = Clock::now();
    if (entry && plist_get_node_type(entry) == PLIST_STRING) {
        plist_set_string_val(entry, base64Encode("x").c_str());
    } else {
        plist_dict_set_item(dictionary.get(), key.c_str(), plist_new_string(base64Encode("x").c_str()));
    }
    figures.add("set_entry", secondsSince(start));

    start = Clock::now();
    const platform::SuiteFormat format = platform::formatToKeep(dictionary.get());
    figures.add("format_walk", secondsSince(start));
    figures.add("written_binary", format == platform::SuiteFormat::Binary ? 1 : 0);
    start = Clock::now();
    const platform::SuiteBytes suiteBytes = platform::suiteBytes(dictionary.get(), format);
    const std::string_view bytes = suiteBytes.view();
    figures.add("suite_bytes", secondsSince(start));

    char* data = nullptr;
    uint32_t length = 0;
    start = Clock::now();
    plist_to_xml(dictionary.get(), &data, &length);
    const std::string xml = bytesOf(data, length, plist_to_xml_free);
    figures.add("to_xml", secondsSince(start));
    figures.add("xml_bytes", static_cast<double>(xml.size()));

    data = nullptr;
    length = 0;
    start = Clock::now();
    plist_to_bin(dictionary.get(), &data, &length);
    const std::string binary = bytesOf(data, length, plist_to_bin_free);
    figures.add("to_binary", secondsSince(start));

    start = Clock::now();
    auto temporary = FileOps::createTemporarySibling(file, error);
    if (!temporary) return 1;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(temporary->descriptor.get(), bytes.data() + done, bytes.size() - done);
        if (n <= 0) return 1;
        done += static_cast<std::size_t>(n);
    }
    figures.add("write_temporary", secondsSince(start));
    start = Clock::now();
    ::fsync(temporary->descriptor.get());
    figures.add("flush_temporary", secondsSince(start));
    start = Clock::now();
    temporary->descriptor.close();
    if (::rename(temporary->path.c_str(), file.c_str()) != 0) return 1;
    figures.add("rename", secondsSince(start));
    start = Clock::now();
    FileOps::syncFolder(folder);
    figures.add("flush_folder", secondsSince(start));

    start = Clock::now();
    state = platform::inspectSuiteFile(file, platform::PlistPreferenceStore::MaxSuiteBytes);
    const auto again = platform::readDictionary(state.descriptor.get(), platform::PlistPreferenceStore::MaxSuiteBytes, error);
    figures.add("parse_written", secondsSince(start));
    if (!again) return 1;

    start = Clock::now();
    dictionary.reset();
    figures.add("free", secondsSince(start));
    figures.add("peak_kib", static_cast<double>(peakKib()));
    return figures.save(out) ? 0 : 1;
}

// ---- The parent ----------------------------------------------------------

struct SuiteCase {
    const char* name;
    std::size_t entries;
    std::size_t valueBytes;
    hexora::test::PlistFormat format;
};

constexpr SuiteCase Cases[] = {
    {"small", 20, 100, hexora::test::PlistFormat::Xml},
    {"xml_10mb", 60000, 130, hexora::test::PlistFormat::Xml},
    {"binary_40mb", 100000, 380, hexora::test::PlistFormat::Binary},
};

// The suite file as the game left it; on a later road with the entries a
// previous road left (the launcher's four, the game's one).
std::string suiteFile(const SuiteCase& c, bool laterRoad) {
    const auto dictionary = hexora::test::gameDictionary(c.entries, c.valueBytes);
    if (laterRoad) {
        auto entries = launcherEntries();
        entries.emplace_back("CLIENT_PROC_ID", "4321");
        for (const auto& [key, value] : entries) {
            plist_dict_set_item(dictionary.get(), base64Encode(key).c_str(), plist_new_string(base64Encode(value).c_str()));
        }
    }
    return hexora::test::plistBytes(dictionary.get(), c.format);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using Rounds = std::map<std::string, std::vector<double>>;

bool runSide(const std::string& self, const std::string& mode, const fs::path& folder, Rounds& rounds,
             const std::string& prefix) {
    const fs::path out = folder.parent_path() / (mode + ".figures");
    const auto result = hexora::bench::runProcess({self, mode, folder.string(), out.string()});
    if (!result.ok) {
        std::fprintf(stderr, "the %s side failed in %s\n", mode.c_str(), folder.c_str());
        return false;
    }
    for (const auto& [name, value] : Figures::load(out)) rounds[prefix + name].push_back(value);
    return true;
}

struct Options {
    int rounds = 3;
    std::string keep;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keep" && i + 1 < argc) {
            options.keep = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_prefs [--rounds N] [--keep DIR]\n");
            std::exit(2);
        }
    }
    return options;
}

std::string selfPath() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).string();
}

double ms(double seconds) { return seconds * 1000; }
double mib(double kib) { return kib / 1024; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4) {
        const std::string mode = argv[1];
        if (mode == "launcher") return launcherSide(argv[2], argv[3]);
        if (mode == "game") return gameSide(argv[2], argv[3]);
        if (mode == "reread") return rereadSide(argv[2], argv[3]);
        if (mode == "steps") return writeSteps(argv[2], argv[3]);
    }
    const Options options = parse(argc, argv);
    const std::string self = selfPath();
    const fs::path root = options.keep.empty() ? fs::temp_directory_path() / ("bench_prefs." + std::to_string(::getpid()))
                                               : fs::path(options.keep);
    std::printf("median of %d rounds; times in ms, peaks in MiB\n\n", options.rounds);
    std::printf("| suite | road | reads before | LAUNCHER_PROC_ID | DATE | GUID | PROD_DIR | %d reads after |"
                " game: write, reads | to the game | over small | launcher re-read | peak launcher / game |\n",
                TelemetryReads);
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::map<bool, double> smallToGame;
    std::vector<std::pair<std::string, Rounds>> steps;
    for (const SuiteCase& c : Cases) {
        for (const bool laterRoad : {false, true}) {
            const std::string bytes = suiteFile(c, laterRoad);
            Rounds rounds;
            for (int round = 0; round < options.rounds; ++round) {
                const fs::path folder = root / c.name / (laterRoad ? "later" : "first") / "config";
                fs::remove_all(folder.parent_path());
                fs::create_directories(folder);
                std::ofstream(folder / SuiteFileName, std::ios::binary) << bytes;
                if (!runSide(self, "launcher", folder, rounds, "launcher.") ||
                    !runSide(self, "game", folder, rounds, "game.") ||
                    !runSide(self, "reread", folder, rounds, "reread.")) {
                    return 1;
                }
                rounds["to_game"].push_back(rounds["launcher.reads_before"].back() + rounds["launcher.writes"].back() +
                                            rounds["game.write"].back() + rounds["game.reads"].back());
                if (!laterRoad) continue;
                std::ofstream(folder / SuiteFileName, std::ios::binary | std::ios::trunc) << bytes;
                if (!runSide(self, "steps", folder, rounds, "steps.")) return 1;
            }
            const double toGame = median(rounds["to_game"]);
            if (std::string(c.name) == "small") smallToGame[laterRoad] = toGame;
            auto m = [&rounds](const char* name) { return median(rounds[name]); };
            std::printf("| %s (%.1f MB %s) | %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.1f | %.0f, %.1f | %.0f | %+.0f | %.0f |"
                        " %.0f / %.0f |\n",
                        c.name, static_cast<double>(bytes.size()) / 1e6,
                        c.format == hexora::test::PlistFormat::Xml ? "XML" : "binary", laterRoad ? "later" : "first",
                        ms(m("launcher.reads_before")), ms(m("launcher.write_LAUNCHER_PROC_ID")), ms(m("launcher.write_DATE")),
                        ms(m("launcher.write_GUID")), ms(m("launcher.write_PROD_DIR")), ms(m("launcher.reads_after")),
                        ms(m("game.write")), ms(m("game.reads")), ms(toGame), ms(toGame - smallToGame[laterRoad]),
                        ms(m("reread.first_read")), mib(m("launcher.peak_kib")), mib(m("game.peak_kib")));
            std::fflush(stdout);
            if (laterRoad) steps.emplace_back(c.name, std::move(rounds));
        }
    }

    std::printf("\nOne write, step by step (the suite as a later road finds it):\n\n");
    std::printf("| suite | read file | parse | look up | set entry | format walk | file bytes (format) | XML bytes |"
                " binary bytes | write temporary | flush it | rename | flush folder | parse written | free | peak |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (auto& [name, rounds] : steps) {
        auto m = [&rounds](const char* figure) { return median(rounds[std::string("steps.") + figure]); };
        std::printf("| %s | %.0f | %.0f | %.1f | %.2f | %.1f | %.0f (%s) | %.0f | %.0f | %.0f | %.0f | %.1f | %.1f | %.0f |"
                    " %.0f | %.0f |\n",
                    name.c_str(), ms(m("read_file")), ms(m("parse")), ms(m("look_up")), ms(m("set_entry")),
                    ms(m("format_walk")), ms(m("suite_bytes")),
                    m("written_binary") > 0 ? "binary" : "XML", ms(m("to_xml")), ms(m("to_binary")),
                    ms(m("write_temporary")), ms(m("flush_temporary")), ms(m("rename")), ms(m("flush_folder")),
                    ms(m("parse_written")), ms(m("free")), mib(m("peak_kib")));
    }
    if (options.keep.empty()) fs::remove_all(root);
    return 0;
}
