/*
 * Exercises the gunzip and unzip workers. Each worker is built with the harness thread plus
 * parallel lists of source and target paths, then run with work() or queued on the harness thread
 * and started. Every case then checks four things: the files left on disk, the RUM records drained
 * with Rum::Api::takePendingRecords, the harness events (launcher state and progress), and the
 * failure captured by test::failureOf. Failure cases check that the previous target survives and
 * that no temporary, backup or partial output is left behind.
 */
#include "workers/common/unpack/CGunzip.hpp"
#include "workers/common/unpack/CUnzip.hpp"

#include "engine/LauncherError.hpp"
#include "services/file/Schemes.hpp"
#include "services/rum/RumApi.hpp"
#include "support/EngineHarness.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/Eventually.hpp"
#include "support/PendingRecords.hpp"
#include "support/RunState.hpp"
#include "support/SmallFileSystem.hpp"
#include "support/WorkerFailure.hpp"
#include "support/GzipBytes.hpp"
#include "support/TempDir.hpp"
#include "support/TestClock.hpp"
#include "support/ZipBuilder.hpp"
#include "workers/common/download/FileFetch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace hexora::Worker::Common {
namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// Sorted so that listings compare equal whatever order the directory iterator yields entries in.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// Each test gets its own test clock, engine harness and temporary directory; every worker here is
// constructed with the harness's thread.
class UnpackTest : public test::RunStateFixture {
protected:
    test::ScopedTestClock clock;
    test::EngineHarness harness;
    test::TempDir dir;
};

TEST_F(UnpackTest, GunzipReplacesExistingTargetAndLeavesNoBackup) {
    const fs::path source = dir.write("storage/launcherScheme.json.gz", test::deflateBytes("{\"version\":\"2\"}"));
    const fs::path second = dir.write("storage/gameScheme.json.gz", test::deflateBytes("{\"version\":\"3\"}"));
    dir.write("storage/launcherScheme.json", "{\"version\":\"1\"}");
    CGunzip worker(harness.thread, {source.string(), second.string()},
                   {(dir / "storage/launcherScheme.json").string(), (dir / "storage/gameScheme.json").string()});

    worker.work();

    EXPECT_EQ(test::readFile(dir / "storage/launcherScheme.json"), "{\"version\":\"2\"}");
    EXPECT_EQ(test::readFile(dir / "storage/gameScheme.json"), "{\"version\":\"3\"}");
    // Exactly these four names: the replaced target left no backup or temporary file beside it.
    EXPECT_EQ(names(dir / "storage"), (std::vector<std::string>{"gameScheme.json", "gameScheme.json.gz",
                                                                "launcherScheme.json", "launcherScheme.json.gz"}));
    // Draining the queue here also keeps these records out of later tests' counts.
    const auto records = Rum::Api::takePendingRecords();
    ASSERT_EQ(test::withEvent(records, "completed").size(), 1u);
    EXPECT_EQ(test::withEvent(records, "completed")[0].MinorType, "CGunzip");
    const auto events = harness.takeEvents();
    ASSERT_FALSE(events.empty());
    // The first event is the decompress state, and progress ends at 100.
    EXPECT_EQ(events.front().state, LauncherState::DecompressFiles);
    EXPECT_EQ(test::progressValues(events).back(), 100.0);
}

// Text that is not gzip fails the unit, but the error carries no RUM record and none is queued.
TEST_F(UnpackTest, GunzipOfPlainTextFailsSilentlyAndKeepsTarget) {
    const fs::path source = dir.write("storage/scheme.json.gz", "{\"version\":\"plain, not gzip\"}");
    dir.write("storage/scheme.json", "previous");
    CGunzip worker(harness.thread, {source.string()}, {(dir / "storage/scheme.json").string()});

    const auto error = test::failureOf([&] { worker.work(); });

    ASSERT_TRUE(error);
    // The figure after the slash follows the number of sources: 1.0 here, 2.0 with two sources
    // below.
    EXPECT_EQ(error->message, "some files failed to gunzip 0.0/1.0");
    EXPECT_EQ(error->type, "CGunzip");
    EXPECT_EQ(error->state, LauncherState::Failed_DecompressFiles);
    EXPECT_FALSE(error->rum);
    EXPECT_TRUE(Rum::Api::takePendingRecords().empty());
    EXPECT_EQ(test::readFile(dir / "storage/scheme.json"), "previous");
}

// The gunzip's renames (the previous file aside, the new one into place, the
// previous one back after a failure) go through the file-system layer: a
// refused one fails the unit with its record, the previous scheme stays and
// neither the inflated file nor the backup is left.
TEST_F(UnpackTest, ARefusedRenameFailsTheGunzipAndKeepsThePreviousTarget) {
    struct Case {
        const char* name;
        int succeedFirst;  // renames on the target that go through before the refusal
    };
    // Refuses the first rename on the target, then the second, covering both points where the
    // previous file could be lost.
    for (const Case& c : {Case{"previous file aside", 0}, Case{"new file into place", 1}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a storage folder holding only the gzip and the previous target.
        fs::remove_all(dir / "storage");
        const fs::path source = dir.write("storage/scheme.json.gz", test::deflateBytes("{\"version\":\"2\"}"));
        const fs::path target = dir.write("storage/scheme.json", "previous");
        // Discards records from the previous case so the count below sees only this one.
        Rum::Api::takePendingRecords();
        test::ScopedFileSystem disk;
        // Only renames of the target path fail, with EIO, after c.succeedFirst of them have gone
        // through.
        disk->fail(test::FakeFileSystem::Call::Rename, target.string(), EIO, c.succeedFirst, 1);
        CGunzip worker(harness.thread, {source.string()}, {target.string()});

        const auto error = test::failureOf([&] { worker.work(); });

        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "some files failed to gunzip 0.0/1.0");
        EXPECT_EQ(test::readFile(target), "previous");
        EXPECT_EQ(names(dir / "storage"), (std::vector<std::string>{"scheme.json", "scheme.json.gz"}));
        EXPECT_EQ(test::withEvent(Rum::Api::takePendingRecords(), "failed").size(), 1u);
    }
}

TEST_F(UnpackTest, BrokenGzipKeepsPreviousTargetAndRecordsTheReason) {
    // 200000 bytes plus "end" deflate to a stream whose last 20 bytes are cut off, so inflating
    // ends before the stream does.
    const std::string whole = test::deflateBytes(std::string(200000, 'q') + "end");
    const fs::path source = dir.write("storage/scheme.json.gz", whole.substr(0, whole.size() - 20));
    dir.write("storage/scheme.json", "previous");
    // This second source never exists, so both units fail and the message reads 0.0/2.0.
    const fs::path missing = dir / "storage/missing.gz";
    CGunzip worker(harness.thread, {source.string(), missing.string()},
                   {(dir / "storage/scheme.json").string(), (dir / "storage/other.json").string()});

    const auto error = test::failureOf([&] { worker.work(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "some files failed to gunzip 0.0/2.0");
    EXPECT_EQ(test::readFile(dir / "storage/scheme.json"), "previous");
    // other.json is absent: a failed unit leaves nothing at its target.
    EXPECT_EQ(names(dir / "storage"), (std::vector<std::string>{"scheme.json", "scheme.json.gz"}));
    const auto failed = test::withEvent(Rum::Api::takePendingRecords(), "failed");
    ASSERT_EQ(failed.size(), 2u);
    for (const auto& record : failed) {
        EXPECT_EQ(record.MinorType, "CGunzip");
        EXPECT_EQ(record.LogLevel, "ERROR");
        // Every failed record carries a non-empty Message.
        EXPECT_FALSE(record.dataValue("Message").value_or("").empty());
    }
}

// A gzip of a few KiB that inflates past the scheme cap: the unit fails with
// its record, the previous scheme stays and no partial output is left.
TEST_F(UnpackTest, GunzipOfASchemeBeyondTheCapFailsAndKeepsThePreviousScheme) {
    // One byte past Schemes::MaxFileBytes of spaces deflates to a few KiB, so only the inflated
    // size can trip the cap.
    const fs::path source = dir.write("storage/gameScheme.json.gz", test::deflateBytes(std::string(Schemes::MaxFileBytes + 1, ' ')));
    dir.write("storage/gameScheme.json", "previous");
    CGunzip worker(harness.thread, {source.string()}, {(dir / "storage/gameScheme.json").string()});

    const auto error = test::failureOf([&] { worker.work(); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "some files failed to gunzip 0.0/1.0");
    EXPECT_EQ(test::readFile(dir / "storage/gameScheme.json"), "previous");
    EXPECT_EQ(names(dir / "storage"), (std::vector<std::string>{"gameScheme.json", "gameScheme.json.gz"}));
    const auto failed = test::withEvent(Rum::Api::takePendingRecords(), "failed");
    ASSERT_EQ(failed.size(), 1u);
    // The expected text ties the cap to 33554432 bytes; this assertion fails if
    // Schemes::MaxFileBytes changes.
    EXPECT_THAT(failed[0].dataValue("Message").value_or(""), HasSubstr("inflates to more than 33554432 bytes"));
}

TEST_F(UnpackTest, CountMismatchFailsBothWorkersBeforeAnyUnit) {
    using Lists = std::pair<std::vector<std::string>, std::vector<std::string>>;
    // Both lists empty, one source with no target, and one source with two targets: even the empty
    // pair counts as a mismatch.
    const Lists cases[] = {{{}, {}}, {{"a.gz"}, {}}, {{"a.gz"}, {"a", "b"}}};
    for (const auto& [sources, targets] : cases) {
        for (const std::string name : {"CGunzip", "CUnzip"}) {
            // Rebinding the structured bindings as named reference captures lets the lambda use
            // them.
            const auto error = test::failureOf([&, &sources = sources, &targets = targets] {
                if (name == "CGunzip") CGunzip(harness.thread, sources, targets).work();
                else CUnzip(harness.thread, sources, targets).work();
            });
            ASSERT_TRUE(error) << name;
            EXPECT_EQ(error->message, "sourcePaths and targetPaths count mismatches");
            EXPECT_EQ(error->type, name);
            EXPECT_EQ(error->state, LauncherState::Failed_DecompressFiles);
            // Unlike the silent gunzip failure, a count mismatch carries its own RUM record.
            ASSERT_TRUE(error->rum);
            EXPECT_EQ(error->rum->Event, "count mismatches");
            EXPECT_EQ(error->rum->MinorType, name);
            // No events at all: the workers fail before any unit starts.
            EXPECT_TRUE(harness.takeEvents().empty());
        }
    }
}

// GCC 12 reports an overlapping copy inside std::string's inlined assignment
// here, a known false positive of -Wrestrict (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_F(UnpackTest, UnzippedGameBinaryStillRuns) {
    const fs::path zip = dir / "temp/1.0.1.zip";
    fs::create_directories(zip.parent_path());
    test::ZipBuilder builder(zip);
    // The script is stored with mode 0755 and the data with 0644, so the run below shows that the
    // execute bit survives extraction.
    builder.file("1.0.1/scheme.json", "{}")
        .file("1.0.1/Hexora.app/Contents/MacOS/Hexora", "#!/bin/sh\nexit 7\n", 0755)
        .file("1.0.1/Hexora.app/Contents/Resources/data.bin", std::string(100000, 'r'), 0644);
    builder.close();
    CUnzip worker(harness.thread, {zip.string()}, {(dir / "temp").string()});

    worker.work();

    const fs::path binary = dir / "temp/1.0.1/Hexora.app/Contents/MacOS/Hexora";
    // Quoted for the shell, since system() runs a command line; WEXITSTATUS recovers the script's
    // exit code of 7.
    EXPECT_EQ(WEXITSTATUS(std::system(("'" + binary.string() + "'").c_str())), 7);
    EXPECT_EQ(test::withEvent(Rum::Api::takePendingRecords(), "completed").size(), 1u);
    const auto values = test::progressValues(harness.takeEvents());
    // Progress never goes backwards and ends at 100.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100.0);
}
#pragma GCC diagnostic pop

TEST_F(UnpackTest, CorruptedOrHostileZipGivesTheUnzipFailedRecord) {
    const std::string stored = "STORED-ENTRY-CONTENT-STORED-ENTRY-CONTENT";
    const fs::path corrupt = dir / "corrupt.zip";
    {
        test::ZipBuilder builder(corrupt);
        // The last argument asks for z.txt uncompressed, so its text appears verbatim in the
        // archive and can be found and altered below.
        builder.file("big.bin", std::string(50000, 'b')).file("z.txt", stored, std::nullopt, true);
        builder.close();
        std::string bytes = test::readFile(corrupt);
        // Overwriting one byte of the stored content leaves the archive readable, but the entry's
        // CRC no longer matches.
        bytes[bytes.find(stored) + 3] = '#';
        std::ofstream(corrupt, std::ios::binary | std::ios::trunc) << bytes;
    }
    const fs::path hostile = dir / "hostile.zip";
    {
        test::ZipBuilder builder(hostile);
        // Relative to the target dir/out/hostile, this entry would land at dir/escaped.txt.
        builder.file("ok.txt", "ok").file("../../escaped.txt", "x");
        builder.close();
    }
    struct Case {
        fs::path zip;
        const char* description;
    };
    for (const Case& c : {Case{corrupt, "CRC"}, Case{hostile, "unsafe entry path in archive: ../../escaped.txt"}}) {
        // Each archive extracts to its own folder under out, named by its stem.
        const fs::path target = dir / "out" / c.zip.stem();
        CUnzip worker(harness.thread, {c.zip.string()}, {target.string()});

        const auto error = test::failureOf([&] { worker.work(); });

        ASSERT_TRUE(error) << c.zip;
        EXPECT_THAT(error->message, testing::StartsWith("unzip failed : "));
        // The message ends with the source count, one here.
        EXPECT_THAT(error->message, testing::EndsWith("/1.0"));
        EXPECT_EQ(error->state, LauncherState::Failed_DecompressFiles);
        const auto failed = test::withEvent(Rum::Api::takePendingRecords(), "unzip failed");
        ASSERT_EQ(failed.size(), 1u) << c.zip;
        EXPECT_EQ(failed[0].MinorType, "CUnzip");
        EXPECT_EQ(failed[0].dataValue("SourcePath"), c.zip.string());
        EXPECT_EQ(failed[0].dataValue("TargetPath"), target.string());
        EXPECT_THAT(failed[0].dataValue("ErrorDescription").value_or(""), HasSubstr(c.description));
    }
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    // Neither dir nor its parent gained the escaped file, so extraction stopped before writing it.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escaped.txt"));
}

// A package of 1 GiB: 128 entries of 8 MiB of zeros (or `parts` of them),
// each copied compressed from one small archive, so making it takes no time;
// extracting it takes long enough to be cancelled midway.
fs::path makeLargePackage(const test::TempDir& dir, int parts = 128) {
    const fs::path small = dir / "small.zip";
    {
        test::ZipBuilder builder(small);
        // 8 << 20 is 8388608 bytes, so 128 parts make 1 GiB and 320 parts make 2684354560 bytes.
        builder.file("zeros", std::string(8 << 20, '\0'));
        builder.close();
    }
    const fs::path large = dir / "large.zip";
    int error = 0;
    zip_t* from = zip_open(small.c_str(), ZIP_RDONLY, &error);
    zip_t* to = zip_open(large.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int i = 0; i < parts; ++i) {
        // Each part reads entry 0 of the small archive, whole.
        zip_source_t* source = zip_source_zip(to, from, 0, 0, 0, -1);
        zip_file_add(to, ("part-" + std::to_string(i)).c_str(), source, 0);
    }
    // The parts are read from `from` while `to` is written, so `from` may be discarded only after
    // zip_close(to).
    zip_close(to);
    zip_discard(from);
    return large;
}

// A disk of 64 MiB, far less than the production reserve: the unzip keeps
// half of the free space it found when it began. A zip bomb of 2.5 GiB of
// zeros is refused by its declared sizes before anything is written, with the
// usual unzip failure, its record naming the space, and the disk keeps its
// free space; a package of 16 MiB (also with a reserve of 8 MiB) unzips.
TEST_F(UnpackTest, OnASmallDiskAZipBombIsRefusedAndWhatFitsUnzips) {
    // A 64 MiB file system; hosts that cannot provide one skip the test.
    const test::SmallFileSystem disk(dir / "disk", 64 << 20);
    if (!disk.available()) GTEST_SKIP() << disk.reason();
    const fs::path target = dir / "disk/temp";
    const struct {
        int parts;  // of 8 MiB of zeros each
        std::uint64_t mostKept;
    } cases[] = {{320, Http::DefaultKeepFreeBytes}, {320, 8 << 20}, {2, Http::DefaultKeepFreeBytes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, at most " + std::to_string(c.mostKept) + " kept");
        // Caps the reserve for this case; the trace above reports the cap as "at most".
        setFileFetchBounds({.keepFreeBytes = c.mostKept});
        const fs::path package = makeLargePackage(dir, c.parts);
        const std::uint64_t freeBefore = disk.freeBytes();
        CUnzip worker(harness.thread, {package.string()}, {target.string()});

        const auto error = test::failureOf([&] { worker.work(); });
        const auto failed = test::withEvent(Rum::Api::takePendingRecords(), "unzip failed");

        if (c.parts == 2) {
            EXPECT_FALSE(error) << error->message;
            // The second part is extracted in full, all 8 MiB.
            EXPECT_EQ(fs::file_size(target / "part-1"), 8u << 20);
            // Clears the output so the disk regains its space.
            fs::remove_all(target);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message, "unzip failed : 0.0/1.0");
        EXPECT_EQ(error->state, LauncherState::Failed_DecompressFiles);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_THAT(failed[0].dataValue("ErrorDescription").value_or(""),
                    testing::ContainsRegex("\\(2684354560 bytes needed, [0-9]+ bytes free, [0-9]+ of them kept free\\)$"));
        // Refused before anything is written: no target folder and no change in free space.
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(disk.freeBytes(), freeBefore);
    }
}

TEST_F(UnpackTest, CancelDuringLargeExtractionEndsQuietly) {
    const fs::path package = makeLargePackage(dir);
    const fs::path target = dir / "out";
    auto worker = std::make_shared<CUnzip>(harness.thread, std::vector<std::string>{package.string()},
                                           std::vector<std::string>{target.string()});
    // Run on the harness thread rather than through work(), so that the thread can be cancelled
    // from here.
    harness.thread->workers().append(worker);
    harness.thread->start();
    // Waits up to 60 for the second part to appear, so the cancel lands mid-extraction.
    EXPECT_TRUE(test::eventually([&] { return fs::exists(target / "part-1"); }, 60));
    harness.thread->cancel();
    harness.thread->join();

    // The last part never appears, so extraction stopped early.
    EXPECT_FALSE(fs::exists(target / "part-127"));
    const auto records = Rum::Api::takePendingRecords();
    // A cancel is neither a failure nor a completion: neither record is queued.
    EXPECT_TRUE(test::withEvent(records, "unzip failed").empty());
    EXPECT_TRUE(test::withEvent(records, "completed").empty());
    const auto events = harness.takeEvents();
    for (const auto& event : events) EXPECT_NE(event.state, LauncherState::Failed_DecompressFiles);
    const auto values = test::progressValues(events);
    // Progress stays sorted but never reaches 100.
    EXPECT_TRUE(std::find(values.begin(), values.end(), 100.0) == values.end());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

}  // namespace
}  // namespace hexora::Worker::Common
