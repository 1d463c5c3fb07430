/*
 * Reads the telemetry records that the collector wrote into batch files, through CollectorFolder,
 * and offers lookups over them. The lookups cover matching on MinorType, Event and EventState,
 * listing error descriptions, finding Uris outside the local test server, and a readable dump of
 * the sequence of records. Every field is read through text(), which yields an empty string for a
 * missing or non-string field, so an absent field compares equal to an empty expected value.
 */
#include "e2e/Collector.hpp"

#include "CollectorFolder.hpp"

#include <algorithm>

namespace hexora::e2e {
namespace {

// A field that exists but is not a string, such as a number, reads as "" and so never equals a
// non-empty expected value.
std::string text(const Record& record, const char* key) {
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : "";
}

}  // namespace

// A new CollectorFolder is built on each call, so every call reads the folder again and sees
// batches that arrived since the last call.
std::vector<Record> collectedRecords(const std::filesystem::path& folder, std::size_t skipBatches) {
    return tools::CollectorFolder(folder).records(skipBatches);
}

std::size_t collectedBatches(const std::filesystem::path& folder) {
    return tools::CollectorFolder(folder).batchFiles().size();
}

bool matches(const Record& record, const std::string& minorType, const std::string& event,
             const std::string& eventState) {
    // Only eventState is optional: an empty minorType or event is still compared, so passing ""
    // matches records that lack that field.
    return text(record, "MinorType") == minorType && text(record, "Event") == event &&
           (eventState.empty() || text(record, "EventState") == eventState);
}

bool hasRecord(const std::vector<Record>& records, const std::string& minorType, const std::string& event,
               const std::string& eventState) {
    return std::any_of(records.begin(), records.end(),
                       [&](const Record& record) { return matches(record, minorType, event, eventState); });
}

std::vector<std::string> errorDescriptions(const std::vector<Record>& records, const std::string& minorType,
                                           const std::string& event, const std::string& eventState) {
    std::vector<std::string> found;
    for (const auto& record : records) {
        if (!matches(record, minorType, event, eventState)) continue;
        const bool hasData = record.contains("Data") && record["Data"].is_object();
        // A matching record whose Data is missing or not an object still adds an empty string, so
        // the result keeps one entry per match in record order.
        found.push_back(hasData ? text(record["Data"], "ErrorDescription") : "");
    }
    return found;
}

bool hasMinorType(const std::vector<Record>& records, const std::string& minorType) {
    return std::any_of(records.begin(), records.end(),
                       [&](const Record& record) { return text(record, "MinorType") == minorType; });
}

std::vector<std::string> foreignUris(const std::vector<Record>& records) {
    std::vector<std::string> foreign;
    for (const auto& record : records) {
        if (!record.contains("Data") || !record["Data"].is_object()) continue;
        const auto uri = text(record["Data"], "Uri");
        if (!uri.empty() && !uri.starts_with("https://127.0.0.1:")) foreign.push_back(uri);
    }
    return foreign;
}

std::string describeRoad(const std::vector<Record>& records) {
    std::string road;
    for (const auto& record : records) {
        // Missing fields appear as empty columns between the two-space separators, so each record
        // still gives exactly one line.
        road += text(record, "TimeStamp") + "  " + text(record, "MinorType") + "  " + text(record, "Event") + "  " +
                text(record, "EventState") + "\n";
    }
    return road;
}

}  // namespace hexora::e2e
