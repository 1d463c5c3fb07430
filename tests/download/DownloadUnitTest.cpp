// DownloadUnit on its own: states, addresses, retries and cancellation.
#include "workers/common/download/DownloadUnit.hpp"

#include "DownloadFixture.hpp"
#include "support/LogCapture.hpp"
#include "workers/common/download/FileFetch.hpp"

namespace hexora::Worker::Common {
namespace {
using State = DownloadUnit::DownloadState;
using test::ServerReply;

// Checks the mapping both ways: each listed integer maps to its state or to nothing, and each
// state casts back to that integer. Failed is -1, while 4 and -2 have no state.
TEST(DownloadStateTest, RawValuesMapBothWays) {
    const std::vector<std::pair<int, std::optional<State>>> table = {
        {0, State::None},  {1, State::Downloading}, {2, State::Cancelling},
        {3, State::Success}, {-1, State::Failed},   {4, std::nullopt},
        {-2, std::nullopt},
    };
    for (const auto& [raw, state] : table) {
        EXPECT_EQ(DownloadUnit::downloadStateFromRawValue(raw), state) << raw;
        // Only mapped values are cast back, because an unmapped raw value has no state to compare
        // with.
        if (state) {
            EXPECT_EQ(static_cast<int>(*state), raw);
        }
    }
}

class DownloadUnitTest : public test::DownloadFixture {};

TEST_F(DownloadUnitTest, AUnitStartsOnTheCurrentDomainWithOneFurtherAttemptPerDomain) {
    struct Case {
        std::int64_t retryCount;
        std::int64_t currentIndex;
        std::int64_t expectedRetries;
    };
    // With primary at index 0 and fallback at index 1, the expected retries fit urlRetryCount × 2
    // − 1: a count of 1 gives 1, 2 gives 3, and 0 gives -1. The starting index does not change the
    // count.
    for (const Case c : {Case{1, 0, 1}, Case{1, 1, 1}, Case{2, 1, 3}, Case{0, 0, -1}}) {
        ApiConfig::Common::urlRetryCount.store(c.retryCount);
        // The unit reads its starting domain from the file list when it is constructed, so the
        // index must be set before the unit is built.
        ApiDomains::fileList()->setCurrentIndex(c.currentIndex);
        DownloadUnit unit("hash/a.zip", (temp / "a.zip").string(), stepKeepFreeBytes(temp.path().string()));
        EXPECT_EQ(unit.state(), State::None);
        EXPECT_EQ(unit.progress(), 0.0);
        EXPECT_EQ(unit.retryCount(), c.expectedRetries);
        EXPECT_EQ(unit.currentIndex(), c.currentIndex);
        // The address is the chosen domain's base followed by "/update/" and the unit's path.
        const auto& server = c.currentIndex == 0 ? primary : fallback;
        EXPECT_EQ(unit.url(), server.url("/update/hash/a.zip"));
    }
}

TEST_F(DownloadUnitTest, RetryMovesToTheNextDomainAndWraps) {
    ApiConfig::Common::urlRetryCount.store(2);
    DownloadUnit unit("hash/a.zip", (temp / "a.zip").string(), stepKeepFreeBytes(temp.path().string()));
    const std::vector<std::pair<std::int64_t, std::string>> steps = {
        {1, fallback.url("/update/hash/a.zip")}, {0, primary.url("/update/hash/a.zip")},
        {1, fallback.url("/update/hash/a.zip")}};
    // With urlRetryCount 2 the unit starts with 3 retries. Each retry moves the index on and wraps
    // it (0→1→0→1), uses up one retry and puts the state back to None, so three retries end at 0.
    std::int64_t retries = unit.retryCount();
    for (const auto& [index, url] : steps) {
        ASSERT_TRUE(unit.retry());
        EXPECT_EQ(unit.currentIndex(), index);
        EXPECT_EQ(unit.url(), url);
        EXPECT_EQ(unit.retryCount(), --retries);
        EXPECT_EQ(unit.state(), State::None);
    }
}

TEST_F(DownloadUnitTest, WithoutFileDomainsTheAddressHasNoBase) {
    // With no domains the address is only the path. A retry still succeeds and stays on index 0,
    // and start fails at once with no retries left.
    ApiDomains::resetForTesting();
    DownloadUnit unit("hash/a.zip", (temp / "a.zip").string(), stepKeepFreeBytes(temp.path().string()));
    EXPECT_EQ(unit.currentIndex(), 0);
    EXPECT_EQ(unit.url(), "/update/hash/a.zip");
    ASSERT_TRUE(unit.retry());
    EXPECT_EQ(unit.currentIndex(), 0);
    EXPECT_EQ(unit.url(), "/update/hash/a.zip");
    unit.start();
    EXPECT_EQ(unit.state(), State::Failed);
    EXPECT_TRUE(unit.isFinal());
}

TEST_F(DownloadUnitTest, ACancelledUnitEndsFailedWithoutATransferAndIsNeverRetried) {
    test::LogCapture log;
    DownloadUnit unit("hash/a.zip", (temp / "a.zip").string(), stepKeepFreeBytes(temp.path().string()));
    // Cancelling before start gives Cancelling, which is not final. Start then fails without
    // sending a request, and retry refuses because the unit was cancelled.
    unit.cancel();
    EXPECT_EQ(unit.state(), State::Cancelling);
    EXPECT_FALSE(unit.isFinal());
    unit.start();
    EXPECT_EQ(unit.state(), State::Failed);
    EXPECT_TRUE(unit.isFinal());
    EXPECT_FALSE(unit.retry());
    EXPECT_EQ(unit.state(), State::Failed);
    EXPECT_TRUE(log.contains("DownloadUnit cancel : " + primary.url("/update/hash/a.zip")));
    EXPECT_TRUE(log.contains("DownloadUnit can't start (-1) : "));
    EXPECT_EQ(primary.requestCount(), 0u);
}

TEST_F(DownloadUnitTest, AFailedAttemptWithRetriesLeftIsNotFinalUntilItsLastAttempt) {
    // Both domains answer 500. After one retry the count is 0, so the second failure is final.
    primary.on("GET", "/update/hash/a.zip", ServerReply::text(500, "down"));
    fallback.on("GET", "/update/hash/a.zip", ServerReply::text(500, "down"));
    DownloadUnit unit("hash/a.zip", (temp / "a.zip").string(), stepKeepFreeBytes(temp.path().string()));
    unit.start();
    EXPECT_EQ(unit.state(), State::Failed);
    EXPECT_FALSE(unit.isFinal());  // a retry is still to come
    ASSERT_TRUE(unit.retry());
    unit.start();
    EXPECT_EQ(unit.state(), State::Failed);
    EXPECT_EQ(unit.retryCount(), 0);
    EXPECT_TRUE(unit.isFinal());
}

TEST_F(DownloadUnitTest, CancellingAFailedUnitThatWaitsForItsRetryMakesItFinal) {
    primary.on("GET", "/update/hash/a.zip", ServerReply::text(500, "down"));
    DownloadUnit unit("hash/a.zip", (temp / "a.zip").string(), stepKeepFreeBytes(temp.path().string()));
    unit.start();
    ASSERT_FALSE(unit.isFinal());
    // Cancelling a failed unit that still has a retry keeps it Failed but makes it final, so no
    // further retry happens.
    unit.cancel();
    EXPECT_EQ(unit.state(), State::Failed);
    EXPECT_TRUE(unit.isFinal());
    EXPECT_FALSE(unit.retry());
}

TEST_F(DownloadUnitTest, OnlyANoneUnitDownloads) {
    primary.on("GET", "/update/hash/a.zip", ServerReply::text(200, "content"));
    DownloadUnit unit("hash/a.zip", (temp / "a.zip").string(), stepKeepFreeBytes(temp.path().string()));
    unit.start();
    EXPECT_EQ(unit.state(), State::Success);
    EXPECT_EQ(unit.progress(), 1.0);
    // After Success, start and cancel change nothing: the server sees one request and the file
    // keeps the body.
    unit.start();  // a finished unit is not started again
    unit.cancel();
    EXPECT_EQ(unit.state(), State::Success);
    EXPECT_EQ(primary.requestCount(), 1u);
    EXPECT_EQ(test::readFile(temp / "a.zip"), "content");
}

}  // namespace
}  // namespace hexora::Worker::Common
