#include "platform/PlistPreferenceStore.hpp"

#include "platform/FileDescriptor.hpp"
#include "platform/FileOps.hpp"
#include "platform/PlistSuiteCache.hpp"
#include "platform/PlistSuiteFile.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace hexora::platform {
namespace {
namespace fs = std::filesystem;

// Preferences are the user's own: the suite file is readable by its owner only.
constexpr mode_t SuiteFileMode = 0600;

// True when `file` is a regular file holding a property-list dictionary.
bool holdsWholeSuite(const fs::path& file) {
    std::error_code error;
    const FileDescriptor fd = FileOps::openRegularFile(file, error);
    return fd && readDictionary(fd.get(), PlistPreferenceStore::MaxSuiteBytes, error) != nullptr;
}

// Under the suite's lock no writer is between its temporary file and the
// rename, so a temporary file of the suite still there is one a writer left
// that was killed, or one that holds a game's file a write could neither put
// back nor keep beside the suite. A writer killed right after its swap
// leaves the suite file it replaced there, which may be a game's write. So
// one that holds a whole suite is kept beside the suite (as replaceUnlessChanged
// keeps a game's file); only a cut or empty one is removed.
void settleStaleTemporaryFiles(const fs::path& file) {
    for (const fs::path& stale : FileOps::temporarySiblingsOf(file)) {
        if (holdsWholeSuite(stale)) {
            std::error_code error;
            if (FileOps::keepBeside(stale, file, FileOps::KeptSuffix, error).empty()) continue;
        }
        ::unlink(stale.c_str());
    }
}

// The file a write read, for the comparison before its new file goes in:
// none when nothing stood at the suite's path.
std::optional<FileOps::FileVersion> versionRead(const SuiteFileState& state) {
    if (state.identity.version == FileOps::FileVersion{}) return std::nullopt;
    return state.identity.version;
}

SuiteWrite refused(std::string reason) {
    return {SuiteWrite::Outcome::Refused, {}, std::move(reason)};
}

// Where a write of the suite at `file` goes: `file` itself, or, when it is a
// symbolic link (a user's dotfile manager or sync folder keeps the real file
// elsewhere), the regular file the link leads to, so that the link stays. A
// link to anything else, or to nothing, is refused at once.
struct SuiteTarget {
    fs::path file;
    std::string refusal;
};

SuiteTarget suiteTarget(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {file, {}};
    std::error_code error;
    fs::path target = fs::canonical(file, error);
    if (error) {
        return {{}, file.string() + " is a symbolic link that leads to no file (" + error.message() +
                        "); it is left as it is"};
    }
    if (!FileOps::isRegularFile(target)) {
        return {{}, file.string() + " is a symbolic link to " + target.string() +
                        ", which is not a regular file; it is left as it is"};
    }
    return {std::move(target), {}};
}

class PlistSuite final : public PreferenceSuite {
public:
    PlistSuite(fs::path folder, const std::string& suiteName, std::shared_ptr<PlistSuiteCache> cache)
        : folder_(std::move(folder)),
          file_(folder_ / (suiteName + ".plist")),
          lock_(folder_ / (suiteName + ".plist.lock")),
          cache_(std::move(cache)) {}

    std::optional<std::string> stringForKey(const std::string& key) override {
        const SuiteFileState state = inspectSuiteFile(file_, PlistPreferenceStore::MaxSuiteBytes);
        if (state.kind != SuiteFileState::Kind::File) return std::nullopt;
        return cache_->textUnder(file_, state.identity, key, [&state] {
            std::error_code ignored;
            return readDictionary(state.descriptor.get(), PlistPreferenceStore::MaxSuiteBytes, ignored);
        });
    }

    SuiteWrite setString(const std::string& key, const std::string& value) override {
        std::error_code error;
        fs::create_directories(folder_, error);
        if (error) return {SuiteWrite::Outcome::NotStored, {}, {}};
        FileDescriptor lock(::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!lock) return {SuiteWrite::Outcome::NotStored, {}, {}};
        int locked;
        do {
            locked = ::flock(lock.get(), LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) return {SuiteWrite::Outcome::NotStored, {}, {}};

        settleStaleTemporaryFiles(file_);
        const SuiteTarget target = suiteTarget(file_);
        if (!target.refusal.empty()) return refused(target.refusal);
        if (target.file != file_) settleStaleTemporaryFiles(target.file);
        return storeLocked(target.file, key, value);
        // Closing the lock file releases the lock.
    }

private:
    // The write itself, under the suite's lock, to `file`: the suite's own
    // path, or the file its link leads to. A game writes its suite without
    // that lock: when the file changed between the read and the swap, the
    // entry is set again in what the game wrote.
    SuiteWrite storeLocked(const fs::path& file, const std::string& key, const std::string& value) {
        SuiteWrite write;
        for (int attempt = 1; attempt <= PlistPreferenceStore::MaxAttempts; ++attempt) {
            if (const auto done = storeOnce(file, key, value, write)) return *done;
        }
        return refused(file_.string() + " was changed by another writer during each of " +
                       std::to_string(PlistPreferenceStore::MaxAttempts) + " writes; it is left as that writer left it");
    }

    // One read, change and write of `file`. The outcome, or nullopt when the
    // suite file changed before the new one went in and nothing was written.
    std::optional<SuiteWrite> storeOnce(const fs::path& file, const std::string& key, const std::string& value,
                                        SuiteWrite& write) {
        const SuiteFileState state = inspectSuiteFile(file, PlistPreferenceStore::MaxSuiteBytes);
        HeldSuite suite;
        bool damaged = false;
        switch (state.kind) {
        case SuiteFileState::Kind::Missing: break;
        case SuiteFileState::Kind::TooLarge: return tooLarge(state.identity.version.size);
        case SuiteFileState::Kind::NotAFile: return refused(file_.string() + " is not a file; it is left as it is");
        case SuiteFileState::Kind::Unreadable:
            // The system would not open it (no permission, a link, an I/O
            // error, no descriptor left): its content may be sound, so it
            // is neither kept aside nor replaced.
            return leftAsItIs(state.error);
        case SuiteFileState::Kind::File: {
            suite = cache_->take(file_, state.identity);
            if (suite.dictionary) break;
            std::error_code error;
            suite.dictionary = readDictionary(state.descriptor.get(), PlistPreferenceStore::MaxSuiteBytes, error);
            // A file that grew past the bound while it was read is a large one.
            if (error == std::errc::file_too_large) return tooLarge(state.identity.version.size);
            if (!suite.dictionary && error != std::errc::illegal_byte_sequence) return leftAsItIs(error);
            // Bytes that are no suite: kept aside below, then a new suite.
            damaged = !suite.dictionary;
            break;
        }
        }
        if (damaged) {
            std::error_code error;
            write.keptAside = keepAside(file, error);
            if (write.keptAside.empty()) {
                return refused(file_.string() + " cannot be read and cannot be kept aside (" + error.message() +
                               "); it is left as it is");
            }
        }
        if (!suite.dictionary) suite.dictionary.reset(plist_new_dict());

        if (!setText(suite, key, value)) {
            // The file already holds this text: it stays as it is.
            cache_->keep(file_, state.identity, std::move(suite));
            return write;
        }
        if (!suite.format) suite.format = formatToKeep(suite.dictionary.get());
        const SuiteBytes bytes = suiteBytes(suite.dictionary.get(), *suite.format);
        if (bytes.empty()) return notStored(write);
        struct stat written {};
        switch (FileOps::replaceUnlessChanged(file, bytes.view(), SuiteFileMode, versionRead(state), written)) {
        case FileOps::GuardedReplace::Replaced: break;
        case FileOps::GuardedReplace::Changed: return std::nullopt;
        case FileOps::GuardedReplace::Failed: return notStored(write);
        }
        cache_->keep(file_, FileIdentity::of(written), std::move(suite));
        return write;
    }

    static SuiteWrite notStored(SuiteWrite write) {
        write.outcome = SuiteWrite::Outcome::NotStored;
        return write;
    }

    // Sets `key` to the text `value` in `suite`; false when it held that text
    // already. A text entry takes the new text where it stands; another value
    // under `key` is replaced, and the suite's format is worked out again.
    static bool setText(HeldSuite& suite, const std::string& key, const std::string& value) {
        plist_t entry = plist_dict_get_item(suite.dictionary.get(), key.c_str());
        if (entry && plist_get_node_type(entry) == PLIST_STRING) {
            char* stored = nullptr;
            plist_get_string_val(entry, &stored);
            const bool same = stored && value == stored;
            std::free(stored);
            if (same) return false;
            plist_set_string_val(entry, value.c_str());
            return true;
        }
        plist_dict_set_item(suite.dictionary.get(), key.c_str(), plist_new_string(value.c_str()));
        if (entry) suite.format.reset();
        return true;
    }

    SuiteWrite leftAsItIs(const std::error_code& error) const {
        return refused(file_.string() + " cannot be opened or read (" + error.message() + "); it is left as it is");
    }

    SuiteWrite tooLarge(off_t size) const {
        return refused(file_.string() + " holds " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(PlistPreferenceStore::MaxSuiteBytes >> 20) +
                       " MiB a suite is read to; it is left as it is");
    }

    fs::path folder_;
    fs::path file_;
    fs::path lock_;
    std::shared_ptr<PlistSuiteCache> cache_;
};

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
}  // namespace

PlistPreferenceStore::PlistPreferenceStore() : cache_(std::make_shared<PlistSuiteCache>()) {}

PlistPreferenceStore::PlistPreferenceStore(std::filesystem::path folder)
    : folder_(std::move(folder)), cache_(std::make_shared<PlistSuiteCache>()) {}

PlistPreferenceStore::~PlistPreferenceStore() = default;

std::unique_ptr<PreferenceSuite> PlistPreferenceStore::open(const std::string& suiteName) {
    if (!isPlainFileName(suiteName)) return nullptr;
    fs::path folder = folder_.empty() ? userConfigurationFolder() : folder_;
    if (folder.empty()) return nullptr;
    return std::make_unique<PlistSuite>(std::move(folder), suiteName, cache_);
}

std::filesystem::path PlistPreferenceStore::userConfigurationFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && fs::path(config).is_absolute()) {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
        return fs::path(home) / ".config";
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        fs::path(found->pw_dir).is_absolute()) {
        return fs::path(found->pw_dir) / ".config";
    }
    return {};
}

}  // namespace hexora::platform
