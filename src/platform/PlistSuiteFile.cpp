/*
 * Carries out the pieces of suite-file handling that PlistSuiteFile.hpp declares, each on what it
 * is given. inspectSuiteFile opens and sorts what stands at a path and hands over the open
 * descriptor only for a regular file within the bound, and readDictionary parses from such a
 * descriptor. formatToKeep picks the format by walking every nested value, and suiteBytes
 * serializes in that format. keepAside gives an unreadable file a second name before a new file
 * replaces it.
 */
#include "platform/PlistSuiteFile.hpp"

#include "platform/FileOps.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace hexora::platform {
namespace fs = std::filesystem;

namespace {
std::int64_t nanoseconds(const timespec& time) {
    // Seconds times 1e9 plus the nanosecond part: 2 s and 500 ns gives 2,000,000,500.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// True for a value an XML property list writes inexactly: XML dates hold
// whole seconds, and XML has no UID (it becomes a dictionary).
bool xmlChanges(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // A date of 10 s and 250000 µs would lose its fraction in XML and answers true; one of
        // exactly 10 s answers false.
        return microseconds != 0;
    }
    case PLIST_UID: return true;
    default: return false;
    }
}

// Whether any value in `root` (also in nested arrays and dictionaries) needs
// a binary property list. A loop, not a recursion: nesting has no bound.
bool needsBinary(plist_t root) {
    // A stack of nodes still to look at, taken from the back, so the walk goes depth first; it
    // stops at the first value XML cannot carry.
    std::vector<plist_t> pending{root};
    while (!pending.empty()) {
        plist_t node = pending.back();
        pending.pop_back();
        if (xmlChanges(node)) return true;
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(node);
            for (uint32_t i = 0; i < count; ++i) pending.push_back(plist_array_get_item(node, i));
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter iterator = nullptr;
            // The iterator comes from libplist and is released with free once every value of this
            // dictionary is pushed.
            plist_dict_new_iter(node, &iterator);
            for (;;) {
                plist_t value = nullptr;
                plist_dict_next_item(node, iterator, nullptr, &value);
                // A value left null means the dictionary has no more items.
                if (!value) break;
                pending.push_back(value);
            }
            std::free(iterator);
        }
    }
    return false;
}

bool notAFile(const std::error_code& error) {
    // These two codes count as NotAFile; any other failure except a missing file is Unreadable.
    return error == std::errc::is_a_directory || error == std::errc::invalid_argument;
}
}  // namespace

FileIdentity FileIdentity::of(const struct stat& info) {
    return {FileOps::FileVersion::of(info), nanoseconds(info.st_ctim)};
}

SuiteFileState inspectSuiteFile(const fs::path& file, std::uintmax_t maxBytes) {
    SuiteFileState state;
    std::error_code error;
    FileDescriptor fd = FileOps::openRegularFile(file, error);
    struct stat info {};
    // A failed fstat is sorted by its errno just like a failed open.
    if (fd && ::fstat(fd.get(), &info) != 0) error = std::error_code(errno, std::generic_category());
    if (error) {
        state.kind = error == std::errc::no_such_file_or_directory ? SuiteFileState::Kind::Missing
                     : notAFile(error)                             ? SuiteFileState::Kind::NotAFile
                                                                   : SuiteFileState::Kind::Unreadable;
        state.error = error;
        return state;
    }
    state.identity = FileIdentity::of(info);
    // An empty file reads as Missing, but its identity is still set, so a later write to it shows
    // as a change.
    if (info.st_size <= 0) {
        state.kind = SuiteFileState::Kind::Missing;
    } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        state.kind = SuiteFileState::Kind::TooLarge;
    } else {
        state.kind = SuiteFileState::Kind::File;
        // Only this kind hands the descriptor out; the others leave it in `fd`.
        state.descriptor = std::move(fd);
    }
    return state;
}

PlistNode readDictionary(int fd, std::uintmax_t maxBytes, std::error_code& error) {
    // Cleared first, so a success never carries an earlier caller's error.
    error.clear();
    const auto bytes = FileOps::readToEnd(fd, maxBytes, error);
    if (!bytes) return nullptr;
    plist_t root = nullptr;
    // Empty bytes leave `root` null and so end as illegal_byte_sequence.
    if (!bytes->empty()) plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    PlistNode dictionary(root);
    // A valid property list that is not a dictionary, such as an array, is refused in the same
    // way.
    if (!dictionary || plist_get_node_type(dictionary.get()) != PLIST_DICT) {
        error = std::make_error_code(std::errc::illegal_byte_sequence);
        return nullptr;
    }
    return dictionary;
}

SuiteFormat formatToKeep(plist_t dictionary) { return needsBinary(dictionary) ? SuiteFormat::Binary : SuiteFormat::Xml; }

SuiteBytes suiteBytes(plist_t dictionary, SuiteFormat format) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == SuiteFormat::Binary) {
        plist_to_bin(dictionary, &bytes, &length);
        // Each buffer is paired with the libplist function that frees it; if serializing fails,
        // the pointer stays null and SuiteBytes reads as empty.
        return {bytes, length, plist_to_bin_free};
    }
    plist_to_xml(dictionary, &bytes, &length);
    return {bytes, length, plist_to_xml_free};
}

SuiteBytes suiteBytes(plist_t dictionary) { return suiteBytes(dictionary, formatToKeep(dictionary)); }

fs::path keepAside(const fs::path& file, std::error_code& error) {
    return FileOps::keepBeside(file, file, ".unreadable", error);
}

}  // namespace hexora::platform
