/*
 * Builds one telemetry record, normalises the values added to its Data, encodes it in a fixed
 * member order and hands it to the pending batch. The constructor stamps the UTC time, and
 * addData() trims, filters and shortens each value before storing it. append() fills in the device
 * identity on a copy, encodes that copy once, logs it and queues the same text. When the copy
 * cannot be encoded, append() queues the record itself.
 */
#include "services/rum/LogData.hpp"

#include "platform/Clock.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "services/internal/Dates.hpp"
#include "services/internal/DeviceInfo.hpp"
#include "services/internal/JSON.hpp"
#include "services/internal/Log.hpp"
#include "services/rum/EncodedRecords.hpp"
#include "services/rum/RumApi.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace hexora::Rum {
namespace {
// `text` without the leading and trailing code points that `strip` accepts.
// A byte that is not UTF-8 is never stripped.
template <typename Strip>
std::string trimmed(const std::string& text, Strip strip) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // U8_NEXT gives a negative c for an ill-formed sequence, so trimming stops at the first
        // byte that is not UTF-8.
        if (c < 0 || !strip(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        // The backward scan is bounded by begin, so a text that is blank throughout gives an empty
        // string.
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !strip(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// u_isblank accepts horizontal spaces such as space and tab, but not line breaks; u_isUWhiteSpace
// accepts line breaks too.
bool isBlank(UChar32 c) { return u_isblank(c); }
bool isWhiteSpaceOrLineBreak(UChar32 c) { return u_isUWhiteSpace(c); }

// "\r\n" becomes "\n", then every "\n" goes: a lone "\r" stays.
std::string withoutLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The "\r\n" pair is dropped whole by stepping over its '\n' here. Example: "a\r\nb\rc\n"
        // becomes "ab\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (text[i] != '\n') out += text[i];
    }
    return out;
}

// The first `limit` grapheme clusters of `text`. Every cluster takes at least
// one byte, so a text of at most `limit` bytes is never cut.
std::string firstCharacters(const std::string& text, int limit) {
    if (text.size() <= static_cast<std::size_t>(limit)) return text;
    UErrorCode status = U_ZERO_ERROR;
    // Clusters follow the root locale's character break rules; if ICU cannot be set up, the text
    // is returned uncut.
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !characters) {
        utext_close(utext);
        return text;
    }
    characters->setText(utext, status);
    int32_t boundary = 0;
    // Each next() advances one cluster. Example: "héllo" (é as one 2-byte code point, 6 bytes)
    // with limit 3 stops at byte 4, giving "hél". If the text runs out first, next() returns DONE
    // and the whole text is kept.
    for (int counted = 0; counted < limit && boundary != icu::BreakIterator::DONE; ++counted) {
        boundary = characters->next();
    }
    characters.reset();
    utext_close(utext);
    if (U_FAILURE(status) || boundary == icu::BreakIterator::DONE) return text;
    return text.substr(0, static_cast<std::size_t>(boundary));
}
}  // namespace

LogData::LogData(std::string minorType, std::string event, std::string eventState, std::string logLevel)
    : MinorType(std::move(minorType)),
      Event(std::move(event)),
      EventState(std::move(eventState)),
      TimeStamp(formatDate(platform::Clock::current()->now(), "UTC", "yyyy-MM-dd'T'HH:mm:ss.SSS")),
      LogLevel(std::move(logLevel)) {}

LogData& LogData::addData(const std::string& key, const std::string& value) {
    // A key already in Data keeps its first value, and a value that is blank after trimming is
    // dropped. "Type" goes to aType, not to Data. Data that is not an object is replaced by an
    // empty object, and the stored value loses its line feeds and is cut to MaxMessageSize
    // clusters.
    const std::string trimmedValue = trimmed(value, isBlank);
    if (Data && Data->is_object() && Data->contains(key)) return *this;
    if (trimmedValue.empty()) return *this;
    if (key == "Type") {
        aType = trimmedValue;
        return *this;
    }
    if (!Data || !Data->is_object()) Data = nlohmann::ordered_json::object();
    (*Data)[key] = firstCharacters(withoutLineFeeds(trimmedValue), MaxMessageSize);
    return *this;
}

std::optional<std::string> LogData::dataValue(const std::string& key) const {
    if (!Data || !Data->is_object()) return std::nullopt;
    const auto found = Data->find(key);
    if (found == Data->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

nlohmann::ordered_json LogData::encode() const {
    // ordered_json keeps insertion order, so the members always come out in this order; Guid,
    // Type, Data and RawData appear only when set.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["Sender"] = Sender;
    json["LogVer"] = LogVer;
    json["Platform"] = Platform;
    json["MajorType"] = MajorType;
    json["MinorType"] = MinorType;
    json["Event"] = Event;
    json["EventState"] = EventState;
    json["TimeStamp"] = TimeStamp;
    json["DeviceId"] = DeviceId;
    if (Guid) json["Guid"] = *Guid;
    if (!aType.empty()) json["Type"] = aType;
    json["LogLevel"] = LogLevel;
    if (Data) json["Data"] = JSON(*Data).encode();
    if (RawData) json["RawData"] = *RawData;
    return json;
}

LogData LogData::withIdentity() const {
    LogData record = *this;
    const std::string deviceId = DeviceInfo::currentDeviceId();
    // A device id that is blank after trimming whitespace and line breaks counts as absent. In
    // that case DeviceId is cleared and the stored "GUID" preference identifies the record
    // instead.
    if (!trimmed(deviceId, isWhiteSpaceOrLineBreak).empty()) {
        record.DeviceId = deviceId;
        record.Guid.reset();
    } else {
        record.DeviceId.clear();
        record.Guid = PlayerPrefsHelper::agent().getString("GUID");
    }
    return record;
}

void LogData::append() const {
    const LogData record = withIdentity();
    // Encoded once: the log line shows it as a one-record batch, and the
    // pending batch keeps the same text.
    const std::optional<std::string> text = EncodedRecords::encode(record);
    Log::info("Rum.LogData.append: " + (text ? R"({"Data":[)" + *text + "]}" : "failed to encode log data"));
    if (text) {
        Api::enqueueText(*text);
    } else {
        // enqueue() tries encoding again and, if that fails, keeps the record whole in the batch.
        Api::enqueue(record);
    }
}

}  // namespace hexora::Rum
