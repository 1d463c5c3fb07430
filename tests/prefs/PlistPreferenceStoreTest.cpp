#include "platform/PlistPreferenceStore.hpp"
#include "platform/FileOps.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/GameSuiteFiles.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace hexora::platform {
namespace {
namespace fs = std::filesystem;

using test::ScopedEnv;

std::string toolPath() { return std::string(HEXORA_TOOLS_BIN_DIR) + "/hexora-prefs"; }

pid_t startTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{toolPath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int waitTool(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string toolOutput(const std::string& key) {
    std::string output;
    FILE* pipe = ::popen((toolPath() + " get '" + key + "'").c_str(), "r");
    if (!pipe) return "<no tool>";
    char buffer[256];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    ::pclose(pipe);
    return output;
}

// The text values of a suite file, read with libplist directly.
std::map<std::string, std::string> fileEntries(const fs::path& file) {
    const std::string bytes = test::readFile(file);
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    std::map<std::string, std::string> entries;
    if (!root) return entries;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, iterator, &key, &value);
        if (!key) break;
        char* text = nullptr;
        if (plist_get_node_type(value) == PLIST_STRING) plist_get_string_val(value, &text);
        entries[key] = text ? text : "<not text>";
        std::free(text);
        std::free(key);
    }
    std::free(iterator);
    plist_free(root);
    return entries;
}

TEST(PlistPreferenceStore, WritesThroughToOnePropertyListFilePerSuite) {
    test::TempDir dir;
    PlistPreferenceStore store(dir / "config");
    auto suite = store.open("com.example.one");
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->stringForKey("a"), std::nullopt);
    suite->setString("a", "1");
    suite->setString("b", "two words");
    suite->setString("a", "3");

    EXPECT_EQ(fileEntries(dir / "config" / "com.example.one.plist"),
              (std::map<std::string, std::string>{{"a", "3"}, {"b", "two words"}}));
    // A separate store sees the writes at once; another suite is separate.
    PlistPreferenceStore other(dir / "config");
    EXPECT_EQ(other.open("com.example.one")->stringForKey("b"), "two words");
    EXPECT_EQ(other.open("com.example.two")->stringForKey("b"), std::nullopt);
    // No temporary files are left behind.
    for (const auto& entry : fs::directory_iterator(dir / "config")) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "com.example.one.plist" || name == "com.example.one.plist.lock") << name;
    }
}

// A write lasts: the new file is flushed, renamed over the suite file and
// the folder flushed after the rename; the file is its owner's only. A write
// that fails at any step leaves the stored dictionary whole.
TEST(PlistPreferenceStore, AWriteIsFlushedWithItsFolderOrLeavesTheOldFile) {
    using Call = test::FakeFileSystem::Call;
    test::TempDir dir;
    const fs::path suiteFile = dir / "config" / "com.example.one.plist";
    PlistPreferenceStore store(dir / "config");
    store.open("com.example.one")->setString("a", "1");
    {
        test::ScopedFileSystem disk;
        store.open("com.example.one")->setString("b", "2");
        // The new file takes the old one's place in one step.
        EXPECT_EQ(disk->calls(Call::Exchange, suiteFile.string()), 1);
        EXPECT_EQ(disk->calls(Call::Sync, (dir / "config").string()), 1);
        EXPECT_EQ(fs::status(suiteFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    for (const auto& [call, error] : {std::pair{Call::Write, ENOSPC}, std::pair{Call::Sync, EIO},
                                      std::pair{Call::Exchange, EACCES}}) {
        SCOPED_TRACE(std::strerror(error));
        test::ScopedFileSystem disk;
        disk->fail(call, (dir / "config/*").string(), error);
        store.open("com.example.one")->setString("a", "lost");
        EXPECT_EQ(fileEntries(suiteFile), (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
    }
    for (const auto& entry : fs::directory_iterator(dir / "config")) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "com.example.one.plist" || name == "com.example.one.plist.lock") << name;
    }
}

// A write of the text an entry already holds has nothing to store: the file
// is not rewritten (the launcher's bundle path is the same at every start,
// and each write of a game's suite costs megabytes). Any other value is.
TEST(PlistPreferenceStore, AWriteOfTheTextAlreadyStoredLeavesTheFileAsItIs) {
    using Call = test::FakeFileSystem::Call;
    struct Case {
        const char* name;
        bool freshStore;  // the suite parsed anew, or the one the store holds
        plist_t stored;   // what "PROD_DIR" holds before the write of "/Applications"
        bool rewritten;
    };
    const Case cases[] = {
        {"the same text, held", false, plist_new_string("/Applications"), false},
        {"the same text, parsed anew", true, plist_new_string("/Applications"), false},
        {"another text", false, plist_new_string("/Elsewhere"), true},
        {"the same bytes as data", true, plist_new_data("/Applications", 13), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto game = test::gameDictionary(50, 40);
        plist_dict_set_item(game.get(), "PROD_DIR", c.stored);
        dir.write("game.plist", test::plistBytes(game.get(), test::PlistFormat::Binary));
        auto expected = test::describedEntries(game.get());
        PlistPreferenceStore held(dir.path());
        held.open("game")->stringForKey("PROD_DIR");  // parsed and held from here on
        struct stat before {};
        ASSERT_EQ(::stat((dir / "game.plist").c_str(), &before), 0);

        test::ScopedFileSystem disk;
        PlistPreferenceStore fresh(dir.path());
        const auto write = (c.freshStore ? fresh : held).open("game")->setString("PROD_DIR", "/Applications");
        EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Stored);
        expected["PROD_DIR"] = "string:/Applications";

        EXPECT_EQ(disk->calls(Call::Exchange, (dir / "game.plist").string()), c.rewritten ? 1 : 0);
        struct stat after {};
        ASSERT_EQ(::stat((dir / "game.plist").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, !c.rewritten);
        EXPECT_EQ(test::describedEntries(dir / "game.plist"), expected);
        EXPECT_EQ(held.open("game")->stringForKey("PROD_DIR"), "/Applications");
    }
}

// A suite holding values XML cannot carry stays binary through every write
// of a store that holds it; once the last of them is replaced by text, it is
// written as XML.
TEST(PlistPreferenceStore, TheSuiteFormatFollowsTheValuesItHolds) {
    test::TempDir dir;
    const auto game = test::gameDictionary(20, 40);
    plist_dict_set_item(game.get(), "GUID", plist_new_uid(3));
    plist_dict_set_item(game.get(), "kept.exactly", plist_new_date(700000000, 500000));
    dir.write("game.plist", test::plistBytes(game.get(), test::PlistFormat::Binary));
    auto expected = test::describedEntries(game.get());

    PlistPreferenceStore store(dir.path());
    store.open("game")->setString("DATE", "now");
    expected["DATE"] = "string:now";
    EXPECT_TRUE(test::isBinaryPlist(dir / "game.plist"));
    store.open("game")->setString("GUID", "text");
    expected["GUID"] = "string:text";
    EXPECT_TRUE(test::isBinaryPlist(dir / "game.plist"));
    EXPECT_EQ(test::describedEntries(dir / "game.plist"), expected);

    // The last such value replaced by text: nothing needs binary any more.
    store.open("game")->setString("kept.exactly", "plain");
    expected["kept.exactly"] = "string:plain";
    EXPECT_FALSE(test::isBinaryPlist(dir / "game.plist"));
    EXPECT_EQ(test::describedEntries(dir / "game.plist"), expected);
}

TEST(PlistPreferenceStore, ReadsBinaryListsAndOnlyTextValues) {
    test::TempDir dir;
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "text", plist_new_string("hello"));
    plist_dict_set_item(root, "number", plist_new_uint(7));
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    dir.write("s.plist", std::string(binary, length));
    plist_to_bin_free(binary);
    plist_free(root);

    PlistPreferenceStore store(dir.path());
    auto suite = store.open("s");
    EXPECT_EQ(suite->stringForKey("text"), "hello");
    EXPECT_EQ(suite->stringForKey("number"), std::nullopt);
    // A write keeps the entries already there.
    suite->setString("more", "x");
    EXPECT_EQ(fileEntries(dir / "s.plist"),
              (std::map<std::string, std::string>{{"more", "x"}, {"number", "<not text>"}, {"text", "hello"}}));
}

// A suite file is the game's whole store: a write changes its one entry and
// keeps every other entry, of every type, exactly, small suite or large,
// XML or binary, whether the dictionary comes from the file or from what the
// store held since its last write. The store writes XML.
TEST(PlistPreferenceStore, AWriteKeepsEveryEntryOfAGameSuite) {
    using test::PlistFormat;
    struct Case {
        const char* name;
        std::size_t entries;
        PlistFormat format;
    };
    // 60,000 entries make a suite of about 10 MB, as games keep.
    const Case cases[] = {{"small XML", 10, PlistFormat::Xml},
                          {"small binary", 10, PlistFormat::Binary},
                          {"large XML", 60000, PlistFormat::Xml},
                          {"large binary", 60000, PlistFormat::Binary}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto game = test::gameDictionary(c.entries, 130);
        dir.write("game.plist", test::plistBytes(game.get(), c.format));
        auto expected = test::describedEntries(game.get());

        PlistPreferenceStore store(dir.path());
        EXPECT_EQ(store.open("game")->stringForKey("Z2FtZS5zbG90LjU="),
                  expected.at("Z2FtZS5zbG90LjU=").substr(std::strlen("string:")));
        for (const char* key : {"LAUNCHER_PROC_ID", "DATE", "GUID"}) {
            const auto write = store.open("game")->setString(key, "launcher");
            EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Stored);
            EXPECT_TRUE(write.keptAside.empty());
            expected[key] = "string:launcher";
        }
        // Another store reads the file anew.
        PlistPreferenceStore other(dir.path());
        other.open("game")->setString("PROD_DIR", "/Applications");
        expected["PROD_DIR"] = "string:/Applications";

        EXPECT_EQ(test::describedEntries(dir / "game.plist"), expected);
        EXPECT_FALSE(test::isBinaryPlist(dir / "game.plist"));
        EXPECT_EQ(store.open("game")->stringForKey("PROD_DIR"), "/Applications");
    }
}

// XML text holds dates to the second and has no UID: a suite holding either
// is written binary, so that no value changes.
TEST(PlistPreferenceStore, ASuiteWithValuesXmlCannotCarryStaysBinary) {
    struct Case {
        const char* name;
        plist_t value;
    };
    const Case cases[] = {{"date with a fraction of a second", plist_new_date(700000000, 250000)},
                          {"UID", plist_new_uid(7)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto game = test::gameDictionary(5, 40);
        plist_t nested = plist_new_array();
        plist_array_append_item(nested, c.value);
        plist_dict_set_item(game.get(), "kept.exactly", nested);
        dir.write("game.plist", test::plistBytes(game.get(), test::PlistFormat::Binary));
        auto expected = test::describedEntries(game.get());

        PlistPreferenceStore store(dir.path());
        store.open("game")->setString("GUID", "x");
        expected["GUID"] = "string:x";
        EXPECT_TRUE(test::isBinaryPlist(dir / "game.plist"));
        EXPECT_EQ(test::describedEntries(dir / "game.plist"), expected);
    }
}

// A file that is no suite reads as empty. A write keeps it beside the suite
// under a name of its own, never deleted nor replaced, and then writes a new
// suite with the one entry.
TEST(PlistPreferenceStore, AnUnreadableSuiteIsKeptAsideBeforeANewOneIsWritten) {
    const std::pair<const char*, std::string> damaged[] = {
        {"cut XML", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"},
        {"cut binary", test::plistBytes(test::gameDictionary(50, 40).get(), test::PlistFormat::Binary).substr(0, 900)},
        {"array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>"},
        {"other bytes", std::string("\x00\x9f garbage \xff", 12)},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        dir.write("s.plist", bytes);
        PlistPreferenceStore store(dir.path());
        EXPECT_EQ(store.open("s")->stringForKey("a"), std::nullopt);

        const auto write = store.open("s")->setString("a", "new");
        EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Stored);
        EXPECT_EQ(write.keptAside, dir / "s.plist.unreadable");
        EXPECT_EQ(test::readFile(dir / "s.plist.unreadable"), bytes);
        EXPECT_EQ(fileEntries(dir / "s.plist"), (std::map<std::string, std::string>{{"a", "new"}}));

        // Damaged once more: the first copy stays, the second gets a name of its own.
        dir.write("s.plist", "damaged again");
        EXPECT_EQ(store.open("s")->setString("b", "newer").keptAside, dir / "s.plist.unreadable-2");
        store.open("s")->setString("c", "3");
        EXPECT_EQ(test::readFile(dir / "s.plist.unreadable"), bytes);
        EXPECT_EQ(test::readFile(dir / "s.plist.unreadable-2"), "damaged again");
        EXPECT_EQ(fileEntries(dir / "s.plist"), (std::map<std::string, std::string>{{"b", "newer"}, {"c", "3"}}));
    }
    // An empty file holds nothing to keep: it is simply replaced.
    test::TempDir dir;
    dir.write("s.plist", "");
    PlistPreferenceStore store(dir.path());
    EXPECT_TRUE(store.open("s")->setString("a", "1").keptAside.empty());
    EXPECT_FALSE(fs::exists(dir / "s.plist.unreadable"));
    EXPECT_EQ(store.open("s")->stringForKey("a"), "1");
}

// When the unreadable file cannot be kept aside, it is not replaced either.
TEST(PlistPreferenceStore, AnUnreadableSuiteThatCannotBeKeptAsideIsLeftAsItIs) {
    using Call = test::FakeFileSystem::Call;
    test::TempDir dir;
    dir.write("s.plist", "damaged");
    test::ScopedFileSystem disk;
    disk->fail(Call::Link, (dir / "*").string(), EPERM);
    PlistPreferenceStore store(dir.path());
    const auto write = store.open("s")->setString("a", "lost");
    EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Refused);
    EXPECT_THAT(write.reason, ::testing::HasSubstr("cannot be kept aside"));
    EXPECT_EQ(test::readFile(dir / "s.plist"), "damaged");
    EXPECT_FALSE(fs::exists(dir / "s.plist.unreadable"));
}

// A sound suite the system will not let the launcher read (its user made it
// unreadable) is no damaged one: it is neither kept aside nor replaced, and
// the write says why.
TEST(PlistPreferenceStore, ASuiteTheSystemWillNotOpenIsLeftAsItIs) {
    if (const auto why = test::whyNoOrdinaryUser()) GTEST_SKIP() << *why;
    test::TempDir dir;
    PlistPreferenceStore(dir.path()).open("s")->setString("game.setting", "kept");
    const std::string bytes = test::readFile(dir / "s.plist");
    test::giveToOrdinaryUser(dir.path());
    fs::permissions(dir / "s.plist", fs::perms::none);

    enum Result { Refused = 0, Stored, ReadSomething, NoReason };
    const int result = test::runAsOrdinaryUser([&] {
        PlistPreferenceStore store(dir.path());
        if (store.open("s")->stringForKey("game.setting")) return int(ReadSomething);
        const auto write = store.open("s")->setString("GUID", "x");
        if (write.outcome != SuiteWrite::Outcome::Refused) return int(Stored);
        return write.reason.find("left as it is") == std::string::npos ? int(NoReason) : int(Refused);
    });
    EXPECT_EQ(result, Refused);
    fs::permissions(dir / "s.plist", fs::perms::owner_read);
    EXPECT_EQ(test::readFile(dir / "s.plist"), bytes);
    EXPECT_FALSE(fs::exists(dir / "s.plist.unreadable"));
}

// A file larger than any suite, or a folder, is not read and not rewritten:
// the write is refused and says why.
TEST(PlistPreferenceStore, ASuiteFileTheStoreDoesNotReadIsLeftAsItIs) {
    test::TempDir dir;
    PlistPreferenceStore store(dir.path());
    store.open("large")->setString("a", "1");
    const std::string start = test::readFile(dir / "large.plist");
    fs::resize_file(dir / "large.plist", PlistPreferenceStore::MaxSuiteBytes + 1);
    fs::create_directories(dir / "folder.plist");

    for (const char* name : {"large", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store.open(name)->stringForKey("a"), std::nullopt);
        const auto write = store.open(name)->setString("b", "2");
        EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Refused);
        EXPECT_THAT(write.reason, ::testing::HasSubstr("left as it is"));
        EXPECT_TRUE(write.keptAside.empty());
    }
    EXPECT_THAT(store.open("large")->setString("b", "2").reason, ::testing::HasSubstr("512 MiB"));
    EXPECT_EQ(fs::file_size(dir / "large.plist"), PlistPreferenceStore::MaxSuiteBytes + 1);
    std::ifstream large(dir / "large.plist", std::ios::binary);
    std::string head(start.size(), '\0');
    large.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, start);
    EXPECT_TRUE(fs::is_directory(dir / "folder.plist"));
    EXPECT_FALSE(fs::exists(dir / "large.plist.unreadable"));
}

// A store keeps what it last read of a suite; every change of the file, by
// another store, another process or a rewrite in place, is read all the same.
TEST(PlistPreferenceStore, ReadsSeeEveryChangeOfTheSuiteFile) {
    test::TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    const std::string suiteName = PlayerPrefsHelper::GameSuiteName;
    const fs::path file = dir / (suiteName + ".plist");
    PlistPreferenceStore reader(dir.path());
    PlistPreferenceStore writer(dir.path());
    const std::string key = PlayerPrefsHelper::base64Encode("k");
    const auto readValue = [&]() -> std::string {
        const auto stored = reader.open(suiteName)->stringForKey(key);
        return stored ? PlayerPrefsHelper::base64Decode(*stored).value_or("?") : "<none>";
    };

    writer.open(suiteName)->setString(key, PlayerPrefsHelper::base64Encode("1"));
    EXPECT_EQ(readValue(), "1");
    writer.open(suiteName)->setString(key, PlayerPrefsHelper::base64Encode("2"));
    EXPECT_EQ(readValue(), "2");
    ASSERT_EQ(waitTool(startTool({"set", "k", "3"})), 0);
    EXPECT_EQ(readValue(), "3");

    // Rewritten in place: same inode and size, another modification time.
    std::string bytes = test::readFile(file);
    const auto at = bytes.find(PlayerPrefsHelper::base64Encode("3"));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, PlayerPrefsHelper::base64Encode("4"));
    {
        std::fstream inPlace(file, std::ios::binary | std::ios::in | std::ios::out);
        inPlace.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(readValue(), "4");

    fs::remove(file);
    EXPECT_EQ(readValue(), "<none>");
}

// A killed writer leaves its temporary file; the next write, holding the
// suite's lock, removes the suite's own temporary files and nothing else.
// A launcher's store of a game suite "game" that a game also writes without
// the launcher's lock, and the launcher's temporary files' names.
struct SuiteWithoutTheGamesLock {
    using Call = test::FakeFileSystem::Call;
    test::TempDir dir;
    fs::path suiteFile = dir / "config" / "game.plist";
    std::string temporaryFiles = (dir / "config/.game.plist.tmp-*").string();
    PlistPreferenceStore store{dir / "config"};

    SuiteWithoutTheGamesLock() { fs::create_directories(dir / "config"); }
    SuiteWrite launcherWrites(const std::string& key, const std::string& value, PlistPreferenceStore& by) {
        return by.open("game")->setString(key, value);
    }
};

// A game write that lands between the launcher's read and the moment its
// new file goes in (while that file is flushed, or right before the swap) is
// not replaced: the launcher sees the suite changed, reads it again and sets
// its entry in what the game wrote.
TEST(PlistPreferenceStore, AGameWriteDuringALauncherWriteIsKept) {
    using Call = SuiteWithoutTheGamesLock::Call;
    struct Case {
        const char* name;
        Call gameWritesBefore;  // the launcher's call on its new file the game's write precedes
        test::GameWrite how;
        bool suiteExists;  // else the game makes the first suite file
        bool held;         // the launcher's store holds the suite it last wrote
        bool noSwap;       // the file system cannot swap two files
    };
    const auto rename = test::GameWrite::Rename;
    for (const Case c : {
             Case{"renamed over a held suite during the flush", Call::Sync, rename, true, true, false},
             Case{"renamed over a suite read afresh during the flush", Call::Sync, rename, true, false, false},
             Case{"rewritten in place during the flush", Call::Sync, test::GameWrite::InPlace, true, true, false},
             Case{"made where there was none during the flush", Call::Sync, rename, false, false, false},
             Case{"renamed over right before the swap", Call::Exchange, rename, true, true, false},
             Case{"made where there was none right before the link", Call::Link, rename, false, false, false},
             Case{"renamed over during the flush, no swap", Call::Sync, rename, true, true, true},
         }) {
        SCOPED_TRACE(c.name);
        SuiteWithoutTheGamesLock suite;
        if (c.suiteExists) suite.launcherWrites("LAUNCHER_PROC_ID", "1", suite.store);
        PlistPreferenceStore fresh(suite.dir / "config");
        PlistPreferenceStore& launcher = c.held ? suite.store : fresh;

        test::ScopedFileSystem disk;
        if (c.noSwap) disk->fail(Call::Exchange, suite.temporaryFiles, EINVAL);
        bool gameWrote = false;
        disk->before(c.gameWritesBefore, suite.temporaryFiles, [&] {
            gameWrote = test::writeAsGameWithoutLock(suite.suiteFile, "GAME_SAVE", "level 7", c.how);
        }, 1);
        const SuiteWrite write = suite.launcherWrites("LAUNCHER_PROC_ID", "2", launcher);

        ASSERT_TRUE(gameWrote);
        EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Stored);
        // The first new file was dropped; a second one went in.
        EXPECT_EQ(disk->calls(Call::Sync, suite.temporaryFiles), 2);
        EXPECT_EQ(fileEntries(suite.suiteFile),
                  (std::map<std::string, std::string>{{"GAME_SAVE", "level 7"}, {"LAUNCHER_PROC_ID", "2"}}));
        EXPECT_EQ(launcher.open("game")->stringForKey("GAME_SAVE"), "level 7");
        EXPECT_TRUE(FileOps::temporarySiblingsOf(suite.suiteFile).empty());
    }
}

// A game that writes again before each of the launcher's swaps wins: after
// a few tries the launcher's write is refused with its reason, and the suite
// stays as the game wrote it.
TEST(PlistPreferenceStore, ALauncherWriteOvertakenAtEveryTryIsRefused) {
    SuiteWithoutTheGamesLock suite;
    suite.launcherWrites("LAUNCHER_PROC_ID", "1", suite.store);

    test::ScopedFileSystem disk;
    int gameWrites = 0;
    disk->before(SuiteWithoutTheGamesLock::Call::Sync, suite.temporaryFiles, [&] {
        ++gameWrites;
        test::writeAsGameWithoutLock(suite.suiteFile, "GAME_SAVE", "save " + std::to_string(gameWrites));
    });
    const SuiteWrite write = suite.launcherWrites("LAUNCHER_PROC_ID", "2", suite.store);

    EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Refused);
    EXPECT_THAT(write.reason, ::testing::HasSubstr("another writer"));
    EXPECT_EQ(gameWrites, PlistPreferenceStore::MaxAttempts);
    EXPECT_EQ(fileEntries(suite.suiteFile),
              (std::map<std::string, std::string>{{"GAME_SAVE", "save " + std::to_string(gameWrites)},
                                                  {"LAUNCHER_PROC_ID", "1"}}));
    EXPECT_TRUE(FileOps::temporarySiblingsOf(suite.suiteFile).empty());
}

// What the launcher holds after its write is the file it wrote: a game
// write that lands right after the launcher's new file went in is read,
// never taken for the launcher's own, and the launcher's next write keeps it.
TEST(PlistPreferenceStore, AGameWriteRightAfterALauncherWriteIsRead) {
    SuiteWithoutTheGamesLock suite;
    suite.launcherWrites("LAUNCHER_PROC_ID", "1", suite.store);
    {
        test::ScopedFileSystem disk;
        // The folder is flushed right after the new file went in.
        disk->before(SuiteWithoutTheGamesLock::Call::Sync, (suite.dir / "config").string(),
                     [&] { test::writeAsGameWithoutLock(suite.suiteFile, "GAME_SAVE", "level 8"); }, 1);
        EXPECT_EQ(suite.launcherWrites("DATE", "03/02/2026 14:05:09", suite.store).outcome,
                  SuiteWrite::Outcome::Stored);
    }
    EXPECT_EQ(suite.store.open("game")->stringForKey("GAME_SAVE"), "level 8");
    suite.launcherWrites("GUID", "A-B", suite.store);
    EXPECT_EQ(fileEntries(suite.suiteFile), (std::map<std::string, std::string>{{"DATE", "03/02/2026 14:05:09"},
                                                                                 {"GAME_SAVE", "level 8"},
                                                                                 {"GUID", "A-B"},
                                                                                 {"LAUNCHER_PROC_ID", "1"}}));
}

// A game's file that came in between the launcher's check and its swap goes
// back by a second swap. When that swap and the rename after it both fail,
// the game's file is never deleted: it is kept beside the suite, or, when
// even that fails, left under the temporary name, which the next write keeps
// beside the suite too.
TEST(PlistPreferenceStore, AGameFileThatCannotGoBackIsNeverDeleted) {
    using Call = SuiteWithoutTheGamesLock::Call;
    const std::map<std::string, std::string> gameFile{{"GAME_SAVE", "level 9"}, {"LAUNCHER_PROC_ID", "1"}};
    for (const bool keptNameFails : {false, true}) {
        SCOPED_TRACE(keptNameFails ? "no kept name can be made" : "kept beside the suite");
        SuiteWithoutTheGamesLock suite;
        suite.launcherWrites("LAUNCHER_PROC_ID", "1", suite.store);
        const fs::path kept = suite.dir / "config" / "game.plist.kept";
        {
            test::ScopedFileSystem disk;
            disk->before(Call::Exchange, suite.temporaryFiles, [&] {
                test::writeAsGameWithoutLock(suite.suiteFile, "GAME_SAVE", "level 9");
            }, 1);
            disk->fail(Call::Exchange, suite.temporaryFiles, EIO, 1, 1);
            disk->fail(Call::Rename, suite.temporaryFiles, EIO);
            if (keptNameFails) disk->fail(Call::Link, kept.string() + "*", EPERM);

            EXPECT_EQ(suite.launcherWrites("LAUNCHER_PROC_ID", "2", suite.store).outcome, SuiteWrite::Outcome::Stored);
            EXPECT_EQ(disk->calls(Call::Exchange, suite.temporaryFiles), 2);
        }
        const auto left = FileOps::temporarySiblingsOf(suite.suiteFile);
        if (keptNameFails) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(fileEntries(left.front()), gameFile);
            EXPECT_FALSE(fs::exists(kept));
            // The next write keeps it beside the suite instead of removing it.
            suite.launcherWrites("DATE", "x", suite.store);
        }
        EXPECT_TRUE(FileOps::temporarySiblingsOf(suite.suiteFile).empty());
        EXPECT_EQ(fileEntries(kept), gameFile);
        EXPECT_EQ(suite.store.open("game")->stringForKey("LAUNCHER_PROC_ID"), "2");
    }
}

// A killed writer leaves its temporary file; the next write, holding the
// suite's lock, removes the suite's own cut temporary files and nothing else.
// One that holds a whole suite may be a game's file swapped out just before
// the kill: it is kept beside the suite, never deleted.
TEST(PlistPreferenceStore, AWriteSettlesTheTemporaryFilesAKilledWriterLeft) {
    test::TempDir dir;
    const char* stale[] = {".s.plist.tmp-Ab12cD", ".s.plist.tmp-zzzzzz"};
    const char* kept[] = {".s.plist.tmp-Ab12c", ".s.plist.tmp-Ab12cDE", "s.plist.tmp-Ab12cD", ".t.plist.tmp-Ab12cD",
                          ".s.plist.tmp-Ab-2cD", "notes.txt"};
    for (const char* name : stale) dir.write(name, "<?xml");
    for (const char* name : kept) dir.write(name, "other");
    const std::string wholeSuite = test::plistBytes(test::gameDictionary(3, 8).get(), test::PlistFormat::Xml);
    dir.write(".s.plist.tmp-GaMe01", wholeSuite);
    PlistPreferenceStore store(dir.path());
    store.open("s")->setString("a", "1");
    for (const char* name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / ".s.plist.tmp-GaMe01"));
    EXPECT_EQ(test::readFile(dir / "s.plist.kept"), wholeSuite);
    EXPECT_EQ(store.open("s")->stringForKey("a"), "1");
}

// A suite kept behind a symbolic link (a dotfile manager's, a sync
// folder's): the write goes to the file the link leads to, once per entry,
// and the link stays a link.
TEST(PlistPreferenceStore, ASuiteBehindALinkIsWrittenWhereTheLinkLeads) {
    using Call = test::FakeFileSystem::Call;
    test::TempDir dir;
    const fs::path real = dir / "dotfiles" / "game.plist";
    fs::create_directories(real.parent_path());
    fs::create_directories(dir / "config");
    ASSERT_TRUE(test::writeAsGameWithoutLock(real, "GAME_SAVE", "level 3"));
    const fs::path link = dir / "config" / "game.plist";
    fs::create_symlink("../dotfiles/game.plist", link);
    PlistPreferenceStore store(dir / "config");

    test::ScopedFileSystem disk;
    const std::map<std::string, std::string> launcherEntries{
        {"LAUNCHER_PROC_ID", "41"}, {"DATE", "03/02/2026 14:05:09"}, {"GUID", "A-B"}, {"PROD_DIR", "/opt/Hexora.app"}};
    for (const auto& [key, value] : launcherEntries) {
        const SuiteWrite write = store.open("game")->setString(key, value);
        EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Stored) << key << ": " << write.reason;
    }

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../dotfiles/game.plist");
    auto expected = launcherEntries;
    expected.emplace("GAME_SAVE", "level 3");
    EXPECT_EQ(fileEntries(real), expected);
    EXPECT_EQ(disk->calls(Call::Sync, (dir / "dotfiles/.game.plist.tmp-*").string()),
              static_cast<int>(launcherEntries.size()));
    EXPECT_EQ(disk->calls(Call::Open, (dir / "config/.game.plist.tmp-*").string()), 0);
    EXPECT_TRUE(FileOps::temporarySiblingsOf(real).empty());
    EXPECT_EQ(store.open("game")->stringForKey("GAME_SAVE"), "level 3");
    EXPECT_EQ(store.open("game")->stringForKey("GUID"), "A-B");
}

// A link that leads to no regular file is left as it is, at once: no
// temporary file is made, and the reason names the link.
TEST(PlistPreferenceStore, ALinkToNoRegularFileIsLeftAsItIs) {
    using Call = test::FakeFileSystem::Call;
    struct Case {
        const char* name;
        const char* leadsTo;  // relative to the configuration folder
        const char* says;
    };
    for (const Case c : {
             Case{"dangling", "../gone/game.plist", "leads to no file"},
             Case{"to a folder", "../folder", "which is not a regular file"},
             Case{"in a loop", "game.plist", "leads to no file"},
         }) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "folder");
        const fs::path link = dir / "config" / "game.plist";
        fs::create_symlink(c.leadsTo, link);
        PlistPreferenceStore store(dir / "config");

        test::ScopedFileSystem disk;
        const SuiteWrite write = store.open("game")->setString("LAUNCHER_PROC_ID", "41");
        EXPECT_EQ(write.outcome, SuiteWrite::Outcome::Refused);
        EXPECT_THAT(write.reason, ::testing::HasSubstr(link.string() + " is a symbolic link"));
        EXPECT_THAT(write.reason, ::testing::HasSubstr(c.says));
        EXPECT_EQ(disk->calls(Call::Open, "*.tmp-*"), 0);
        EXPECT_EQ(fs::read_symlink(link), c.leadsTo);
        EXPECT_FALSE(fs::exists(dir / "gone"));
        EXPECT_TRUE(fs::is_empty(dir / "folder"));
        EXPECT_EQ(store.open("game")->stringForKey("LAUNCHER_PROC_ID"), std::nullopt);
    }
}

TEST(PlistPreferenceStore, FolderThatCannotBeCreatedDropsWrites) {
    test::TempDir dir;
    dir.write("occupied", "a file where the folder should be");
    PlistPreferenceStore store(dir / "occupied" / "config");
    auto suite = store.open("s");
    ASSERT_TRUE(suite);
    suite->setString("a", "1");
    EXPECT_EQ(suite->stringForKey("a"), std::nullopt);
}

TEST(PlistPreferenceStore, SuiteNamesThatAreNotPlainFileNamesCannotBeOpened) {
    test::TempDir dir;
    PlistPreferenceStore store(dir.path());
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../escape", "a/b", std::string("a\0b", 3)}) {
        EXPECT_EQ(store.open(name), nullptr) << name;
    }
    EXPECT_NE(store.open("com.tarq.hexora.mac.game"), nullptr);
}

TEST(PlistPreferenceStore, UserConfigurationFolder) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string folder;
    };
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config"},
        {"relative/config", "/home/u", "/home/u/.config"},
        {"", "/home/u", "/home/u/.config"},
        {std::nullopt, "/home/u", "/home/u/.config"},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(PlistPreferenceStore::userConfigurationFolder(), fs::path(c.folder));
    }
    test::TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "cfg").string());
    PlistPreferenceStore store;
    store.open("s")->setString("k", "v");
    EXPECT_TRUE(fs::exists(dir / "cfg" / "s.plist"));
}

// GCC 12 reports an overlapping copy inside std::string's inlined assignment
// here, a known false positive of -Wrestrict (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(PlistPreferenceStore, ConcurrentWritersInOneProcessLoseNothing) {
    test::TempDir dir;
    PlistPreferenceStore store(dir.path());
    constexpr int threads = 6;
    constexpr int keys = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&store, t] {
            for (int k = 0; k < keys; ++k) {
                store.open("shared")->setString("t" + std::to_string(t) + "k" + std::to_string(k), std::to_string(k));
            }
        });
    }
    std::thread reader([&store] {
        // Readers never see a half-written file: every read is a whole dictionary.
        for (int i = 0; i < 200; ++i) (void)store.open("shared")->stringForKey("t0k0");
    });
    for (auto& writer : writers) writer.join();
    reader.join();
    EXPECT_EQ(fileEntries(dir / "shared.plist").size(), static_cast<std::size_t>(threads * keys));
}
#pragma GCC diagnostic pop

class GameSuiteAcrossProcesses : public ::testing::Test {
protected:
    test::TempDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", (dir / "config").string()};
    fs::path suiteFile = dir / "config" / "com.tarq.hexora.mac.game.plist";
};

TEST_F(GameSuiteAcrossProcesses, WrittenByOneProcessReadByTheOtherBase64BothWays) {
    using PlayerPrefsHelper::agent;
    using PlayerPrefsHelper::base64Encode;

    ASSERT_EQ(waitTool(startTool({"set", "CLIENT_PROC_ID", "31337"})), 0);
    EXPECT_EQ(agent().getString("CLIENT_PROC_ID"), "31337");
    EXPECT_EQ(fileEntries(suiteFile),
              (std::map<std::string, std::string>{{base64Encode("CLIENT_PROC_ID"), base64Encode("31337")}}));

    agent().setString("LAUNCHER_PROC_ID", "4242");
    EXPECT_EQ(toolOutput("LAUNCHER_PROC_ID"), "4242");
    EXPECT_EQ(toolOutput("CLIENT_PROC_ID"), "31337");
    EXPECT_EQ(toolOutput("NEVER"), "");
}

TEST_F(GameSuiteAcrossProcesses, ConcurrentProcessesLoseNoWrite) {
    constexpr int processes = 4;
    constexpr int keys = 40;
    std::vector<pid_t> started;
    for (int p = 0; p < processes; ++p) started.push_back(startTool({"set-many", "p" + std::to_string(p) + "-", std::to_string(keys)}));
    for (int k = 0; k < keys; ++k) PlayerPrefsHelper::agent().setString("self-" + std::to_string(k), "x");
    for (const pid_t pid : started) EXPECT_EQ(waitTool(pid), 0);

    const auto entries = fileEntries(suiteFile);
    EXPECT_EQ(entries.size(), static_cast<std::size_t>((processes + 1) * keys));
    for (int p = 0; p < processes; ++p) {
        EXPECT_EQ(PlayerPrefsHelper::agent().getString("p" + std::to_string(p) + "-" + std::to_string(keys - 1)),
                  std::to_string(keys - 1));
    }
}

// A game adds keys to its large suite one by one, reading it and renaming a
// new file over it without the launcher's lock, while launcher processes
// write their entries again and again: no key of the game is lost.
TEST_F(GameSuiteAcrossProcesses, AGameWritingWithoutTheLockLosesNoKeyToLaunchers) {
    fs::create_directories(suiteFile.parent_path());
    {
        std::ofstream out(suiteFile, std::ios::binary);
        out << test::plistBytes(test::gameDictionary(5000, 48).get(), test::PlistFormat::Xml);
    }
    constexpr int leastLaunches = 12;
    constexpr int leastGameKeys = 150;
    std::atomic<int> launches{0};
    std::atomic<bool> gameDone{false};
    int gameKeys = 0;
    std::thread game([&] {
        while (gameKeys < leastGameKeys || launches.load() < leastLaunches) {
            const bool written = test::writeAsGameWithoutLock(suiteFile, "game.key." + std::to_string(gameKeys), "kept");
            EXPECT_TRUE(written) << "game key " << gameKeys;
            if (!written) break;
            ++gameKeys;
        }
        gameDone = true;
    });
    while (!gameDone.load()) {
        const int launch = launches.load();
        EXPECT_EQ(waitTool(startTool({"set-many", "launcher" + std::to_string(launch) + ".", "4"})), 0);
        launches = launch + 1;
    }
    game.join();

    const auto entries = fileEntries(suiteFile);
    int lost = 0;
    for (int k = 0; k < gameKeys; ++k) {
        const auto entry = entries.find("game.key." + std::to_string(k));
        if (entry == entries.end() || entry->second != "kept") ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << gameKeys << " game keys, during " << launches.load() << " launcher runs";
    EXPECT_GE(entries.size(), 5000u + static_cast<std::size_t>(gameKeys));
    const auto launcherEntries = std::count_if(entries.begin(), entries.end(),
                                               [](const auto& entry) { return entry.first.rfind("launcher", 0) == 0; });
    std::printf("game keys %d, lost %d; launcher runs %d, their entries left %td of %d\n", gameKeys, lost,
                launches.load(), launcherEntries, 4 * launches.load());
}

}  // namespace
}  // namespace hexora::platform
