/*
 * Tests the game-file validation worker and the result check that follows it, against a throwaway
 * storage folder holding a bundle, a scheme and a broken-files list. The fixture writes files
 * under the bundle, records each file's SHA-1 in an in-memory scheme, and serialises that scheme
 * before a run. Each test then runs a CValidation and inspects what the run leaves behind: the
 * list it wrote or removed, the files the clean-up deleted, the pending telemetry records, and the
 * harness's states and events. CCheckValidationResult then turns the presence of the list into a
 * pass/fail verdict.
 */
#include "workers/common/validate/CCheckValidationResult.hpp"
#include "workers/common/validate/CValidation.hpp"

#include "engine/LauncherError.hpp"
#include "services/file/SchemeFormat.hpp"
#include "services/internal/SHA1.hpp"
#include "services/rum/RumApi.hpp"
#include "support/EngineHarness.hpp"
#include "support/PendingRecords.hpp"
#include "support/RunState.hpp"
#include "support/TempDir.hpp"
#include "support/TestClock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <future>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hexora::Worker::Common {
namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

// Fixture shared by the TEST_F cases; case tables reach its members through a reference, so
// arranging helpers and paths stay public.
class ValidationTest : public test::RunStateFixture {
public:  // the case tables arrange through the fixture
    // A file below the game bundle, listed in the scheme the way the game's
    // scheme lists it (from above the bundle: "Hexora.app/Contents/...").
    void addFile(const std::string& directory, const std::string& name, const std::string& content) {
        // The scheme directory is mapped through localDirectory, so "Hexora.app/Contents/MacOS"
        // lands at bundle/Contents/MacOS, because the bundle folder is itself named Hexora.app.
        const fs::path path = bundle / CValidation::localDirectory(directory) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        // The entry takes the hash of the content just written, so it passes until a test alters,
        // removes or replaces the file, or overwrites the hash.
        scheme.files.push_back({name, directory, *SHA1::sha1HexOfPath(path)});
    }

    // Serialises the scheme as it stands, so every addFile or hash change must come before this
    // call to reach the run.
    void writeScheme() const {
        fs::create_directories(schemePath.parent_path());
        std::ofstream(schemePath, std::ios::binary) << scheme.encode();
    }

    std::shared_ptr<CValidation> validation(bool skipMissing = false) const {
        // skipMissing defaults to false, so a listed file that is absent counts as broken unless a
        // test opts in.
        return std::make_shared<CValidation>(harness.thread, schemePath.string(), bundle, brokenList, skipMissing);
    }

    // Returns nullopt if the check never calls its handler, otherwise the verdict it reported; the
    // tests expect false whenever the list file exists and true once it is gone.
    std::optional<bool> checkResult() const {
        std::optional<bool> seen;
        CCheckValidationResult check(harness.thread, brokenList, [&](bool passed) { seen = passed; });
        check.work();
        return seen;
    }

    // Five files, as the launcher and game schemes hold them.
    void addFiveFiles() {
        // Scheme order is fixed here: index 0 Hexora, 1 a.dat, 2 b.dat, 3 c.dat, 4 Info.plist; the
        // tests pick expected list entries by these indices.
        addFile("Hexora.app/Contents/MacOS", "Hexora", "binary");
        addFile("Hexora.app/Contents/Resources", "a.dat", "aaaa");
        addFile("Hexora.app/Contents/Resources", "b.dat", "bbbb");
        addFile("Hexora.app/Contents/Resources/sub", "c.dat", "cccc");
        addFile("Hexora.app/Contents", "Info.plist", "<plist/>");
    }

    test::ScopedTestClock clock;
    test::EngineHarness harness;
    test::TempDir dir;
    // Bundle, scheme and list all sit under storage, so removing that folder resets a case
    // completely.
    fs::path bundle = dir / "storage/Hexora.app";
    fs::path schemePath = dir / "storage/gameScheme.json";
    fs::path brokenList = dir / "storage/gameRetry.json";
    // Version and header are checked later to show they are copied unchanged into a written list.
    SchemeFormat scheme{"1.2.3", "header-text", {}};
};

TEST_F(ValidationTest, TwoAlteredFilesOfFiveGiveExactlyTheseTwoInTheList) {
    addFiveFiles();
    writeScheme();
    // Overwriting truncates the file, so its hash no longer matches its scheme entry; c.dat below
    // is changed the same way.
    std::ofstream(bundle / "Contents/Resources/a.dat") << "tampered";
    std::ofstream(bundle / "Contents/Resources/sub/c.dat") << "tampered too";
    // An unlisted file inside the bundle; after a failing run it must still exist, because the
    // clean-up runs only after a pass.
    dir.write("storage/Hexora.app/Contents/Resources/unlisted.txt", "kept after a failure");

    validation()->work();

    const std::string body = test::readFile(brokenList);
    // Directories in the list must be written with plain slashes, not JSON-escaped ones.
    EXPECT_THAT(body, Not(HasSubstr("\\/")));
    const auto list = SchemeFormat::decode(body);
    ASSERT_TRUE(list) << body;
    EXPECT_EQ(list->version, "1.2.3");
    EXPECT_EQ(list->header, "header-text");
    // Only a.dat (index 1) and c.dat (index 3) are expected, in scheme order; the three unchanged
    // files must not appear.
    EXPECT_EQ(list->files, (std::vector<SchemeFileInfo>{scheme.files[1], scheme.files[3]}));
    EXPECT_EQ(list->files[1].directory, "Hexora.app/Contents/Resources/sub");
    EXPECT_TRUE(fs::exists(bundle / "Contents/Resources/unlisted.txt"));
    // The list exists, so the result check reports a failure.
    EXPECT_EQ(checkResult(), false);

    const auto records = Rum::Api::takePendingRecords();
    EXPECT_EQ(test::withEvent(records, "hash mismatch").size(), 2u);
    EXPECT_TRUE(test::withEvent(records, "completed").empty());
    // The run reports only the ValidateFiles state, and a failed run sends no "completed" record.
    EXPECT_EQ(harness.takeStates(), (std::vector<LauncherState>{LauncherState::ValidateFiles}));
}

TEST_F(ValidationTest, HashesCompareAsExactText) {
    addFile("Hexora.app/Contents/MacOS", "Hexora", "binary");
    addFile("Hexora.app/Contents", "Info.plist", "<plist/>");
    std::string& hash = scheme.files[0].hash;
    // Lowercasing the stored hash makes it differ from the computed one only in letter case; the
    // entry must still fail, so hashes are compared as exact text.
    std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return std::tolower(c); });
    writeScheme();

    validation()->work();

    const auto list = SchemeFormat::decode(test::readFile(brokenList));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->files, std::vector<SchemeFileInfo>{scheme.files[0]});
    const auto mismatch = test::withEvent(Rum::Api::takePendingRecords(), "hash mismatch");
    ASSERT_EQ(mismatch.size(), 1u);
    // The record's "hashes" value is the computed hash, then " vs ", then the scheme's hash.
    EXPECT_EQ(mismatch[0].dataValue("hashes"), *SHA1::sha1HexOfPath(bundle / "Contents/MacOS/Hexora") + " vs " + hash);
}

TEST_F(ValidationTest, MissingListedFileFailsUnlessTheSkipFlagIsSet) {
    addFiveFiles();
    writeScheme();
    fs::remove(bundle / "Contents/Resources/b.dat");
    // A folder is put where the Hexora binary was, so that entry exists but is not a regular file.
    fs::create_directories(bundle / "Contents/MacOS/Hexora.tmp");
    fs::remove(bundle / "Contents/MacOS/Hexora");
    fs::rename(bundle / "Contents/MacOS/Hexora.tmp", bundle / "Contents/MacOS/Hexora");  // a folder in its place

    validation()->work();

    const auto list = SchemeFormat::decode(test::readFile(brokenList));
    ASSERT_TRUE(list);
    // The replaced binary (index 0) and the deleted b.dat (index 2) are both reported as "target
    // not found".
    EXPECT_EQ(list->files, (std::vector<SchemeFileInfo>{scheme.files[0], scheme.files[2]}));
    const auto notFound = test::withEvent(Rum::Api::takePendingRecords(), "target not found");
    ASSERT_EQ(notFound.size(), 2u);
    EXPECT_EQ(checkResult(), false);

    // The unpacked smart-patch package brings only some files: skipped, pass.
    fs::remove(brokenList);
    // With skipMissing set, the same tree passes: no list is written and no "target not found"
    // record is sent.
    validation(true)->work();
    EXPECT_FALSE(fs::exists(brokenList));
    EXPECT_EQ(checkResult(), true);
    EXPECT_TRUE(test::withEvent(Rum::Api::takePendingRecords(), "target not found").empty());
}

// Most entries broken, as after an update that changed most of the game:
// the list names every broken entry in scheme order, and each broken file
// sends its own record naming it (enough records to fill many blocks of the
// pending batch).
TEST_F(ValidationTest, EveryBrokenEntryOfManyIsListedAndReported) {
    std::vector<SchemeFileInfo> broken;
    std::multiset<std::string> brokenPaths;
    // 3000 entries split by i % 10: remainder 0 gives 300 intact files, remainder 1 gives 300
    // files whose hash is overwritten, and the other 2400 have no file at all.
    for (int i = 0; i < 3000; ++i) {
        // Appended piece by piece: GCC 12 warns falsely on "f" + std::to_string(i).
        std::string name = "f";
        name.append(std::to_string(i)).append(".dat");
        std::string directory = "Hexora.app/Contents/Resources/d";
        // i % 13 spreads the entries over thirteen folders, d0 to d12.
        directory.append(std::to_string(i % 13));
        if (i % 10 == 0) {
            addFile(directory, name, std::string("passes ").append(std::to_string(i)));
            continue;
        }
        if (i % 10 == 1) {
            addFile(directory, name, "altered");
            // A hash of forty 'F' characters cannot match the content written, so this entry
            // becomes a hash mismatch rather than a missing file.
            scheme.files.back().hash = std::string(40, 'F');
        } else {
            // The entry is listed without any file on disk, so the run reports it as "target not
            // found".
            scheme.files.push_back({name, directory, std::string(40, 'A')});
        }
        broken.push_back(scheme.files.back());
        // These are the full on-disk paths the records are expected to name; a multiset means a
        // duplicate or a lost report would fail the comparison.
        brokenPaths.insert((bundle / CValidation::localDirectory(directory) / name).string());
    }
    writeScheme();

    validation()->work();

    const auto list = SchemeFormat::decode(test::readFile(brokenList));
    ASSERT_TRUE(list);
    // The list must hold all 2700 broken entries in scheme order.
    EXPECT_EQ(list->files, broken);
    const auto records = Rum::Api::takePendingRecords();
    const auto notFound = test::withEvent(records, "target not found");
    const auto mismatch = test::withEvent(records, "hash mismatch");
    EXPECT_EQ(notFound.size(), 2400u);
    EXPECT_EQ(mismatch.size(), 300u);
    std::multiset<std::string> reported;
    for (const auto* found : {&notFound, &mismatch})
        for (const auto& record : *found) reported.insert(record.dataValue("path").value_or(""));
    EXPECT_EQ(reported, brokenPaths);
    EXPECT_EQ(checkResult(), false);
}

TEST_F(ValidationTest, PassRemovesStaleListAndUnlistedFilesBelowContents) {
    addFiveFiles();
    writeScheme();
    // A list left by an earlier run must be removed once the run passes.
    dir.write("storage/gameRetry.json", "{\"broken\":\"scheme not found\"}");
    dir.write("storage/Hexora.app/Contents/Resources/stale.dat", "left by an old version");
    // An unlisted file two folders deep; the clean-up must delete it but keep its folder, as the
    // is_directory check below shows.
    dir.write("storage/Hexora.app/Contents/Resources/sub/deeper/old.dat", "old");
    // This file is outside Contents, so the clean-up must leave it even though it is unlisted.
    dir.write("storage/Hexora.app/outside-contents.txt", "not below Contents");

    validation()->work();

    EXPECT_FALSE(fs::exists(brokenList));
    EXPECT_EQ(checkResult(), true);
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/stale.dat"));
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/sub/deeper/old.dat"));
    EXPECT_TRUE(fs::is_directory(bundle / "Contents/Resources/sub/deeper"));
    EXPECT_TRUE(fs::exists(bundle / "outside-contents.txt"));
    // Every listed file must survive the clean-up.
    for (const auto& info : scheme.files)
        EXPECT_TRUE(fs::exists(bundle / CValidation::localDirectory(info.directory) / info.file)) << info.file;

    const auto records = Rum::Api::takePendingRecords();
    const auto completed = test::withEvent(records, "completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].dataValue("targetPath"), bundle.string());
    const auto cleanup = test::withEvent(records, "cleanup");
    ASSERT_EQ(cleanup.size(), 1u);
    const std::string notes = cleanup[0].dataValue("clearedFiles").value_or("");
    // The cleanup record lists each deleted file as "[o] " followed by its full path.
    EXPECT_THAT(notes, HasSubstr("[o] " + (bundle / "Contents/Resources/stale.dat").string()));
    EXPECT_THAT(notes, HasSubstr("[o] " + (bundle / "Contents/Resources/sub/deeper/old.dat").string()));
    const auto events = harness.takeEvents();
    ASSERT_FALSE(events.empty());
    // The last progress event of a passing run reports 100.
    EXPECT_EQ(events.back().progress, 100.0);
}

TEST_F(ValidationTest, SchemeOrTargetMissingWriteTheLiteralBodies) {
    struct Case {
        const char* label;
        std::function<void(ValidationTest&)> arrange;
        const char* body;
    };
    // Every case must replace the older list with exactly this literal body, without sending
    // events or records.
    const Case cases[] = {
        {"no scheme file", [](ValidationTest&) {}, "{\"broken\":\"scheme not found\"}"},
        {"undecodable scheme", [](ValidationTest& t) { t.dir.write("storage/gameScheme.json", "{\"version\":1}"); },
         "{\"broken\":\"scheme not found\"}"},
        {"scheme without files",
         [](ValidationTest& t) {
             t.writeScheme();
             // The bundle exists but the scheme lists no files, and that is also reported as
             // "scheme not found".
             fs::create_directories(t.bundle);
         },
         "{\"broken\":\"scheme not found\"}"},
        {"no target folder",
         [](ValidationTest& t) {
             t.scheme.files.push_back({"Hexora", "Hexora.app/Contents/MacOS", "00"});
             t.writeScheme();
         },
         "{\"broken\":\"path not found\"}"},
        {"file in place of the target",
         [](ValidationTest& t) {
             t.scheme.files.push_back({"Hexora", "Hexora.app/Contents/MacOS", "00"});
             t.writeScheme();
             // A plain file where the bundle folder should be counts as "path not found", the same
             // as no bundle at all.
             t.dir.write("storage/Hexora.app", "a file");
         },
         "{\"broken\":\"path not found\"}"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty storage folder and empty scheme, then writes an older
        // list so the test can see it being replaced.
        fs::remove_all(dir / "storage");
        fs::create_directories(dir / "storage");
        scheme.files.clear();
        dir.write("storage/gameRetry.json", "an older list, replaced");
        c.arrange(*this);

        validation()->work();

        EXPECT_EQ(test::readFile(brokenList), c.body) << c.label;
        EXPECT_EQ(checkResult(), false) << c.label;
        EXPECT_TRUE(harness.takeEvents().empty()) << c.label;
        EXPECT_TRUE(Rum::Api::takePendingRecords().empty()) << c.label;
    }
    // The expected bodies are 29 and 27 characters, the lengths of the two literal bodies in the
    // table above.
    EXPECT_EQ(std::string(CValidation::SchemeNotFoundBody).size(), 29u);
    EXPECT_EQ(std::string(CValidation::PathNotFoundBody).size(), 27u);
}

TEST_F(ValidationTest, UnwritableVerdictFailsWithTheTableRow) {
    scheme.files.push_back({"Hexora", "Hexora.app/Contents/MacOS", "00"});
    writeScheme();
    // The list's folder is missing: neither body can be written.
    const fs::path unwritable = dir / "no-such-folder/gameRetry.json";
    struct Case {
        const char* label;
        fs::path target;
        const char* event;
        std::string message;
    };
    fs::create_directories(bundle / "Contents/MacOS");
    // The content "x" cannot match the listed hash "00", so the second case must try to save a
    // list and fails at that step.
    dir.write("storage/Hexora.app/Contents/MacOS/Hexora", "x");
    const Case cases[] = {
        {"path not found", dir / "missing.app", "path not found", (dir / "missing.app").string() + " not found"},
        {"broken list save", bundle, "broken list file save", "failed to save broken list file"},
    };
    for (const auto& c : cases) {
        // Built directly rather than through validation(), because the target and list path change
        // per case.
        CValidation worker(harness.thread, schemePath.string(), c.target, unwritable);
        try {
            worker.work();
            // Reached only if work() returns normally, which counts as a failure for both cases.
            ADD_FAILURE() << c.label << ": no error";
        } catch (const LauncherError& error) {
            EXPECT_EQ(error.type, "CValidation") << c.label;
            EXPECT_EQ(error.message, c.message) << c.label;
            // Both failures carry the Failed_Validation state and an ERROR-level record whose
            // event names the failed step.
            EXPECT_EQ(error.state, LauncherState::Failed_Validation) << c.label;
            ASSERT_TRUE(error.rum) << c.label;
            EXPECT_EQ(error.rum->Event, c.event) << c.label;
            EXPECT_EQ(error.rum->LogLevel, "ERROR") << c.label;
        }
    }
}

// From the cases: a leading "Hexora.app/" is removed together with every later occurrence, as in
// the Frameworks case; with no leading prefix, or without the slash, the directory is kept
// unchanged.
TEST(ValidationDirectory, BundlePrefixRuleRemovesEveryOccurrenceOnlyWhenLeading) {
    struct Case {
        const char* directory;
        const char* local;
    };
    const Case cases[] = {
        {"Hexora.app/Contents/MacOS", "Contents/MacOS"},
        {"Hexora.app/", ""},
        {"Hexora.app/Contents/Hexora.app/Frameworks", "Contents/Frameworks"},
        {"Contents/Hexora.app/Frameworks", "Contents/Hexora.app/Frameworks"},
        {"Hexora.app", "Hexora.app"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CValidation::localDirectory(c.directory), c.local) << c.directory;
}

TEST_F(ValidationTest, EntryDirectlyInTheBundleFolderIsFoundUnderTheTarget) {
    // "Hexora.app/" maps to an empty local directory, so the file sits directly in the bundle
    // folder.
    addFile("Hexora.app/", "top.txt", "top");
    writeScheme();
    validation()->work();
    EXPECT_FALSE(fs::exists(brokenList));
}

// Watches one file for opens (inotify), to show that a run never opened it.
class OpenWatch {
public:
    // Non-blocking, so sawOpen returns at once when no event is queued; if init fails, fd_ stays
    // negative and ready() is false.
    explicit OpenWatch(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // IN_ACCESS is watched as well as IN_OPEN, so a read also counts.
        if (fd_ >= 0) ::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ready() const { return fd_ >= 0; }
    bool sawOpen() const {
        alignas(inotify_event) char buffer[4096];
        // With a non-blocking descriptor and no events, read returns -1, so only a real queued
        // event gives true. Each call drains the queue, so a later call sees only newer events.
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

// Entries that climb out of the folder, name an absolute path, or reach a
// file through a link that points out: each fails (and enters the list),
// the outside file is never opened, and no record carries its hash, also
// though the scheme gives that file's true hash.
TEST_F(ValidationTest, EntriesReachingOutsideTheFolderFailWithoutOpeningAnything) {
    addFile("Hexora.app/Contents/MacOS", "Hexora", "binary");
    const fs::path secret = dir.write("storage/secret.txt", "outside the bundle");
    // The hash is taken before the watch is created, so this open is not counted.
    const std::string secretHash = *SHA1::sha1HexOfPath(secret);
    fs::create_symlink(secret, bundle / "Contents/MacOS/linked.txt");
    // The five escape routes: ".." in the directory, ".." in the file name, an absolute directory,
    // an absolute file name with an empty directory, and a link inside the bundle.
    scheme.files.push_back({"secret.txt", "Hexora.app/Contents/../..", secretHash});
    scheme.files.push_back({"../../secret.txt", "Hexora.app/Contents", secretHash});
    scheme.files.push_back({"secret.txt", secret.parent_path().string(), secretHash});
    scheme.files.push_back({secret.string(), "", secretHash});
    scheme.files.push_back({"linked.txt", "Hexora.app/Contents/MacOS", secretHash});
    writeScheme();
    // The watch starts only after all arranging is done, so any open it sees comes from the
    // validation runs.
    const OpenWatch watch(secret);
    ASSERT_TRUE(watch.ready());

    for (const bool skipMissing : {false, true}) {
        SCOPED_TRACE(skipMissing ? "missing files skipped" : "missing files fail");
        fs::remove(brokenList);
        validation(skipMissing)->work();

        const auto list = SchemeFormat::decode(test::readFile(brokenList));
        ASSERT_TRUE(list);
        // Every entry but the first is expected in the list. With skipMissing set, the link entry
        // is left out, so the list holds four entries instead of five.
        const std::vector<SchemeFileInfo> outside(scheme.files.begin() + 1, scheme.files.end() - (skipMissing ? 1 : 0));
        EXPECT_EQ(list->files, outside);
        EXPECT_FALSE(watch.sawOpen());
        for (const auto& record : Rum::Api::takePendingRecords())
            EXPECT_THAT(record.Data ? record.Data->dump() : "", Not(HasSubstr(secretHash))) << record.Event;
    }
    // The outside file must be unchanged after both runs.
    EXPECT_EQ(test::readFile(secret), "outside the bundle");
}

// Entries named through "." and "..": an entry is judged by its normal path.
// One that stays in the bundle is an ordinary entry: checked when its file is
// there, skipped like any missing file when the package brings only changed
// files, and its file kept by the clean-up after a pass while unlisted files
// go. One that leaves the bundle (into the storage folder or above it) fails
// without its file being opened, also though the scheme gives its true hash.
TEST_F(ValidationTest, EntriesJudgedByTheirNormalPathAndKeptByTheCleanUp) {
    struct Case {
        const char* label;
        const char* directory;
        const char* file;
        // The file the entry reaches (below the test folder); nullptr: missing.
        const char* reaches;
        bool passes;
        bool passesSkippingMissing;
    };
    const Case cases[] = {
        {"plain", "Hexora.app/Contents/Resources", "a.dat", "storage/Hexora.app/Contents/Resources/a.dat", true, true},
        {"'.' in the directory", "Hexora.app/Contents/./Resources", "a.dat",
         "storage/Hexora.app/Contents/Resources/a.dat", true, true},
        {"'.' in the file", "Hexora.app/Contents/Resources", "./a.dat", "storage/Hexora.app/Contents/Resources/a.dat",
         true, true},
        {"'..' staying inside Contents", "Hexora.app/Contents/MacOS/../Resources", "a.dat",
         "storage/Hexora.app/Contents/Resources/a.dat", true, true},
        {"'..' in the file, staying inside", "Hexora.app/Contents/MacOS", "../Resources/a.dat",
         "storage/Hexora.app/Contents/Resources/a.dat", true, true},
        {"'..' to the bundle's own folder", "Hexora.app/Contents/..", "top.txt", "storage/Hexora.app/top.txt", true,
         true},
        {"'..' staying inside, file missing", "Hexora.app/Contents/MacOS/../Resources", "missing.dat", nullptr, false,
         true},
        {"'..' out of the bundle", "Hexora.app/Contents/../..", "secret.txt", "storage/secret.txt", false, false},
        {"'..' out of the storage folder", "Hexora.app/Contents/MacOS/../../../..", "outside.txt", "outside.txt",
         false, false},
        {"'..' out of the bundle, file missing", "Hexora.app/Contents/../..", "missing.txt", nullptr, false, false},
    };
    // Beside the bundle and above the storage folder, each with a hash taken
    // before the watch starts.
    const fs::path secret = dir.write("storage/secret.txt", "outside the bundle");
    // This file lies above the storage folder, one level further out than secret.txt.
    const fs::path outside = dir.write("outside.txt", "outside the storage folder");
    std::map<fs::path, std::string> hashes;
    // Both outside hashes are computed here, before the watches start, so later cases reuse them
    // instead of opening the files.
    for (const auto* file : {&secret, &outside}) hashes[*file] = *SHA1::sha1HexOfPath(*file);
    const OpenWatch secretWatch(secret);
    const OpenWatch outsideWatch(outside);
    ASSERT_TRUE(secretWatch.ready() && outsideWatch.ready());

    for (const auto& c : cases) {
        for (const bool skipMissing : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (skipMissing ? ", missing files skipped" : ""));
            // Each case and flag rebuilds the bundle from scratch, because a passing run's
            // clean-up deletes the unlisted file.
            fs::remove_all(bundle);
            fs::remove(brokenList);
            scheme.files.clear();
            addFile("Hexora.app/Contents/MacOS", "Hexora", "binary");
            const fs::path unlisted = dir.write("storage/Hexora.app/Contents/Resources/unlisted.dat", "not listed");
            // a.dat is written unlisted here; the case's own entry is what lists it, through
            // whatever path the case uses.
            dir.write("storage/Hexora.app/Contents/Resources/a.dat", "listed through a path of its own");
            dir.write("storage/Hexora.app/top.txt", "at the top of the bundle");
            const fs::path reached = c.reaches ? dir / c.reaches : fs::path();
            // A missing file gets forty '0' characters. An outside file gets its precomputed true
            // hash, so only the path rule can fail it. A bundle file is hashed now, before any
            // watch could see it.
            const std::string hash = !c.reaches ? std::string(40, '0')
                                     : hashes.count(reached) ? hashes[reached]
                                                             : *SHA1::sha1HexOfPath(reached);
            scheme.files.push_back({c.file, c.directory, hash});
            writeScheme();

            validation(skipMissing)->work();

            // Only the inside-but-missing case changes verdict when skipMissing is set.
            const bool passes = skipMissing ? c.passesSkippingMissing : c.passes;
            EXPECT_EQ(checkResult(), passes);
            if (passes) {
                // After a pass, the clean-up must delete the unlisted file but keep the file the
                // entry reaches through its dotted path.
                EXPECT_FALSE(fs::exists(unlisted)) << "the clean-up kept an unlisted file";
                if (c.reaches) {
                    EXPECT_TRUE(fs::exists(reached)) << "the clean-up deleted the listed file";
                }
                EXPECT_TRUE(fs::exists(bundle / "Contents/MacOS/Hexora"));
            } else {
                const auto list = SchemeFormat::decode(test::readFile(brokenList));
                ASSERT_TRUE(list);
                // On failure the list holds exactly the case's entry, and the unlisted file
                // survives because no clean-up ran.
                EXPECT_EQ(list->files, std::vector<SchemeFileInfo>{scheme.files.back()});
                EXPECT_TRUE(fs::exists(unlisted));
            }
            // Records are drained after each run so the next case starts with an empty pending
            // batch.
            Rum::Api::takePendingRecords();
        }
    }
    // Checked once after all twenty runs; the queue still holds every event since the watches were
    // created.
    EXPECT_FALSE(secretWatch.sawOpen());
    EXPECT_FALSE(outsideWatch.sawOpen());
    EXPECT_EQ(test::readFile(secret), "outside the bundle");
    EXPECT_EQ(test::readFile(outside), "outside the storage folder");
}

// After a passing run the clean-up deletes unlisted regular files below
// Contents, but never through a link: a linked Contents, a linked folder
// inside it and a link to a file all leave what they point at untouched.
TEST_F(ValidationTest, CleanUpThroughLinksDeletesNothingOutsideTheFolder) {
    struct Case {
        const char* label;
        // Each case puts a link somewhere in the bundle pointing at the outside folder.
        std::function<void(ValidationTest&, const fs::path& outside)> link;
    };
    const Case cases[] = {
        {"Contents is a link",
         [](ValidationTest& t, const fs::path& outside) { fs::create_directory_symlink(outside, t.bundle / "Contents"); }},
        {"a folder below Contents is a link",
         [](ValidationTest& t, const fs::path& outside) {
             fs::create_directories(t.bundle / "Contents/Resources");
             fs::create_directory_symlink(outside, t.bundle / "Contents/Resources/linked");
         }},
        {"a file below Contents is a link",
         [](ValidationTest& t, const fs::path& outside) {
             fs::create_directories(t.bundle / "Contents");
             fs::create_symlink(outside / "keep.dat", t.bundle / "Contents/keep-link.dat");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir / "storage");
        scheme.files.clear();
        // A listed file at the bundle's top level, outside Contents, so the run passes and the
        // clean-up runs.
        addFile("Hexora.app/", "top.txt", "listed, outside Contents");
        writeScheme();
        const fs::path outside = dir / "storage/outside";
        dir.write("storage/outside/keep.dat", "not part of the bundle");
        dir.write("storage/outside/deeper/keep.dat", "nor this");
        c.link(*this, outside);
        // Every link in the bundle is recorded before the run, so the test can show afterwards
        // that each is still a link.
        const auto linksBefore = [&] {
            std::vector<fs::path> links;
            for (fs::recursive_directory_iterator it(bundle), end; it != end; ++it)
                if (it->is_symlink()) links.push_back(it->path());
            return links;
        }();

        validation()->work();

        EXPECT_FALSE(fs::exists(brokenList));
        // The files behind the links keep their content, so the clean-up deleted nothing through a
        // link.
        EXPECT_EQ(test::readFile(outside / "keep.dat"), "not part of the bundle");
        EXPECT_EQ(test::readFile(outside / "deeper/keep.dat"), "nor this");
        for (const auto& link : linksBefore) EXPECT_TRUE(fs::is_symlink(link)) << link;
        // No "cleanup" record is expected, since nothing was deleted.
        EXPECT_TRUE(test::withEvent(Rum::Api::takePendingRecords(), "cleanup").empty());
    }
}

// A worker that cancels the run and then validates, as if the user quit
// just before the validation looked at the tree.
class CancelThenValidate : public Worker::Worker {
public:
    CancelThenValidate(std::shared_ptr<WorkerThread> thread, std::shared_ptr<CValidation> validation)
        : Worker(std::move(thread)), validation_(std::move(validation)) {}
    void work() override {
        // The cancel comes first, so the validation starts on a thread already marked as
        // cancelled.
        workerThread()->cancel();
        validation_->work();
    }

private:
    std::shared_ptr<CValidation> validation_;
};

TEST_F(ValidationTest, CancelledBeforeTheCheckReturnsWithoutWriting) {
    addFiveFiles();
    writeScheme();
    std::ofstream(bundle / "Contents/Resources/a.dat") << "tampered";
    // The validation is queued behind this worker and runs inside harness.run(), not through a
    // direct work() call.
    harness.thread->workers().append(std::make_shared<CancelThenValidate>(harness.thread, validation()));
    harness.run();
    EXPECT_FALSE(fs::exists(brokenList));
    // A cancelled run reports no state, not even ValidateFiles, and writes no list although a.dat
    // differs.
    EXPECT_EQ(harness.takeStates(), (std::vector<LauncherState>{}));
}

// The run is held at its first look at the units (the first sleep anyone
// asks for) while the test cancels it, so the cancel comes while the run is
// under way without depending on how fast the files hash.
// It then ends without a list, a clean-up or a "completed" record, though a
// file differs.
TEST_F(ValidationTest, CancelledDuringTheRunReturnsWithoutWriting) {
    addFiveFiles();
    // Two hundred more files make 205 entries in all, the count checked at the hold.
    for (int i = 0; i < 200; ++i) addFile("Hexora.app/Contents/Resources/many", std::to_string(i), std::to_string(i));
    writeScheme();
    std::ofstream(bundle / "Contents/Resources/a.dat") << "tampered";
    dir.write("storage/Hexora.app/Contents/unlisted.txt", "stays");
    std::promise<void> held;
    std::promise<void> released;
    // A second test clock, local to this test, which hides the fixture's clock member.
    test::ScopedTestClock clock(0.0);
    // Only the first sleep blocks: it signals held, then waits until the test has cancelled the
    // run.
    clock->onSleep([&held, released = released.get_future().share()](int sleepsBefore) {
        if (sleepsBefore > 0) return;
        held.set_value();
        released.wait();
    });
    auto worker = validation();
    harness.thread->workers().append(worker);
    harness.thread->start();

    held.get_future().wait();
    // At the first sleep, one request has been made for each of the 205 listed files.
    EXPECT_EQ(worker->validationRequests.size(), 205u);
    // The order matters: cancel, then release the held sleep, then join, so the run resumes
    // already cancelled.
    harness.thread->cancel();
    released.set_value();
    harness.thread->join();

    EXPECT_FALSE(fs::exists(brokenList));
    // No clean-up ran, so the unlisted file remains.
    EXPECT_TRUE(fs::exists(bundle / "Contents/unlisted.txt"));
    const auto records = Rum::Api::takePendingRecords();
    EXPECT_TRUE(test::withEvent(records, "completed").empty());
    EXPECT_TRUE(test::withEvent(records, "cleanup").empty());
}

// A pipe listed as a file fails its entry at once: nothing waits for a
// writer (devices: see the hashing tests).
TEST_F(ValidationTest, APipeListedAsAFileFailsAtOnce) {
    addFile("Hexora.app/Contents/MacOS", "Hexora", "binary");
    // The pipe's scheme entry lists this hash.
    const std::string emptyHash = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
    ASSERT_EQ(::mkfifo((bundle / "Contents/MacOS/pipe").c_str(), 0644), 0);
    scheme.files.push_back({"pipe", "Hexora.app/Contents/MacOS", emptyHash});
    writeScheme();

    validation()->work();

    const auto list = SchemeFormat::decode(test::readFile(brokenList));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->files, std::vector<SchemeFileInfo>{scheme.files[1]});
    const auto mismatch = test::withEvent(Rum::Api::takePendingRecords(), "hash mismatch");
    ASSERT_EQ(mismatch.size(), 1u);
    // The pipe yields no hash, so the record shows "NULL" where a computed hash would go.
    EXPECT_EQ(mismatch[0].dataValue("hashes"), "NULL vs " + emptyHash);
}

TEST_F(ValidationTest, ResultCheckWithoutHandlerDoesNothing) {
    dir.write("storage/gameRetry.json", "x");
    // No handler is given, so work() must not throw even though a list file exists.
    CCheckValidationResult withList(harness.thread, brokenList);
    EXPECT_NO_THROW(withList.work());
    CCheckValidationResult throwing(harness.thread, brokenList, [](bool) { throw std::runtime_error("next step failed"); });
    // An exception thrown by the handler propagates out of work().
    EXPECT_THROW(throwing.work(), std::runtime_error);
}

}  // namespace
}  // namespace hexora::Worker::Common
