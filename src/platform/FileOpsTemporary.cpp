// FileOps: temporary siblings and atomic replacement (see FileOps.hpp).
#include "platform/FileOps.hpp"

#include "platform/FileSystem.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace hexora::FileOps {
namespace fs = std::filesystem;
namespace {

mode_t modeToKeep(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    return 0644;
}

// The hidden sibling name both temporary-item calls use, up to its random part.
std::string siblingStem(const fs::path& target) {
    std::string name = ".";
    name += target.filename().string();
    name += ".tmp-";
    return (target.parent_path() / name).string();
}

// Writes `bytes` to the temporary file, gives it `mode` and flushes it to disk.
bool writeAndFlush(TemporaryFile& temporary, std::string_view bytes, mode_t mode) noexcept {
    const int fd = temporary.descriptor.get();
    return writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && platform::FileSystem::current()->sync(fd) == 0;
}

// The version of the file at `path` now; nullopt when none is there.
std::optional<FileVersion> versionAt(const fs::path& path) noexcept {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return FileVersion::of(status);
}

// Another writer's file (`theirs`) came in between the comparison and the
// swap, and stands at `temporary` now, with the caller's own file at `path`.
// It goes back by a second swap; when a still newer file of theirs took the
// path meanwhile, that one goes back over the older one by a rename. Each
// rename replaces only a file this call knows to stand there: the caller's
// own or their older one. Whatever cannot go back stays at `temporary`.
void putBack(const fs::path& temporary, const fs::path& path, const FileVersion& theirs,
             const FileVersion& own) noexcept {
    const auto fileSystem = platform::FileSystem::current();
    if (fileSystem->exchange(temporary, path) == 0) {
        // `temporary` holds what stood at `path`: the caller's own file,
        // unless a newer one of theirs came in after the first swap.
        if (versionAt(temporary) == own) return;
        if (versionAt(path) == theirs) fileSystem->rename(temporary, path);
        return;
    }
    if (versionAt(path) == own) fileSystem->rename(temporary, path);
}

// After a replacement that did not put the caller's file in place: the
// temporary name is taken away when it holds the caller's own file (`own`).
// Another writer's file found there is never deleted: it gets a kept name
// beside `path`, or stays under the temporary name when none can be made.
void settleTemporary(const fs::path& temporary, const fs::path& path, const FileVersion& own) noexcept {
    const std::optional<FileVersion> holds = versionAt(temporary);
    if (!holds) return;
    if (holds == own) {
        ::unlink(temporary.c_str());
        return;
    }
    std::error_code error;
    if (!keepBeside(temporary, path, KeptSuffix, error).empty()) ::unlink(temporary.c_str());
}

// Puts the flushed temporary file at `path`, where the caller read `read`;
// `own` is the temporary file's version. On Replaced the temporary name is
// gone. Otherwise it holds the caller's own file, nothing, or another
// writer's file that could not be put back: settleTemporary() tells which.
GuardedReplace swapIn(const TemporaryFile& temporary, const fs::path& path, const FileVersion& read,
                      const FileVersion& own) noexcept {
    if (versionAt(path) != read) return GuardedReplace::Changed;
    const auto fileSystem = platform::FileSystem::current();
    ExchangeResult swapped = ExchangeResult::NotSupported;
    try {
        swapped = exchange(temporary.path, path);
    } catch (const std::exception&) {
        // Gone since the comparison: another writer removed it.
        return versionAt(path) ? GuardedReplace::Failed : GuardedReplace::Changed;
    }
    if (swapped == ExchangeResult::NotSupported) {
        return fileSystem->rename(temporary.path, path) == 0 ? GuardedReplace::Replaced : GuardedReplace::Failed;
    }
    // The temporary name now holds the file that stood at `path`.
    const std::optional<FileVersion> displaced = versionAt(temporary.path);
    if (displaced == read) {
        ::unlink(temporary.path.c_str());
        return GuardedReplace::Replaced;
    }
    if (displaced) putBack(temporary.path, path, *displaced, own);
    return GuardedReplace::Changed;
}

// Puts the flushed temporary file at `path`, where the caller found nothing,
// unless a file appeared there since.
GuardedReplace addIfNone(const TemporaryFile& temporary, const fs::path& path) noexcept {
    const auto fileSystem = platform::FileSystem::current();
    if (fileSystem->link(temporary.path, path) == 0) {
        ::unlink(temporary.path.c_str());
        return GuardedReplace::Replaced;
    }
    if (errno == EEXIST) return GuardedReplace::Changed;
    // A file system without links: a rename after a look.
    if (versionAt(path)) return GuardedReplace::Changed;
    return fileSystem->rename(temporary.path, path) == 0 ? GuardedReplace::Replaced : GuardedReplace::Failed;
}

}  // namespace

std::optional<TemporaryFile> createTemporarySibling(const fs::path& target, std::error_code& error) noexcept {
    error.clear();
    try {
        const auto fileSystem = platform::FileSystem::current();
        for (;;) {
            fs::path name = freeSiblingName(target);
            FileDescriptor descriptor(fileSystem->open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!descriptor && errno == EEXIST) continue;
            // The mode is set after the create, so the process's umask does not change it.
            if (!descriptor || ::fchmod(descriptor.get(), 0644) != 0) {
                error = {errno, std::generic_category()};
                if (descriptor) ::unlink(name.c_str());
                return std::nullopt;
            }
            return TemporaryFile{std::move(descriptor), std::move(name)};
        }
    } catch (const std::bad_alloc&) {
        error = std::make_error_code(std::errc::not_enough_memory);
        return std::nullopt;
    }
}

fs::path freeSiblingName(const fs::path& target) {
    static constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string stem = siblingStem(target);
    for (;;) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i) name += Letters[random() % Letters.size()];
        if (!itemExists(name)) return name;
    }
}

std::vector<fs::path> temporarySiblingsOf(const fs::path& target) noexcept {
    std::vector<fs::path> found;
    try {
        const std::string stem = fs::path(siblingStem(target)).filename().string();
        const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
            if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                             [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
                continue;
            found.push_back(target.parent_path() / name);
        }
    } catch (const std::exception&) {
    }
    return found;
}

bool replaceAtomically(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) noexcept {
    std::error_code error;
    auto temporary = createTemporarySibling(path, error);
    if (!temporary) return false;
    const bool written = writeAndFlush(*temporary, bytes, mode.value_or(modeToKeep(path)));
    const bool closed = temporary->descriptor.close();
    if (!written || !closed || platform::FileSystem::current()->rename(temporary->path, path) != 0) {
        ::unlink(temporary->path.c_str());
        return false;
    }
    syncFolder(path.parent_path());
    return true;
}

FileVersion FileVersion::of(const struct stat& status) noexcept {
    return {status.st_dev, status.st_ino, status.st_size,
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

GuardedReplace replaceUnlessChanged(const fs::path& path, std::string_view bytes, mode_t mode,
                                    const std::optional<FileVersion>& read, struct stat& written) noexcept {
    std::error_code error;
    auto temporary = createTemporarySibling(path, error);
    if (!temporary) return GuardedReplace::Failed;
    // Until a swap, the temporary name holds this call's own file for sure.
    struct stat own {};
    if (!writeAndFlush(*temporary, bytes, mode) || ::fstat(temporary->descriptor.get(), &own) != 0) {
        ::unlink(temporary->path.c_str());
        return GuardedReplace::Failed;
    }
    const FileVersion ownVersion = FileVersion::of(own);
    const GuardedReplace result =
        read ? swapIn(*temporary, path, *read, ownVersion) : addIfNone(*temporary, path);
    if (result != GuardedReplace::Replaced) {
        settleTemporary(temporary->path, path, ownVersion);
        return result;
    }
    // The swap and the link changed the file's change time: its status is
    // taken after them, from the file this call wrote. The bytes are on disk
    // already, so the close has nothing left to report.
    if (::fstat(temporary->descriptor.get(), &written) != 0) written = {};
    temporary->descriptor.close();
    syncFolder(path.parent_path());
    return GuardedReplace::Replaced;
}

fs::path keepBeside(const fs::path& item, const fs::path& base, std::string_view suffix, std::error_code& error) noexcept {
    // Far more than are ever kept beside one file; a bound all the same.
    constexpr int MaxTries = 1000;
    try {
        const auto fileSystem = platform::FileSystem::current();
        for (int attempt = 1; attempt <= MaxTries; ++attempt) {
            std::string name = base.string();
            name += suffix;
            if (attempt > 1) {
                name += '-';
                name += std::to_string(attempt);
            }
            if (fileSystem->link(item, name) == 0) {
                syncFolder(base.parent_path());
                error.clear();
                return name;
            }
            if (errno != EEXIST) {
                error = std::error_code(errno, std::generic_category());
                return {};
            }
        }
        error = std::make_error_code(std::errc::file_exists);
    } catch (const std::bad_alloc&) {
        error = std::make_error_code(std::errc::not_enough_memory);
    }
    return {};
}

}  // namespace hexora::FileOps
