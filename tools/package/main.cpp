// hexora-package: makes an update package for the local file server.
//
//   hexora-package --bundle <path/Hexora.app> --version <V> --hash <HASH> --out <ROOT>
//                  [--name <NAME>] [--smart-base <old Hexora.app>] [--version-differs-from-bundle]
//
// Writes ROOT/update/HASH/scheme.json, scheme.json.gz and NAME.zip (NAME
// defaults to V); see package/PackageBuilder.hpp. Prints the zip's path.
// Exit status: 0 done, 1 the package could not be made (or was refused),
// 2 bad arguments.
#include "package/PackageBuilder.hpp"

#include <cstdio>
#include <exception>
#include <map>
#include <string>

namespace {

// Printed to standard error whenever parse fails, and main then exits with status 2.
constexpr const char* Usage =
    "usage: hexora-package --bundle <path/Hexora.app> --version <V> --hash <HASH> --out <ROOT>\n"
    "                      [--name <NAME>] [--smart-base <old Hexora.app>] [--version-differs-from-bundle]\n"
    "\n"
    "Refused (exit status 1, nothing written), as packages the launcher would download at every\n"
    "start: a bundle holding anything but Contents at its top level (a file, folder or link of\n"
    "any name, hidden ones too, such as the launcher's storage folder left by a run): the launcher\n"
    "installs only Contents; and a <V> other than the CFBundleShortVersionString of the bundle's\n"
    "Contents/Info.plist.\n"
    "The --smart-base bundle is not checked so: only the new bundle's items are looked up in it,\n"
    "so what stands beside its Contents (an installed launcher's storage folder) does not matter.\n"
    "--version-differs-from-bundle lets <V> differ from the bundle's version (or the bundle\n"
    "carry none): only for tests of how the launcher meets such a package.\n";

// The only option that takes no value. parse stores it with an empty value, so only its presence
// counts.
constexpr const char* VersionDiffersFlag = "--version-differs-from-bundle";

// Returns false on a repeated key, an unknown key, a value-taking key given last, or a missing
// required option. The word after a known key is taken as its value whatever it looks like:
// "--name --hash" sets the name to "--hash". "--bundle a --bundle b" fails at the second
// "--bundle".
bool parse(int argc, char** argv, std::map<std::string, std::string>& values) {
    static const char* const known[] = {"--bundle", "--version", "--hash", "--out", "--name", "--smart-base"};
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (values.count(key)) return false;
        if (key == VersionDiffersFlag) {
            values[key] = "";
            continue;
        }
        bool isKnown = false;
        for (const char* option : known) isKnown = isKnown || key == option;
        if (!isKnown || i + 1 >= argc) return false;
        values[key] = argv[++i];
    }
    // Only these four are required; --name, --smart-base and the flag may be absent.
    return values.count("--bundle") && values.count("--version") && values.count("--hash") && values.count("--out");
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> values;
    if (!parse(argc, argv, values)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    hexora::tools::PackageOptions options;
    options.bundle = values["--bundle"];
    options.version = values["--version"];
    options.hash = values["--hash"];
    options.out = values["--out"];
    // Copied only when given, so an absent --name leaves name empty and buildPackage falls back to
    // the version.
    if (values.count("--name")) options.name = values["--name"];
    // When absent, smartBase stays empty and a full package is made.
    if (values.count("--smart-base")) options.smartBase = values["--smart-base"];
    options.versionDiffersFromBundle = values.count(VersionDiffersFlag) > 0;
    try {
        const auto package = hexora::tools::buildPackage(options);
        // Only the zip's path goes to standard output, so a script can capture it.
        std::printf("%s\n", package.zip.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hexora-package: %s\n", error.what());
        return 1;
    }
}
