/*
 * Builds a sandboxed world for end-to-end launcher tests: a per-test root holding its own home,
 * XDG folders and temp, a copy of the built launcher bundle, a virtual display and a local update
 * service. Tests stage offers by making sample game or launcher bundles, packing them with the
 * hexora-package tool into the service's files and writing the service's answer for each platform,
 * then start the launcher as a child whose environment points into the root. Results are read back
 * from the sample game's report file, the records the service collects (runRecords only since the
 * latest startLauncher), the launcher's per-start log and the game's preference suite. The
 * destructor kills everything below the root and copies the logs out.
 */
#include "e2e/LauncherWorld.hpp"

#include "e2e/ProcessScan.hpp"
#include "platform/InfoPlist.hpp"
#include "platform/PlistPreferenceStore.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/SampleGame.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace hexora::e2e {
namespace {

// Every world copies this bundle to launcherBundle(), and offerCurrentLauncher publishes it as it
// is.
const std::filesystem::path BuiltLauncher = HEXORA_LAUNCHER_BUNDLE_DIR;
const std::filesystem::path PackageTool = std::filesystem::path(HEXORA_TOOLS_BIN_DIR) / "hexora-package";
// The suite gamePreference reads; the same name the large-suite tests write into.
const char* const GameSuite = "com.tarq.hexora.mac.game";

// A missing or unreadable file gives an empty list, so asking for the game report before any game
// has run counts zero starts.
std::vector<std::string> lines(const std::filesystem::path& file) {
    std::vector<std::string> result;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// The temporary stream is closed at the end of its statement, before the rename, so the file
// appears under its real name only once it is complete and a reader never sees half of it.
void writeAtomically(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    const auto temporary = file.string() + ".part";
    std::ofstream(temporary, std::ios::binary) << content;
    std::filesystem::rename(temporary, file);
}

// Always UTC, in the form "1970-01-01 00:00:00" for time 0; 19 characters fit the buffer.
std::string utcText(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Replaces the text values of the version keys of an XML Info.plist.
void setPlistVersion(const std::filesystem::path& plist, const std::string& version) {
    std::string text = hexora::test::readFile(plist);
    bool changed = false;
    // Each key is handled on its own: a missing key or a key without a string value is skipped,
    // and only when neither is replaced does the call throw.
    for (const std::string key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const auto keyAt = text.find("<key>" + key + "</key>");
        if (keyAt == std::string::npos) continue;
        // The first string element after the key is taken as its value.
        const auto open = text.find("<string>", keyAt);
        const auto close = text.find("</string>", open);
        if (open == std::string::npos || close == std::string::npos) continue;
        // 8 is the length of "<string>": for "<string>1.2</string>" starting at 0, the three
        // characters from 8 are replaced by the new version.
        text.replace(open + 8, close - open - 8, version);
        changed = true;
    }
    // Throwing keeps makeLauncher from publishing a bundle that still carries the built version.
    if (!changed) throw std::runtime_error("no version key in " + plist.string());
    std::ofstream(plist, std::ios::binary | std::ios::trunc) << text;
}

// Bytes that do not compress, so a package of them is as large on the wire.
void writeRandomFile(const std::filesystem::path& file, std::size_t size) {
    std::filesystem::create_directories(file.parent_path());
    // Seeding with the size makes the same size give the same bytes on every run.
    std::mt19937_64 random(size);
    std::string data(size, '\0');
    for (auto& byte : data) byte = static_cast<char>(random());
    std::ofstream(file, std::ios::binary) << data;
}

void copyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    // Symbolic links inside the bundle are copied as links, not as the files they lead to; the
    // parent is created first since copy does not create it.
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

}  // namespace

// Outside a test this gives "e2e"; the slashes of parameterised names become dashes so the name
// stays a single folder name under the root and the output folder.
std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return "e2e";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// The folders exist before anything is started; the runtime folder is made owner-only, as the XDG
// base directory rules ask of XDG_RUNTIME_DIR. The service is made before
// writeRemoteConfiguration, which reads its API URLs.
LauncherWorld::LauncherWorld(std::string name) : name_(std::move(name)) {
    adoptOrphans();
    for (const auto& folder : {configHome(), dataHome(), logs(), shots(), root() / "home", root() / "cache",
                               root() / "tmp", root() / "work"}) {
        std::filesystem::create_directories(folder);
    }
    std::filesystem::create_directories(root() / "runtime");
    ::chmod((root() / "runtime").c_str(), 0700);
    copyTree(BuiltLauncher, launcherBundle());
    display_ = std::make_unique<test::XvfbServer>(logs() / "xvfb.log");
    service_ = std::make_unique<tools::UpdateService>(tools::ServiceLayout(root() / "service"));
    writeRemoteConfiguration();
}

// Every process below the root is killed and given up to ten seconds to disappear before being
// reaped; artefacts are kept before the service is reset, since keepArtefacts reads its layout.
LauncherWorld::~LauncherWorld() {
    for (const pid_t pid : processesBelow(root())) ::kill(pid, SIGKILL);
    waitUntil([&] { return processesBelow(root()).empty(); }, 10s);
    reapEndedChildren();
    keepArtefacts();
    service_.reset();
    display_.reset();
}

// The configuration is rewritten at once, so the next launcher start reads the new timeout.
void LauncherWorld::setWebTimeout(int seconds) {
    webTimeoutSec_ = seconds;
    writeRemoteConfiguration();
}

void LauncherWorld::writeRemoteConfiguration() const {
    // A JSON array in a CSV cell: its quotes doubled.
    std::string apis = "[";
    // A comma goes before every URL but the first: with URLs u1 and u2 the cell becomes
    // "[""u1"",""u2""]".
    for (const auto& url : service_->apiUrls()) {
        if (apis.size() > 1) apis += ",";
        apis += "\"\"";
        apis += url;
        apis += "\"\"";
    }
    apis += "]";
    writeAtomically(service_->layout().files / "config/hexora_config.csv",
                    "Key,Global\n"
                    "timeout_sec_web," + std::to_string(webTimeoutSec_) + "\n"
                    "timeout_sec_web_upload,30\n"
                    "timeout_sec_web_download,60\n"
                    "url_retry_count_web,1\n"
                    "url_api2,\"" + apis + "\"\n");
}

// Throws rather than return an empty version, which every offer of the current launcher would
// carry.
std::string LauncherWorld::builtLauncherVersion() {
    const auto version = platform::InfoPlist::readString(BuiltLauncher / "Contents/Info.plist", "CFBundleShortVersionString");
    if (!version) throw std::runtime_error("no version in the built launcher's Info.plist");
    return *version;
}

// The folder gets "-large" when extraBytes is non-zero; a bundle already made there is returned
// unchanged, which lets a test edit it after making it and before publishing.
std::filesystem::path LauncherWorld::makeGame(const std::string& version, std::size_t extraBytes) {
    const auto folder = root() / "work" / ("game-" + version + (extraBytes ? "-large" : ""));
    if (std::filesystem::exists(folder / "Hexora.app")) return folder / "Hexora.app";
    hexora::test::layOutSampleGame(folder, version);
    std::filesystem::create_directories(folder / "Hexora.app/Contents/Resources");
    std::ofstream(folder / "Hexora.app/Contents/Resources/readme.txt") << "Hexora sample game " << version << "\n";
    // The random data makes the package grow by about extraBytes, since it does not compress.
    if (extraBytes) writeRandomFile(folder / "Hexora.app/Contents/Resources/data.bin", extraBytes);
    return folder / "Hexora.app";
}

// Like makeGame, a bundle already made under this name is returned without being rebuilt.
std::filesystem::path LauncherWorld::makeLauncher(const std::string& version, std::size_t extraBytes) {
    const auto bundle = root() / "work" / ("launcher-" + version + (extraBytes ? "-large" : "")) / "Hexora.app";
    if (!std::filesystem::exists(bundle)) {
        copyTree(BuiltLauncher, bundle);
        setPlistVersion(bundle / "Contents/Info.plist", version);
        if (extraBytes) writeRandomFile(bundle / "Contents/Resources/data.bin", extraBytes);
    }
    return bundle;
}

// The last dot-separated part is raised by one: "1.4.9" gives "1.4.10"; a version without a dot is
// parsed whole, "7" giving "8". std::stoi throws when that part is not a number.
std::string LauncherWorld::higherLauncherVersion() {
    auto version = builtLauncherVersion();
    const auto dot = version.rfind('.');
    const auto last = version.substr(dot == std::string::npos ? 0 : dot + 1);
    return version.substr(0, version.size() - last.size()) + std::to_string(std::stoi(last) + 1);
}

// Returns the name the package is published under, the version when no name is given, for use as
// the answer's file.
std::string LauncherWorld::publish(const std::filesystem::path& bundle, const std::string& version,
                                   const std::string& hash, const std::optional<std::string>& name,
                                   const std::optional<std::filesystem::path>& smartBase) {
    std::vector<std::string> arguments = {"--bundle", bundle.string(), "--version", version, "--hash", hash,
                                          "--out", service_->layout().files.string()};
    if (name) arguments.insert(arguments.end(), {"--name", *name});
    if (smartBase) arguments.insert(arguments.end(), {"--smart-base", smartBase->string()});
    runPackageTool(arguments, bundle);
    return name.value_or(version);
}

std::string LauncherWorld::publishUnderAnotherVersion(const std::filesystem::path& bundle, const std::string& version,
                                                      const std::string& hash) {
    // The extra flag lets the published version differ from the one in the bundle's Info.plist.
    runPackageTool({"--bundle", bundle.string(), "--version", version, "--hash", hash, "--out",
                    service_->layout().files.string(), "--version-differs-from-bundle"},
                   bundle);
    return version;
}

// A timeout after 120 seconds and a non-zero status both throw with the log, which collects every
// packaging run of this world.
void LauncherWorld::runPackageTool(const std::vector<std::string>& arguments, const std::filesystem::path& bundle) {
    const auto log = logs() / "packages.log";
    ChildProcess tool(PackageTool, arguments, environment(), root(), log);
    const auto status = tool.waitForExit(120s);
    if (!status || *status != 0) {
        throw std::runtime_error("hexora-package failed for " + bundle.string() + ":\n" + hexora::test::readFile(log));
    }
}

// A missing or unparseable answers file starts as an empty object; answers are keyed by the
// platform number as text, and a null reply removes that platform's answer.
void LauncherWorld::answer(int platform, const nlohmann::json& reply) {
    const auto file = service_->layout().confFile();
    auto answers = nlohmann::json::parse(hexora::test::readFile(file), nullptr, false);
    if (!answers.is_object()) answers = nlohmann::json::object();
    if (reply.is_null()) {
        answers.erase(std::to_string(platform));
    } else {
        answers[std::to_string(platform)] = reply;
    }
    writeAtomically(file, answers.dump(2));
}

// Packaging is skipped when this hash's scheme already exists, so repeated offers in one world
// publish once; the answer is written every time.
void LauncherWorld::offerCurrentLauncher() {
    const auto version = builtLauncherVersion();
    const auto hash = "launcher-" + version;
    if (!std::filesystem::exists(service_->layout().files / "update" / hash / "scheme.json.gz")) {
        publish(BuiltLauncher, version, hash);
    }
    answer(LauncherPlatform, {{"result", 1}, {"version", version}, {"hash", hash}});
}

void LauncherWorld::offerGame(const std::string& gameVersion, std::size_t extraBytes) {
    const auto hash = "game-" + gameVersion + (extraBytes ? "-large" : "");
    publish(makeGame(gameVersion, extraBytes), gameVersion, hash);
    // Unlike offerCurrentLauncher, the game is published again on every call.
    answer(GamePlatform, {{"result", 1}, {"version", gameVersion}, {"hash", hash}, {"file", gameVersion}});
}

void LauncherWorld::setMaintenance(bool open) {
    const std::time_t now = std::time(nullptr);
    // Open means a window from an hour ago to an hour ahead; closed means one that ended an hour
    // ago, both in UTC.
    const nlohmann::json notice = open ? nlohmann::json{{"start_dt", utcText(now - 3600)}, {"end_dt", utcText(now + 3600)}, {"eng", "maintenance"}}
                                       : nlohmann::json{{"start_dt", utcText(now - 3 * 3600)}, {"end_dt", utcText(now - 2 * 3600)}, {"eng", "maintenance"}};
    writeAtomically(service_->layout().files / "config/maintenance.txt", notice.dump());
}

// Whatever stands at the bundle's place, a folder or a plain file, is removed before the copy.
void LauncherWorld::installGame(const std::string& version) {
    std::filesystem::remove_all(gameBundle());
    copyTree(makeGame(version), gameBundle());
}

ChildProcess::Environment LauncherWorld::environment(const ChildProcess::Environment& extra) const {
    ChildProcess::Environment environment = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", (root() / "home").string()},
        {"XDG_CONFIG_HOME", configHome().string()},
        {"XDG_DATA_HOME", dataHome().string()},
        {"XDG_CACHE_HOME", (root() / "cache").string()},
        {"XDG_RUNTIME_DIR", (root() / "runtime").string()},
        {"TMPDIR", (root() / "tmp").string()},
        {"LANG", "C.UTF-8"},
        {"TZ", "UTC"},
        {"HEXORA_SHELL_TRACE", "1"},
        {"HEXORA_SAMPLE_GAME_REPORT", (logs() / "game-report.txt").string()},
        {"HEXORA_SAMPLE_GAME_SECONDS", std::to_string(gameSeconds_)},
    };
    // Sanitizer builds: the settings of the test run, and no reports of the
    // leaks inside the system libraries the Qt shell loads.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // Sanitizer settings of the test run pass through to every child.
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    const std::string suppressions = "suppressions=" HEXORA_LSAN_SUPPRESSIONS;
    // The suppressions are appended after a colon to any LSAN_OPTIONS passed through, or set
    // alone.
    environment["LSAN_OPTIONS"] = environment.count("LSAN_OPTIONS")
                                      ? environment["LSAN_OPTIONS"] + ":" + suppressions
                                      : suppressions;
    // With the virtual display running, Qt draws into it; otherwise the offscreen platform is
    // used.
    if (display_->available()) {
        environment["DISPLAY"] = display_->display();
        environment["QT_QPA_PLATFORM"] = "xcb";
    } else {
        environment["QT_QPA_PLATFORM"] = "offscreen";
    }
    // The service's variables and then the caller's extras are applied last, so the extras win
    // over everything above.
    for (const auto& [name, value] : service_->environment()) environment[name] = value;
    for (const auto& [name, value] : extra) environment[name] = value;
    return environment;
}

std::optional<std::string> LauncherWorld::runLauncherAsOrdinaryUser() {
    // Gives the reason when no ordinary user can be used; otherwise every later startLauncher runs
    // as that user.
    if (auto why = test::whyNoOrdinaryUser()) return why;
    ordinaryUser_ = true;
    return std::nullopt;
}

ChildProcess LauncherWorld::startLauncher(const std::vector<std::string>& arguments,
                                          const ChildProcess::Environment& extra) {
    // Each start gets its own numbered log, and the mark of collected batches taken before the
    // start makes runRecords see only what this run sends.
    const auto log = logs() / ("launcher-" + std::to_string(++launcherStarts_) + ".log");
    runMark_ = collectedBatches(service_->layout().collector());
    if (!ordinaryUser_)
        return ChildProcess(launcherExecutable(), arguments, environment(extra), launcherBundle().parent_path(), log);
    // The root is handed to the ordinary user first; emplace forces offscreen drawing unless the
    // caller's extras already set the platform.
    test::giveToOrdinaryUser(root());
    auto changes = extra;
    changes.emplace("QT_QPA_PLATFORM", "offscreen");
    std::optional<ChildProcess::User> user;
    if (const auto ids = test::ordinaryUserIds()) user = ChildProcess::User{ids->first, ids->second};
    return ChildProcess(launcherExecutable(), arguments, environment(changes), launcherBundle().parent_path(), log, -1,
                        user);
}

// Returns an empty text on success, otherwise what went wrong followed by the road. Counting ready
// starts first keeps earlier starts in this world from counting.
std::string LauncherWorld::runToGame(const std::vector<std::string>& arguments) {
    const int before = gameStartsReady();
    auto launcher = startLauncher(arguments);
    if (!waitForGameStarts(before + 1)) {
        return "the game was not started; launcher " +
               (launcher.running() ? std::string("still running") : describeStatus(*launcher.waitForExit(0ms))) +
               "\nroad:\n" + road();
    }
    const auto status = launcher.waitForExit(60s);
    if (!status) return "the launcher did not quit after starting the game\nroad:\n" + road();
    // After the game starts, the launcher must quit within 60 seconds with status 0 or -1, and no
    // launcher process may remain.
    if (*status != 0 && *status != -1) return "the launcher ended with " + describeStatus(*status) + "\nroad:\n" + road();
    if (!waitForNoLauncher()) return "a launcher still runs after the game start\nroad:\n" + road();
    return "";
}

// Waits up to 60 seconds for the worker's end record or the launcher's exit; only a launcher still
// running with the plain "terminated" record counts as a failure shown and left open.
std::string LauncherWorld::runToFailure(ChildProcess& launcher) const {
    const auto ended = [&] {
        const auto all = runRecords();
        return hasRecord(all, "WorkerThread", "terminated", "Succeeded") ||
               hasRecord(all, "WorkerThread", "terminated with terminating app", "Succeeded");
    };
    if (!waitUntil([&] { return ended() || !launcher.running(); }, 60s)) {
        return "the run did not end\nroad:\n" + road();
    }
    if (!launcher.running()) return "the launcher quit instead of staying open\nroad:\n" + road();
    if (!hasRecord(runRecords(), "WorkerThread", "terminated", "Succeeded")) {
        return "the run ended asking to terminate\nroad:\n" + road();
    }
    return "";
}

// An empty text when the bundle or its version key is missing, as after a failed fresh install.
std::string LauncherWorld::installedGameVersion() const {
    return platform::InfoPlist::readString(gameBundle() / "Contents/Info.plist", "CFBundleShortVersionString").value_or("");
}

std::string LauncherWorld::installedLauncherVersion() const {
    return platform::InfoPlist::readString(launcherBundle() / "Contents/Info.plist", "CFBundleShortVersionString")
        .value_or("");
}

std::vector<pid_t> LauncherWorld::launchersRunning() const {
    // A launcher whose bundle was patched runs on from its executable's new
    // place (the backup in the data folder), so the program's name tells.
    std::vector<pid_t> launchers;
    const auto game = gameBundle().string() + "/";
    for (const pid_t pid : processesBelow(root())) {
        std::error_code error;
        // A process that has gone leaves an error and is skipped.
        auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
        // The suffix that marks an executable deleted after it was started is cut off, 10
        // characters with its space.
        if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
        // The game's executable carries the same file name, so processes inside the game bundle
        // are left out by their path.
        if (!error && std::filesystem::path(path).filename() == "Hexora" && !path.starts_with(game)) {
            launchers.push_back(pid);
        }
    }
    return launchers;
}

bool LauncherWorld::waitForNoLauncher(std::chrono::milliseconds limit) const {
    return waitUntil([&] { return launchersRunning().empty(); }, limit);
}

// True once any non-empty regular file exists below temp; without a temp folder the iterator fails
// into its end and this is false.
bool LauncherWorld::downloadUnderWay() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(storage() / "temp", error)) {
        if (entry.is_regular_file(error) && entry.file_size(error) > 0) return true;
    }
    return false;
}

std::vector<std::string> LauncherWorld::gameReport() const { return lines(logs() / "game-report.txt"); }

int LauncherWorld::gameStartsReady() const {
    int count = 0;
    // Counts "ready" lines over every start this world made, not just the last.
    for (const auto& line : gameReport()) count += line == "ready";
    return count;
}

bool LauncherWorld::waitForGameStarts(int count, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return gameStartsReady() >= count; }, limit);
}

// Keeps the lines from the last "pid=" line on, that is the report of the latest game; before any
// such line, all lines.
std::vector<std::string> LauncherWorld::lastGameReport() const {
    const auto all = gameReport();
    std::vector<std::string> last;
    for (const auto& line : all) {
        if (line.starts_with("pid=")) last.clear();
        last.push_back(line);
    }
    return last;
}

// Games get SIGTERM and ten seconds to end before SIGKILL, then are reaped.
void LauncherWorld::stopGames() {
    for (const pid_t pid : processesRunning(gameExecutable())) ::kill(pid, SIGTERM);
    if (!waitUntil([&] { return processesRunning(gameExecutable()).empty(); }, 10s)) {
        for (const pid_t pid : processesRunning(gameExecutable())) ::kill(pid, SIGKILL);
    }
    reapEndedChildren();
}

// Every record collected in this world, against runRecords, which starts at the latest launcher
// start's mark.
std::vector<Record> LauncherWorld::records() const { return collectedRecords(service_->layout().collector()); }

std::vector<Record> LauncherWorld::runRecords() const {
    return collectedRecords(service_->layout().collector(), runMark_);
}

bool LauncherWorld::waitForRunRecord(const std::string& minorType, const std::string& event,
                                     const std::string& eventState, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return hasRecord(runRecords(), minorType, event, eventState); }, limit);
}

bool LauncherWorld::waitForRecord(const std::string& minorType, const std::string& event,
                                  const std::string& eventState, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return hasRecord(records(), minorType, event, eventState); }, limit);
}

// Describes all records, followed by at most the last 4000 characters of the latest launcher log,
// marked with "..." when cut.
std::string LauncherWorld::road() const {
    std::string text = describeRoad(records());
    if (launcherStarts_ > 0) {
        const auto log = hexora::test::readFile(logs() / ("launcher-" + std::to_string(launcherStarts_) + ".log"));
        text += "latest launcher output:\n" + (log.size() > 4000 ? "..." + log.substr(log.size() - 4000) : log);
    }
    return text;
}

int LauncherWorld::apiRequests(int platform) const {
    int count = 0;
    for (const auto& line : lines(service_->layout().requestLog())) {
        const auto request = nlohmann::json::parse(line, nullptr, false);
        // Lines that are not JSON objects, or whose domain does not begin with "api-", are
        // skipped.
        if (!request.is_object() || !request.value("domain", "").starts_with("api-")) continue;
        const auto body = nlohmann::json::parse(request.value("body", ""), nullptr, false);
        count += body.is_object() && body.value("platform", -1) == platform;
    }
    return count;
}

int LauncherWorld::fileRequests(const std::string& needle) const {
    int count = 0;
    for (const auto& line : lines(service_->layout().logs() / "files.access.log")) {
        // A plain substring match, so a needle such as a version counts every file path that
        // contains it.
        count += line.find(needle) != std::string::npos;
    }
    return count;
}

int LauncherWorld::heldFileRequests(const std::string& needle) const {
    int count = 0;
    for (const auto& line : lines(service_->layout().heldFileRequestLog())) count += line.find(needle) != std::string::npos;
    return count;
}

bool LauncherWorld::logged(const std::string& text) const {
    // Only the latest start's log is searched, and nothing before any start.
    if (launcherStarts_ == 0) return false;
    for (const auto& line : lines(launcherLog(launcherStarts_))) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

bool LauncherWorld::shown(const std::string& prefix) const { return shownByStart(launcherStarts_, prefix); }

// A message is found by the "ViewController.setMessage: " trace line the launcher writes, followed
// by the prefix; starts outside 1 to the current count give false.
bool LauncherWorld::shownByStart(int start, const std::string& prefix) const {
    if (start < 1 || start > launcherStarts_) return false;
    const auto wanted = "ViewController.setMessage: " + prefix;
    for (const auto& line : lines(launcherLog(start))) {
        if (line.find(wanted) != std::string::npos) return true;
    }
    return false;
}

std::filesystem::path LauncherWorld::launcherLog(int start) const {
    return logs() / ("launcher-" + std::to_string(start) + ".log");
}

bool LauncherWorld::waitForShown(const std::string& prefix, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return shown(prefix); }, limit);
}

bool LauncherWorld::screenshot(const std::string& name) const { return display_->screenshot(shots() / (name + ".png")); }

std::optional<std::string> LauncherWorld::gamePreference(const std::string& key) const {
    platform::PlistPreferenceStore store(configHome());
    auto suite = store.open(GameSuite);
    if (!suite) return std::nullopt;
    // Keys and values are stored base64-encoded, so the key is encoded to look up and the value
    // decoded; a missing suite or key gives nothing.
    const auto stored = suite->stringForKey(PlayerPrefsHelper::base64Encode(key));
    if (!stored) return std::nullopt;
    return PlayerPrefsHelper::base64Decode(*stored);
}

void LauncherWorld::setPreference(const std::string& suiteName, const std::string& key, const std::string& value) const {
    platform::PlistPreferenceStore store(configHome());
    auto suite = store.open(suiteName);
    if (!suite) throw std::runtime_error("cannot open suite " + suiteName);
    // Throws when the suite cannot be opened; the value is stored base64-encoded like the key.
    suite->setString(PlayerPrefsHelper::base64Encode(key), PlayerPrefsHelper::base64Encode(value));
}

void LauncherWorld::keepArtefacts() const {
    const char* chosen = std::getenv("HEXORA_E2E_OUTPUT");
    // HEXORA_E2E_OUTPUT chooses the output folder when set and non-empty.
    const std::string output = chosen && *chosen ? chosen : HEXORA_E2E_OUTPUT_DIR;
    const auto target = std::filesystem::path(output) / name_;
    // Errors are collected and ignored, so keeping artefacts in the destructor never throws;
    // sources that do not exist are skipped.
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
    std::filesystem::create_directories(target, ignored);
    const auto& layout = service_->layout();
    for (const auto& [from, to] : std::vector<std::pair<std::filesystem::path, std::string>>{
             {logs(), "logs"}, {shots(), "shots"}, {layout.logs(), "service-logs"},
             {layout.collector(), "collector"}, {layout.confFile(), "conf.json"}}) {
        if (std::filesystem::exists(from, ignored)) {
            std::filesystem::copy(from, target / to, std::filesystem::copy_options::recursive, ignored);
        }
    }
}

}  // namespace hexora::e2e
