#pragma once
// Suite files as a game leaves them, for tests and benchmarks: a dictionary
// of many entries (Base64 keys and values, as the game's own store holds
// them), written as an XML or binary property list; and the entries of a
// suite file, read back for comparison.
//
// Thread: any; nothing is shared.
#include "platform/PlistSuiteFile.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace hexora::test {

enum class PlistFormat { Xml, Binary };

/// A dictionary of `count` game entries, Base64 key "game.slot.<n>" and a
/// Base64 text value of about `valueBytes` bytes, plus a few entries of
/// every other property-list type (number, real, boolean, data, date,
/// array, nested dictionary).
platform::PlistNode gameDictionary(std::size_t count, std::size_t valueBytes);

/// `dictionary` written as an XML or binary property list.
std::string plistBytes(plist_t dictionary, PlistFormat format);

/// Every entry of the dictionary in `file` as a text that names the value's
/// type and exact value (nested values included), by key; empty when the
/// file holds no dictionary.
std::map<std::string, std::string> describedEntries(const std::filesystem::path& file);
/// The same for a dictionary at hand.
std::map<std::string, std::string> describedEntries(plist_t dictionary);

/// How a game that knows nothing of the launcher's lock puts its suite on disk.
enum class GameWrite {
    Rename,         ///< a temporary file beside the suite, renamed over it
    FlushedRename,  ///< the same, the temporary file flushed to disk before the rename
    InPlace,        ///< the suite file itself truncated and written again
};

/// Sets the text `value` under `key` in the suite at `file` as such a game
/// does: reads the file (a missing one is an empty suite), sets the entry and
/// writes the whole suite back as XML, taking no lock and calling the system
/// directly (not the file-system layer). `beforeRename`, when given, runs
/// once the temporary file is written (a slow disk, a benchmark's pause).
/// False when a step failed.
bool writeAsGameWithoutLock(const std::filesystem::path& file, const std::string& key, const std::string& value,
                            GameWrite how = GameWrite::Rename, const std::function<void()>& beforeRename = {});

/// True when the file's bytes are a binary property list.
bool isBinaryPlist(const std::filesystem::path& file);

}  // namespace hexora::test
