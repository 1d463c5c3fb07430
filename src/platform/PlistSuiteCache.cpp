/*
 * Keeps, for each suite file path, the parsed dictionary together with the file identity it was
 * read under and the texts already looked up, all behind one mutex. textUnder parses again only
 * when that identity changed, take hands a matching dictionary to a write and drops the entry
 * either way, and keep stores what the write produced.
 */
#include "platform/PlistSuiteCache.hpp"

#include <cstdlib>

namespace hexora::platform {
namespace fs = std::filesystem;

namespace {
// Gives nullopt for a missing key, a non-text value or no returned text; the libplist copy is
// freed after copying.
std::optional<std::string> textIn(plist_t dictionary, const std::string& key) {
    plist_t item = plist_dict_get_item(dictionary, key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(item, &text);
    if (!text) return std::nullopt;
    std::string value(text);
    std::free(text);
    return value;
}
}  // namespace

std::optional<std::string> PlistSuiteCache::textUnder(const fs::path& file, const FileIdentity& identity,
                                                      const std::string& key, const std::function<PlistNode()>& read) {
    std::lock_guard lock(mutex_);
    auto held = entries_.find(file);
    if (held == entries_.end() || held->second.identity != identity || !held->second.suite.dictionary) {
        PlistNode dictionary = read();
        if (!dictionary) {
            // A file that no longer parses drops its old entry, so later reads never serve its
            // stale texts.
            if (held != entries_.end()) entries_.erase(held);
            return std::nullopt;
        }
        held = entries_.insert_or_assign(file, Entry{identity, {std::move(dictionary), std::nullopt}, {}}).first;
    }
    auto& texts = held->second.texts;
    auto text = texts.find(key);
    // Misses are remembered too, so repeated lookups skip the dictionary until the identity
    // changes.
    if (text == texts.end()) text = texts.emplace(key, textIn(held->second.suite.dictionary.get(), key)).first;
    return text->second;
}

HeldSuite PlistSuiteCache::take(const fs::path& file, const FileIdentity& identity) {
    std::lock_guard lock(mutex_);
    const auto held = entries_.find(file);
    if (held == entries_.end()) return {};
    // Taken or stale, the entry goes: the write keeps what it stores.
    HeldSuite suite;
    // A stale identity yields an empty HeldSuite, so the write parses the file itself.
    if (held->second.identity == identity) suite = std::move(held->second.suite);
    entries_.erase(held);
    return suite;
}

void PlistSuiteCache::keep(const fs::path& file, const FileIdentity& identity, HeldSuite suite) {
    std::lock_guard lock(mutex_);
    // Remembered texts start empty because the written values may differ.
    entries_.insert_or_assign(file, Entry{identity, std::move(suite), {}});
}

}  // namespace hexora::platform
