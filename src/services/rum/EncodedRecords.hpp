#pragma once
// Telemetry records in the order they were handed over, each held as the
// compact JSON text it is uploaded as. A record is never changed once handed
// over, so its text can be taken at once; the texts lie one after another in
// blocks of about BlockBytes, so a batch of hundreds of thousands of records
// (a validation whose every file is missing sends one record a file) costs
// about the size of its text, and never a second copy while it grows.
//
// A record that cannot be encoded (a Data written directly with a real that is
// not finite) is kept whole beside the texts; the batch as a whole then cannot
// be encoded, and its upload fails.
//
// Thread: a plain value; the pending batch guards it with its own lock.
// Nothing here throws except std::bad_alloc.
#include "services/rum/LogData.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hexora::Rum {

class EncodedRecords {
public:
    static constexpr std::size_t BlockBytes = 64 * 1024;

    /// `record`'s JSON form as compact text (bytes that are not UTF-8 written
    /// as U+FFFD); nullopt when it cannot be encoded.
    static std::optional<std::string> encode(const LogData& record);

    /// Adds `record`: its text, or the record itself when it cannot be encoded.
    void add(const LogData& record);
    /// Adds a record by its text, as encode() gave it.
    void addText(std::string_view text);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    /// {"Data":[record, ...]}, the records' texts joined in order; nullopt
    /// when a record cannot be encoded.
    std::optional<std::string> body() const;
    /// body(), giving up the blocks as they are copied: the batch is empty
    /// afterwards, and the texts never lie in memory twice over.
    std::optional<std::string> takeBody();

    /// The records read back from their texts, in order (for tests: nothing
    /// in the launcher reads a record back). A text gives back what it
    /// holds: bytes that were not UTF-8 come back as U+FFFD.
    std::vector<LogData> records() const;

private:
    /// The texts, separated by ",".
    std::deque<std::string> blocks_;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    /// The records that cannot be encoded, with their place in the order.
    std::vector<std::pair<std::size_t, LogData>> unencodable_;
};

}  // namespace hexora::Rum
