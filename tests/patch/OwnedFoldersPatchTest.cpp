// Permission damage in the launcher's own folders, on items its user owns:
// the patches and the clean-up after them succeed and leave nothing in temp.
// The workers run as an ordinary user (root is not stopped by permission
// bits); outside the launcher's folders nothing is granted (PatchTest's
// clean-up of a locked folder fails as before).
#include "workers/common/patch/CCleanUp.hpp"
#include "workers/common/patch/CPatch.hpp"
#include "workers/common/patch/CSmartPatch.hpp"

#include "services/internal/Paths.hpp"
#include "support/EngineHarness.hpp"
#include "support/OrdinaryUser.hpp"
#include "support/RunState.hpp"
#include "support/TestBundle.hpp"
#include "support/TreeSnapshot.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>

namespace hexora::Worker::Common {
namespace fs = std::filesystem;
namespace {

class OwnedFoldersPatchTest : public test::RunStateFixture {
protected:
    void SetUp() override {
        if (const auto why = test::whyNoOrdinaryUser()) GTEST_SKIP() << *why;
    }

    // The installed game, and the unpacked package of a new version in temp.
    void layOut() {
        for (const auto& [file, content] : std::map<std::string, std::string>{
                 {"MacOS/Hexora", "old binary"}, {"Resources/readme.txt", "old readme"}, {"Resources/extra.txt", "x"}}) {
            write(game_ / file, content);
        }
        for (const auto& [file, content] : package_) write(temp_ / "1.0.1/Hexora.app/Contents" / file, content);
        test::giveToOrdinaryUser(bundle_.root());
    }

    static void write(const fs::path& file, const std::string& content) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }

    test::TestBundle bundle_;
    test::EngineHarness harness_;
    const fs::path storage_ = storagePath();
    const fs::path temp_ = tempPath();
    const fs::path game_ = storagePath() / "Hexora.app/Contents";
    const std::map<std::string, std::string> package_ = {{"MacOS/Hexora", "new binary"},
                                                          {"Resources/readme.txt", "new readme"}};
};

TEST_F(OwnedFoldersPatchTest, ADamagedGameFolderIsPatchedAndTempIsEmptiedAfterwards) {
    struct Case {
        const char* damaged;  // below the storage folder, mode 000
        bool full;
    };
    for (const Case& c : {Case{"Hexora.app/Contents/Resources", true}, Case{"Hexora.app", true},
                          Case{"Hexora.app/Contents/Resources", false}, Case{"Hexora.app", false}}) {
        SCOPED_TRACE(c.damaged);
        SCOPED_TRACE(c.full ? "full patch" : "partial patch");
        layOut();
        ASSERT_EQ(::chmod((storage_ / c.damaged).c_str(), 0), 0);

        const int result = test::runAsOrdinaryUser([&] {
            const fs::path source = temp_ / "1.0.1/Hexora.app/Contents";
            const fs::path backup = temp_ / "Hexora.old.app";
            const PatchRules rules{storage_, std::nullopt, false};
            try {
                if (c.full)
                    CPatch(harness_.thread, source, game_, backup, rules).work();
                else
                    CSmartPatch(harness_.thread, source, game_, backup, rules).work();
            } catch (...) {
                return 1;
            }
            bool cleaned = false;
            CCleanUp(harness_.thread, {temp_}, [&](bool passed) { cleaned = passed; }).work();
            return cleaned ? 0 : 2;
        });

        EXPECT_EQ(result, 0) << "1: the patch failed, 2: the clean-up failed";
        const auto installed = test::fileContents(test::snapshotTree(game_));
        EXPECT_EQ(installed.size(), c.full ? 2u : 3u) << "installed files the package lacks stay on a partial patch only";
        for (const auto& [file, content] : package_) EXPECT_EQ(installed.count(file) ? installed.at(file) : "", content);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp_)));
        fs::remove_all(storage_ / "Hexora.app");
    }
}

}  // namespace
}  // namespace hexora::Worker::Common
