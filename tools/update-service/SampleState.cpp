/*
 * Lays out the sample service state. It reads the launcher bundle's version and packages that
 * bundle under the hash launcher-<L>. It copies the sample game into the state folder, sets its
 * versions to SampleGameVersion, adds a readme and an incompressible data file, and packages the
 * copy under game-<G>. It then writes the configuration table and conf.json, whose entries name
 * the hashes just published. Files written here go through writeAtomically, so a reader sees
 * either the whole old content or the whole new content.
 */
#include "SampleState.hpp"

#include "package/PackageBuilder.hpp"
#include "platform/InfoPlist.hpp"
#include "product/ProductFacts.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace hexora::tools {
namespace {
namespace fs = std::filesystem;

std::string bundleVersion(const fs::path& bundle) {
    if (!fs::is_directory(bundle)) throw std::runtime_error("sample state: no bundle at " + bundle.string());
    const auto version = platform::InfoPlist::readString(platform::InfoPlist::pathIn(bundle), "CFBundleShortVersionString");
    // An empty version is refused the same way as a missing one.
    if (!version || version->empty()) throw std::runtime_error("sample state: no version in " + bundle.string());
    return *version;
}

// Written beside the target and renamed over it: the service reads conf.json
// and nginx serves the table while this runs.
void writeAtomically(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    // The ".part" file sits beside the target, so the rename below replaces the target in a single
    // step.
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << content;
        // The inner block closes the stream before the rename takes place.
        if (!out.flush()) throw std::runtime_error("sample state: cannot write " + part.string());
    }
    fs::rename(part, file);
}

void writeIncompressible(const fs::path& file, std::size_t size) {
    // Seeding with the size makes the same size always yield the same bytes, so repeated layouts
    // give identical data. Each byte is the low 8 bits of one 64-bit draw, which deflate cannot
    // shrink.
    std::mt19937_64 random(size);
    std::string data(size, '\0');
    for (auto& byte : data) byte = static_cast<char>(random());
    writeAtomically(file, data);
}

// The remote configuration: a JSON array in a CSV cell, its quotes doubled.
std::string configurationTable(const std::vector<std::string>& apiUrls) {
    std::string apis = "[";
    // Each URL is wrapped in doubled quotes, and a comma is added once apis holds more than "[".
    // URLs a and b give the cell "[""a"",""b""]", which a CSV reader turns back into ["a","b"].
    for (const auto& url : apiUrls) apis += (apis.size() > 1 ? ",\"\"" : "\"\"") + url + "\"\"";
    apis += "]";
    return "Key,Global\n"
           "timeout_sec_web,15\n"
           "timeout_sec_web_upload,30\n"
           "timeout_sec_web_download,60\n"
           "url_retry_count_web,1\n"
           "url_api2,\"" + apis + "\"\n";
}

// The version entries of an XML Info.plist: the text after each key.
void setBundleVersion(const fs::path& bundle, const std::string& version) {
    const auto plist = platform::InfoPlist::pathIn(bundle);
    std::ifstream in(plist, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Copies each key so that "<key>" + key builds a std::string.
    for (const std::string key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const auto keyAt = text.find("<key>" + key + "</key>");
        const auto open = keyAt == std::string::npos ? keyAt : text.find("<string>", keyAt);
        const auto close = open == std::string::npos ? open : text.find("</string>", open);
        if (close == std::string::npos) throw std::runtime_error("sample state: no " + key + " in " + plist.string());
        // 8 is the length of "<string>", so only the text between the tags is replaced:
        // "<string>7</string>" becomes "<string>1.0.1</string>". A missing key or a missing tag
        // throws above.
        text.replace(open + 8, close - open - 8, version);
    }
    writeAtomically(plist, text);
}

fs::path copyGame(const fs::path& from, const fs::path& to) {
    // An earlier copy is removed first, so its leftover files never reach the game package.
    fs::remove_all(to);
    fs::create_directories(to.parent_path());
    // copy_symlinks copies links as links instead of copying their targets, matching how the zip
    // keeps links.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The version is rewritten before publish, so requireBundleVersion finds SampleGameVersion in
    // the copy.
    setBundleVersion(to, SampleGameVersion);
    writeAtomically(to / "Contents/Resources/readme.txt", "The sample game of the Hexora launcher.\n");
    writeIncompressible(to / "Contents/Resources/data.bin", SampleGameDataBytes);
    return to;
}

void publish(const fs::path& bundle, const std::string& version, const std::string& hash, const fs::path& files) {
    PackageOptions options;
    options.bundle = bundle;
    options.version = version;
    options.hash = hash;
    options.out = files;
    // The old package folder is removed first. A zip named after an earlier version would
    // otherwise stay beside the new one.
    fs::remove_all(files / "update" / hash);
    buildPackage(options);
}

}  // namespace

SampleState layOutSampleState(const ServiceLayout& layout, const std::vector<std::string>& apiUrls,
                              const SampleSources& sources) {
    bundleVersion(sources.gameBundle);  // a built game bundle, before anything is written
    // The launcher's version comes from its plist; the game's version is always SampleGameVersion.
    SampleState state{bundleVersion(sources.launcherBundle), SampleGameVersion};
    const auto launcherHash = "launcher-" + state.launcherVersion;
    const auto gameHash = "game-" + state.gameVersion;

    publish(sources.launcherBundle, state.launcherVersion, launcherHash, layout.files);
    const auto game = copyGame(sources.gameBundle, layout.dir / "sample" / "Hexora.app");
    publish(game, state.gameVersion, gameHash, layout.files);
    writeAtomically(layout.files / "config" / "hexora_config.csv", configurationTable(apiUrls));

    nlohmann::ordered_json answers;
    // Keys are the platform numbers as text, and ordered_json keeps the launcher entry first. Only
    // the game entry has "file", set to the version, which matches the "<version>.zip" name
    // buildPackage gives when no name is set.
    answers[std::to_string(ProductFacts::LauncherUpdatePlatform)] = {
        {"result", 1}, {"version", state.launcherVersion}, {"hash", launcherHash}};
    answers[std::to_string(ProductFacts::GameUpdatePlatform)] = {
        {"result", 1}, {"version", state.gameVersion}, {"hash", gameHash}, {"file", state.gameVersion}};
    // dump(2) writes indented JSON, ending with a newline.
    writeAtomically(layout.confFile(), answers.dump(2) + "\n");
    return state;
}

}  // namespace hexora::tools
