#include "services/rum/EncodedRecords.hpp"

#include "support/RunState.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace hexora {
namespace {
using Rum::EncodedRecords;
using Rum::LogData;
using Json = nlohmann::ordered_json;

class EncodedRecordsTest : public test::RunStateFixture {};

// A record of each shape the encoding writes: pairs in Data, a Type, a Guid,
// RawData, and text that needs escaping.
std::vector<LogData> sampleRecords(int count) {
    std::vector<LogData> records;
    for (int i = 0; i < count; ++i) {
        LogData record("CValidation", "target not found", "Failed", "ERROR");
        record.addData("path", "/Games/Hexora.app/Contents/Resources/p" + std::to_string(i) + "/a \"quoted\"\\.dat");
        if (i % 3 == 0) record.addData("Type", "kind" + std::to_string(i));
        if (i % 4 == 0) record.Guid = "guid-" + std::to_string(i);
        if (i % 5 == 0) record.RawData = R"({"reply":"ü/é"})";
        records.push_back(record);
    }
    return records;
}

// The body as the batch was written before its records were kept as text:
// one JSON document of every record.
std::string documentBody(const std::vector<LogData>& records) {
    Json list = Json::array();
    for (const auto& record : records) list.push_back(record.encode());
    return Json::object({{"Data", list}}).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Enough records to fill several blocks, and a single one: the body is the
// document of the records in order, and they read back as they were added.
TEST_F(EncodedRecordsTest, BodyIsTheBatchDocumentAndRecordsReadBackInOrder) {
    for (const int count : {1, 3000}) {
        SCOPED_TRACE(count);
        const std::vector<LogData> records = sampleRecords(count);
        EncodedRecords batch;
        for (const auto& record : records) batch.add(record);
        ASSERT_EQ(batch.size(), records.size());

        EXPECT_EQ(batch.body(), documentBody(records));
        const std::vector<LogData> back = batch.records();
        ASSERT_EQ(back.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(back[i].encode(), records[i].encode()) << i;

        EXPECT_EQ(batch.takeBody(), documentBody(records));
        EXPECT_TRUE(batch.empty());
        EXPECT_TRUE(batch.records().empty());
    }
}

// A record that cannot be encoded keeps its place among the others, and the
// batch as a whole then has no body.
TEST_F(EncodedRecordsTest, UnencodableRecordKeepsItsPlaceAndTheBatchHasNoBody) {
    const std::vector<LogData> records = sampleRecords(3);
    LogData bad("RumApiTest", "bad", "Failed", "ERROR");
    bad.Data = Json::object({{"value", std::nan("")}});
    EncodedRecords batch;
    batch.add(records[0]);
    batch.add(bad);
    batch.add(records[1]);
    batch.addText(*EncodedRecords::encode(records[2]));

    EXPECT_EQ(batch.body(), std::nullopt);
    const auto back = batch.records();
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].encode(), records[0].encode());
    EXPECT_EQ(back[1].Event, "bad");
    EXPECT_EQ(back[2].encode(), records[1].encode());
    EXPECT_EQ(back[3].encode(), records[2].encode());
    EXPECT_EQ(batch.takeBody(), std::nullopt);
    EXPECT_TRUE(batch.empty());
}

}  // namespace
}  // namespace hexora
