#pragma once
// One preference suite's property-list file, piece by piece: what stands at
// its path, its dictionary read whole, the bytes of a dictionary to store,
// and a further name for a file that cannot be read, so that its bytes are
// kept when a new file takes its place. PlistPreferenceStore puts these
// together under the suite's lock.
//
// Thread: any; each call works on what it is given. Nothing here throws.
#include "platform/FileDescriptor.hpp"
#include "platform/FileOps.hpp"

#include <plist/plist.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace hexora::platform {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
/// A property-list node and everything below it, with its one owner.
using PlistNode = std::unique_ptr<void, PlistFree>;

/// Tells one content of a file from another without reading it: a file put
/// in place by a rename is another inode, one rewritten in place has another
/// size or change time. `version` is what a rename keeps; the change time
/// also moves when the file is renamed or linked.
struct FileIdentity {
    FileOps::FileVersion version;
    std::int64_t changedNanoseconds = 0;

    static FileIdentity of(const struct stat& info);
    bool operator==(const FileIdentity&) const = default;
};

/// What stands at a suite's path.
struct SuiteFileState {
    enum class Kind {
        Missing,     ///< nothing, or an empty file: no entries to keep
        File,        ///< a regular file within the size bound, open in `descriptor`
        TooLarge,    ///< a regular file larger than the bound; not opened
        NotAFile,    ///< a folder, pipe, device or socket
        Unreadable,  ///< something that cannot be opened or examined (`error` says why)
    };
    Kind kind = Kind::Missing;
    FileDescriptor descriptor;
    FileIdentity identity;
    std::error_code error;
};

/// Looks at `file` (links followed) and opens it for reading when it is a
/// regular file of 1 to `maxBytes` bytes.
SuiteFileState inspectSuiteFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

/// The property-list dictionary read from `fd` to its end. nullptr with
/// `error` set when the read fails, when more than `maxBytes` came
/// (file_too_large) or when the bytes are no property-list dictionary
/// (illegal_byte_sequence).
PlistNode readDictionary(int fd, std::uintmax_t maxBytes, std::error_code& error);

/// How a suite file is written.
enum class SuiteFormat { Xml, Binary };

/// XML, unless `dictionary` holds a value that XML text does not carry
/// exactly (a date with a fraction of a second, a UID; nested values too),
/// which only a binary property list keeps. Looks at every value: setting a
/// text entry never changes the answer, so a writer may keep it.
SuiteFormat formatToKeep(plist_t dictionary);

/// The bytes of a property list as libplist made them, with their one owner
/// (no copy of a suite's megabytes is made to write them).
class SuiteBytes {
public:
    SuiteBytes() = default;
    SuiteBytes(char* bytes, std::size_t length, void (*release)(char*)) noexcept
        : bytes_(bytes, release), length_(bytes ? length : 0) {}

    std::string_view view() const { return {bytes_.get(), length_}; }
    bool empty() const { return length_ == 0; }

private:
    std::unique_ptr<char, void (*)(char*)> bytes_{nullptr, nullptr};
    std::size_t length_ = 0;
};

/// The file bytes of `dictionary` in `format`; empty when it cannot be
/// serialized.
SuiteBytes suiteBytes(plist_t dictionary, SuiteFormat format);
/// The same in the format formatToKeep() gives.
SuiteBytes suiteBytes(plist_t dictionary);

/// Gives the file at `file` a further name of its own beside it, so that its
/// bytes stay when another file is renamed over `file`: "<name>.unreadable",
/// or "<name>.unreadable-2", "-3" ... when that is taken (nothing is ever
/// replaced). The new name; empty with `error` set when none could be made.
std::filesystem::path keepAside(const std::filesystem::path& file, std::error_code& error);

}  // namespace hexora::platform
