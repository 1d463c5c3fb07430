// The repair road: a later start validates the installed game against the
// scheme of its version. Intact, nothing is downloaded; damaged (a file
// deleted, another altered), the full package is installed again.
#include "e2e/LauncherWorld.hpp"

#include "support/GzipBytes.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <stdexcept>

namespace hexora::e2e {
namespace {
using hexora::test::readFile;

TEST(Repair, IntactGameStartsWithoutDownloadAndDamagedGameIsReinstalled) {
    LauncherWorld world(currentTestName());
    world.setGameSeconds(1);
    world.offerCurrentLauncher();
    world.offerGame("1.0.1");
    ASSERT_EQ(world.runToGame(), "");
    world.stopGames();
    const auto package = "/update/game-1.0.1/1.0.1.zip";
    ASSERT_EQ(world.fileRequests(package), 1);

    // Intact: validation passes, nothing is downloaded.
    ASSERT_EQ(world.runToGame(), "");
    world.stopGames();
    EXPECT_EQ(world.fileRequests(package), 1) << "an intact game was downloaded again";
    EXPECT_TRUE(hasRecord(world.runRecords(), "CLoadSchemes", "download", "Succeeded")) << world.road();

    // Damaged: one file deleted, one altered.
    const auto readme = world.gameBundle() / "Contents/Resources/readme.txt";
    const auto executable = world.gameExecutable();
    const auto published = world.makeGame("1.0.1");
    std::filesystem::remove(readme);
    std::ofstream(executable, std::ios::app | std::ios::binary) << "altered";
    ASSERT_EQ(world.runToGame(), "");
    EXPECT_EQ(world.fileRequests(package), 2) << "the full package was not fetched";
    EXPECT_TRUE(hasRecord(world.runRecords(), "CCheckValidationResult", "Installed Game", "Failed")) << world.road();
    EXPECT_EQ(readFile(executable), readFile(published / "Contents/MacOS/Hexora"));
    EXPECT_EQ(readFile(readme), readFile(published / "Contents/Resources/readme.txt"));
}

// Replaces the entry `name` of the zip at `archive` with `content`.
void replaceInZip(const std::filesystem::path& archive, const std::string& name, const std::string& content) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), 0, &error);
    if (!zip) throw std::runtime_error("cannot open " + archive.string());
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    if (index < 0 || !source || zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) < 0) {
        if (source) zip_source_free(source);
        zip_discard(zip);
        throw std::runtime_error("cannot replace " + name + " in " + archive.string());
    }
    if (zip_close(zip) < 0) {
        zip_discard(zip);
        throw std::runtime_error("cannot write " + archive.string());
    }
}

// A game scheme that names a file through a ".." staying inside the bundle,
// in the package and on the file server: the package validates and installs,
// the game starts; at the next start the installed game validates without a
// download, and the clean-up keeps that file while it deletes an unlisted one.
TEST(Repair, SchemeEntryThroughDotDotInsideTheBundleValidatesAndTheGameStarts) {
    LauncherWorld world(currentTestName());
    world.setGameSeconds(1);
    world.offerCurrentLauncher();
    const std::string hash = "game-1.0.1";
    world.publish(world.makeGame("1.0.1"), "1.0.1", hash);
    const auto published = world.service().layout().files / "update" / hash;
    auto scheme = nlohmann::json::parse(readFile(published / "scheme.json"));
    int rewritten = 0;
    for (auto& entry : scheme["files"]) {
        if (entry["file"] != "readme.txt") continue;
        ASSERT_EQ(entry["directory"], "Hexora.app/Contents/Resources");
        entry["directory"] = "Hexora.app/Contents/MacOS/../Resources";
        ++rewritten;
    }
    ASSERT_EQ(rewritten, 1);
    const std::string text = scheme.dump();
    std::ofstream(published / "scheme.json", std::ios::binary | std::ios::trunc) << text;
    std::ofstream(published / "scheme.json.gz", std::ios::binary | std::ios::trunc) << hexora::test::deflateBytes(text);
    replaceInZip(published / "1.0.1.zip", "1.0.1/scheme.json", text);
    world.answer(GamePlatform, {{"result", 1}, {"version", "1.0.1"}, {"hash", hash}, {"file", "1.0.1"}});
    const auto package = "/update/" + hash + "/1.0.1.zip";
    const auto readme = world.gameBundle() / "Contents/Resources/readme.txt";

    ASSERT_EQ(world.runToGame(), "") << "the package with the entry through \"..\" was refused";
    world.stopGames();
    EXPECT_TRUE(hasRecord(world.runRecords(), "CPatch", "completed", "Succeeded")) << world.road();
    EXPECT_TRUE(std::filesystem::exists(readme));

    const auto stale = world.gameBundle() / "Contents/Resources/stale.dat";
    std::ofstream(stale) << "not listed";
    ASSERT_EQ(world.runToGame(), "");
    EXPECT_EQ(world.fileRequests(package), 1) << "the installed game failed its check\n" << world.road();
    EXPECT_TRUE(hasRecord(world.runRecords(), "CValidation", "completed", "Succeeded")) << world.road();
    EXPECT_EQ(readFile(readme), "Hexora sample game 1.0.1\n") << "the clean-up deleted the listed file";
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(world.gameStartsReady(), 2);
}

}  // namespace
}  // namespace hexora::e2e
