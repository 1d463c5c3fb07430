// The free space a download or unzip step keeps: the smaller of the most a
// step keeps (the bounds' keepFreeBytes) and half of what its file system has
// free when the step begins.
#include "support/FakeFileSystem.hpp"
#include "support/RunState.hpp"
#include "support/TempDir.hpp"
#include "workers/common/download/FileFetch.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace hexora::Worker::Common {
namespace {
namespace fs = std::filesystem;

class StepKeepFreeBytesTest : public test::RunStateFixture {
protected:
    test::TempDir temp;
};

TEST_F(StepKeepFreeBytesTest, HalfOfTheFreeSpaceUpToTheMostAStepKeeps) {
    constexpr std::uint64_t MiB = 1 << 20;
    constexpr std::uint64_t Block = 4096;  // the fake disk's; the usable space leaves out one
    const fs::path folder = temp / "storage";
    fs::create_directories(folder);
    const struct {
        const char* name;
        std::uint64_t freeBytes;
        std::uint64_t most;
        bool noFigure;
        std::string place;
        std::uint64_t kept;
    } cases[] = {
        {"300 MiB free, the production most", 300 * MiB, Http::DefaultKeepFreeBytes, false, "", (300 * MiB - Block) / 2},
        {"2 GiB free, the production most", 2048 * MiB, Http::DefaultKeepFreeBytes, false, "", 512 * MiB},
        {"a smaller most", 300 * MiB, MiB, false, "", MiB},
        {"a place not made yet: its nearest folder", 20 * MiB, Http::DefaultKeepFreeBytes, false, "temp/1.0.2/a.zip",
         (20 * MiB - Block) / 2},
        {"a full disk still keeps a byte, so refusals name the space", 0, Http::DefaultKeepFreeBytes, false, "", 1},
        {"no figure from the file system", 300 * MiB, Http::DefaultKeepFreeBytes, true, "", Http::DefaultKeepFreeBytes},
        {"no reserve asked", 300 * MiB, 0, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedFileSystem disk;
        disk->limitSpace(folder.string() + "*", c.freeBytes);
        if (c.noFigure) disk->fail(test::FakeFileSystem::Call::SpaceOf, folder.string() + "*", EIO);
        setFileFetchBounds({.keepFreeBytes = c.most});

        EXPECT_EQ(stepKeepFreeBytes((folder / c.place).string()), c.kept);
    }
}

}  // namespace
}  // namespace hexora::Worker::Common
