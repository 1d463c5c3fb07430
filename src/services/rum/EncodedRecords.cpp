/*
 * Holds a telemetry batch as compact JSON texts, joined by commas, across a deque of string
 * blocks, and turns them into one upload body or back into records. add() encodes a record and
 * passes the text to addText(); a record that fails to encode is set aside with its position.
 * takeBody() wraps the blocks in BodyHead and BodyTail, frees each block once it is copied, then
 * resets the object. records() parses each block as an array and slots the set-aside records back
 * in.
 */
#include "services/rum/EncodedRecords.hpp"

#include <nlohmann/json.hpp>

namespace hexora::Rum {
namespace {
constexpr std::string_view BodyHead = R"({"Data":[)";
constexpr std::string_view BodyTail = "]}";

std::string text(const nlohmann::ordered_json& json, const char* key) {
    const auto found = json.find(key);
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::optional<std::string> optionalText(const nlohmann::ordered_json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A record from its JSON form (the members LogData::encode writes).
LogData decoded(const nlohmann::ordered_json& json) {
    LogData record(text(json, "MinorType"), text(json, "Event"), text(json, "EventState"), text(json, "LogLevel"));
    record.Sender = text(json, "Sender");
    record.LogVer = text(json, "LogVer");
    record.Platform = text(json, "Platform");
    record.MajorType = text(json, "MajorType");
    record.TimeStamp = text(json, "TimeStamp");
    record.DeviceId = text(json, "DeviceId");
    record.Guid = optionalText(json, "Guid");
    record.aType = text(json, "Type");
    if (const auto data = json.find("Data"); data != json.end()) record.Data = *data;
    record.RawData = optionalText(json, "RawData");
    return record;
}
}  // namespace

std::optional<std::string> EncodedRecords::encode(const LogData& record) {
    try {
        // There is no indent and non-ASCII stays as UTF-8. Invalid UTF-8 is replaced instead of
        // throwing, and any std::exception from encode() or dump() gives nullopt.
        return record.encode().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void EncodedRecords::add(const LogData& record) {
    if (const auto encoded = encode(record)) {
        addText(*encoded);
        return;
    }
    // Its place is count_ before the increment, which is the number of records added before it;
    // records() puts it back there.
    unencodable_.emplace_back(count_, record);
    ++count_;
}

void EncodedRecords::addText(std::string_view text) {
    const std::size_t needed = text.size() + 1;
    // needed allows for a separating comma. Example: a block holding 65530 bytes with capacity
    // 65536 and a 10-byte text gives 65541, so a new block opens. A text longer than BlockBytes
    // gets a block of its own size plus one.
    if (blocks_.empty() || blocks_.back().size() + needed > blocks_.back().capacity()) {
        blocks_.emplace_back().reserve(std::max(BlockBytes, needed));
    }
    std::string& block = blocks_.back();
    // bytes_ is zero only before the first text, so every later text gets a comma, even at the
    // start of a new block.
    if (bytes_ > 0) {
        block += ',';
        ++bytes_;
    }
    block += text;
    bytes_ += text.size();
    ++count_;
}

std::optional<std::string> EncodedRecords::body() const {
    EncodedRecords copy = *this;
    return copy.takeBody();
}

std::optional<std::string> EncodedRecords::takeBody() {
    std::optional<std::string> result;
    if (unencodable_.empty()) {
        std::string& body = result.emplace();
        body.reserve(BodyHead.size() + bytes_ + BodyTail.size());
        body += BodyHead;
        while (!blocks_.empty()) {
            body += blocks_.front();
            blocks_.pop_front();
        }
        body += BodyTail;
    }
    *this = EncodedRecords();
    return result;
}

std::vector<LogData> EncodedRecords::records() const {
    std::vector<LogData> records;
    records.reserve(count_);
    auto aside = unencodable_.begin();
    const auto takeAside = [&] {
        while (aside != unencodable_.end() && aside->first == records.size()) records.push_back((aside++)->second);
    };
    takeAside();
    for (const std::string& block : blocks_) {
        // Each block after the first begins with the comma that joins it to the one before;
        // dropping it lets the block parse as an array on its own.
        const std::string_view texts = !block.empty() && block.front() == ',' ? std::string_view(block).substr(1) : block;
        std::string array;
        array.reserve(texts.size() + 2);
        array.append(1, '[').append(texts).append(1, ']');
        const auto parsed = nlohmann::ordered_json::parse(array);
        for (const auto& json : parsed) {
            records.push_back(decoded(json));
            takeAside();
        }
    }
    return records;
}

}  // namespace hexora::Rum
