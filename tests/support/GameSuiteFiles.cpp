/*
 * Builds property-list dictionaries with libplist and turns them into XML or binary bytes. Reads
 * suite files back into a map from each key to a typed text, described recursively, so two suites
 * can be compared by value. writeAsGameWithoutLock rewrites a suite through raw POSIX calls, as an
 * outside program would, bypassing the file-system layer.
 */
#include "support/GameSuiteFiles.hpp"

#include "services/file/PlayerPrefsHelper.hpp"
#include "support/TempDir.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace hexora::test {
namespace {
// Declared ahead because described and describedChildren call each other for nested values.
std::string described(plist_t node);

std::string describedChildren(plist_t node) {
    std::string text;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        // Items keep their order; dictionary entries come sorted by key through the map.
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) text += described(plist_array_get_item(node, i)) + ",";
        return "array[" + text + "]";
    }
    for (const auto& [key, value] : describedEntries(node)) text += key + "=" + value + ",";
    return "dict{" + text + "}";
}

std::string described(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        std::string text = "string:" + std::string(value ? value : "");
        std::free(value);
        return text;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return "integer:" + std::to_string(static_cast<int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        char text[64];
        // %a prints the exact binary value, so a real that changed in its last bit no longer
        // compares equal.
        std::snprintf(text, sizeof text, "real:%a", value);
        return text;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? "true" : "false";
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        // The length is passed so embedded zero bytes are kept, and Base64 keeps the text
        // printable.
        std::string text = "data:" + PlayerPrefsHelper::base64Encode(std::string(value ? value : "", length));
        std::free(value);
        return text;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return "date:" + std::to_string(seconds) + "." + std::to_string(microseconds);
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return "uid:" + std::to_string(value);
    }
    case PLIST_ARRAY:
    case PLIST_DICT: return describedChildren(node);
    default: return "other";
    }
}
}  // namespace

platform::PlistNode gameDictionary(std::size_t count, std::size_t valueBytes) {
    platform::PlistNode dictionary(plist_new_dict());
    // With a fixed seed, every run builds the same values.
    std::mt19937 random(7);
    // Three quarters of the target size, since Base64 gives 4 characters per 3 bytes: valueBytes
    // 1000 gives 750 letters, encoded to 1000.
    std::string value(valueBytes * 3 / 4, ' ');
    for (std::size_t i = 0; i < count; ++i) {
        // The one buffer is refilled with fresh letters for each entry.
        for (char& c : value) c = static_cast<char>('a' + random() % 26);
        const std::string key = PlayerPrefsHelper::base64Encode("game.slot." + std::to_string(i));
        plist_dict_set_item(dictionary.get(), key.c_str(), plist_new_string(PlayerPrefsHelper::base64Encode(value).c_str()));
    }
    plist_t d = dictionary.get();
    plist_dict_set_item(d, "graphics.quality", plist_new_uint(3));
    plist_dict_set_item(d, "audio.volume", plist_new_real(0.1));
    plist_dict_set_item(d, "tutorial.done", plist_new_bool(1));
    plist_dict_set_item(d, "save.blob", plist_new_data("\x00\x01\xfe\xff", 4));
    plist_dict_set_item(d, "last.played", plist_new_date(700000000, 0));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("first"));
    plist_array_append_item(list, plist_new_uint(2));
    // The dictionary takes ownership of each node set into it, so list and nested need no freeing
    // here.
    plist_dict_set_item(d, "recent.servers", list);
    plist_t nested = plist_new_dict();
    plist_dict_set_item(nested, "width", plist_new_uint(1920));
    plist_dict_set_item(nested, "name", plist_new_string("  spaced <&> text  "));
    plist_dict_set_item(d, "window", nested);
    return dictionary;
}

std::string plistBytes(plist_t dictionary, PlistFormat format) {
    char* bytes = nullptr;
    uint32_t length = 0;
    std::string result;
    if (format == PlistFormat::Binary) {
        plist_to_bin(dictionary, &bytes, &length);
        // A failed conversion leaves bytes null and gives an empty string.
        if (bytes) result.assign(bytes, length);
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml(dictionary, &bytes, &length);
        if (bytes) result.assign(bytes, length);
        plist_to_xml_free(bytes);
    }
    return result;
}

std::map<std::string, std::string> describedEntries(plist_t dictionary) {
    std::map<std::string, std::string> entries;
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return entries;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, iterator, &key, &value);
        // A null key marks the end of the dictionary.
        if (!key) break;
        entries.emplace(key, described(value));
        std::free(key);
    }
    std::free(iterator);
    return entries;
}

std::map<std::string, std::string> describedEntries(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    plist_t root = nullptr;
    // An empty or unparsable file leaves root null, which yields an empty map.
    if (!bytes.empty()) plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    const platform::PlistNode owned(root);
    return describedEntries(owned.get());
}

bool writeAsGameWithoutLock(const std::filesystem::path& file, const std::string& key, const std::string& value,
                            GameWrite how, const std::function<void()>& beforeRename) {
    const std::string stored = readFile(file);
    plist_t root = nullptr;
    if (!stored.empty()) plist_from_memory(stored.data(), static_cast<uint32_t>(stored.size()), &root);
    // A missing, empty or unparsable file starts a new dictionary. A file whose root is not a
    // dictionary fails without anything being written.
    platform::PlistNode dictionary(root ? root : plist_new_dict());
    if (plist_get_node_type(dictionary.get()) != PLIST_DICT) return false;
    plist_dict_set_item(dictionary.get(), key.c_str(), plist_new_string(value.c_str()));
    const std::string bytes = plistBytes(dictionary.get(), PlistFormat::Xml);

    std::filesystem::path target = file;
    // The process id keeps the temporary names of games in different processes apart.
    if (how != GameWrite::InPlace) target += ".game-" + std::to_string(::getpid());
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure, and fsync runs only for FlushedRename.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         (how != GameWrite::FlushedRename || ::fsync(fd) == 0);
    // The descriptor is closed even when writing failed, since close is evaluated first.
    if (::close(fd) != 0 || !written) return false;
    // Runs for InPlace too, after the suite itself has been rewritten.
    if (beforeRename) beforeRename();
    return how == GameWrite::InPlace || ::rename(target.c_str(), file.c_str()) == 0;
}

// A prefix test: rfind from position 0 matches only at the start.
bool isBinaryPlist(const std::filesystem::path& file) { return readFile(file).rfind("bplist00", 0) == 0; }

}  // namespace hexora::test
