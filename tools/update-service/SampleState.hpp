#pragma once
// The sample state that one tries the launcher against by hand (and that the
// demo runs on): everything a fresh launcher needs to check itself, install
// the sample game and start it, laid into a service's state folder once its
// API domains listen (the remote configuration names them):
//
//   files/config/hexora_config.csv  the remote configuration ("Key", "Global";
//                                   web timeout 15 s, download timeout 60 s,
//                                   one try per domain, "url_api2" = the
//                                   service's API domains)
//   files/update/launcher-<L>/      scheme.json, scheme.json.gz and <L>.zip of
//                                   the launcher bundle at version L (its
//                                   Info.plist's CFBundleShortVersionString)
//   files/update/game-<G>/          the same for the sample game at version
//                                   G = SampleGameVersion (its Info.plist
//                                   rewritten), with Contents/Resources/readme.txt and
//                                   Contents/Resources/data.bin (DataBytes of
//                                   bytes that do not compress, so that a
//                                   slowed download takes a few seconds)
//   conf.json                       "32": version L, hash "launcher-L" (the
//                                   launcher is current: it validates itself);
//                                   "33": version G, hash "game-G", file G (a
//                                   full package)
//   sample/Hexora.app               the game bundle that was packaged
//
// What is already there under these names is replaced; nothing else in the
// state folder is touched.
//
// Thread: any thread. Throws std::runtime_error with the reason when a bundle
// is missing or has no version, or a file cannot be written.
#include "ServiceLayout.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace hexora::tools {

struct SampleSources {
    /// The launcher bundle whose package and scheme are served (the build's Hexora.app).
    std::filesystem::path launcherBundle;
    /// The sample game bundle (the build's tools/sample-game/Hexora.app).
    std::filesystem::path gameBundle;
};

struct SampleState {
    std::string launcherVersion;
    std::string gameVersion;
};

/// The version of the sample game offered: above the version a launcher
/// assumes when no game is installed (1.0.0), so that a fresh launcher
/// installs it as a new version.
inline constexpr const char* SampleGameVersion = "1.0.1";
/// The size of the sample game's data file.
inline constexpr std::size_t SampleGameDataBytes = 12u << 20;

/// Lays the sample state out below `layout` (see above); `apiUrls` are the
/// service's API base URLs, in list order. Returns the versions it offers.
SampleState layOutSampleState(const ServiceLayout& layout, const std::vector<std::string>& apiUrls,
                              const SampleSources& sources);

}  // namespace hexora::tools
