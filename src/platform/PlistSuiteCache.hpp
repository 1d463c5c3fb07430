#pragma once
// The dictionaries of suite files as last read or written, each with the
// identity of the file it stands for, so that a suite is parsed again only
// when its file changed: a game keeps megabytes in its suite, and the
// launcher reads one entry of it at every telemetry record and writes four
// entries in a row at each start. The texts read from a held dictionary are
// remembered with it (libplist looks a key up in a parsed binary dictionary
// by going through all of its keys).
//
// Thread: any. One mutex guards the entries; a lookup, and the read of a
// file that is not held yet, run under it (readers of one suite wait for one
// parse instead of each parsing it).
#include "platform/PlistSuiteFile.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace hexora::platform {

/// A suite's dictionary and, once a write worked it out, the format its file
/// is written in (setting a text entry does not change it).
struct HeldSuite {
    PlistNode dictionary;
    std::optional<SuiteFormat> format;
};

class PlistSuiteCache {
public:
    /// The text stored under `key` in `file`, whose content is `identity`:
    /// looked up in the dictionary held for it, or in the one `read` gives
    /// (then held in its place). nullopt when there is no such entry, the
    /// entry is not text, or `read` gave nullptr.
    std::optional<std::string> textUnder(const std::filesystem::path& file, const FileIdentity& identity,
                                         const std::string& key, const std::function<PlistNode()>& read);

    /// The suite held for `file` when it stands for `identity`, taken out of
    /// the cache (a write changes it); a null dictionary otherwise.
    HeldSuite take(const std::filesystem::path& file, const FileIdentity& identity);

    /// Holds `suite` as the content of `file` at `identity`, in place of what
    /// was held for it.
    void keep(const std::filesystem::path& file, const FileIdentity& identity, HeldSuite suite);

private:
    struct Entry {
        FileIdentity identity;
        HeldSuite suite;
        std::map<std::string, std::optional<std::string>> texts;
    };
    std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
};

}  // namespace hexora::platform
