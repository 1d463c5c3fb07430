/*
 * Every override first asks faultFor, which runs the actions due, counts the call and returns the
 * errno of the first fault that fires; without one, the call goes on to the PosixFileSystem
 * member. Calls on a descriptor are matched by the path read back from /proc/self/fd. write and
 * spaceOf also consult the one byte budget set by limitSpace, and exchange may run as three
 * renames. Settings, counts and budget share one mutex, which is released while actions run.
 */
#include "support/FakeFileSystem.hpp"

#include "platform/FileOps.hpp"

#include <algorithm>
#include <cerrno>
#include <fnmatch.h>
#include <string>
#include <unistd.h>

namespace hexora::test {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t BlockBytes = 4096;

// An empty path never matches, not even "*". So the absent second path of a one-path call, or a
// descriptor whose path could not be read, stays out of faults and counts.
bool matchesOne(const std::string& pattern, const std::string& path) {
    return !path.empty() && ::fnmatch(pattern.c_str(), path.c_str(), 0) == 0;
}

// `pattern` with the folders before its first wildcard resolved, as the
// system names the path of a descriptor (a temporary folder may lie below a
// link).
std::string resolved(const std::string& pattern) {
    const std::size_t wildcard = std::min(pattern.find_first_of("*?["), pattern.size());
    const std::size_t slash = pattern.rfind('/', wildcard);
    if (slash == std::string::npos || slash == 0) return pattern;
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(pattern.substr(0, slash), error);
    return error ? pattern : folder.string() + pattern.substr(slash);
}

// The path `fd` was opened at, as the system tells it.
std::string pathOf(int fd) {
    std::string buffer(4096, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminating zero, so the buffer is cut to the length it reports. A
    // failure gives an empty path, which matches no pattern.
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0) return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

int failWith(int error) {
    errno = error;
    return -1;
}

}  // namespace

FakeFileSystem::Pattern::Pattern(std::string pattern) : given(std::move(pattern)), resolvedFolders(resolved(given)) {}

bool FakeFileSystem::Pattern::matches(const std::string& path) const {
    return matchesOne(given, path) || matchesOne(resolvedFolders, path);
}

void FakeFileSystem::fail(Call call, std::string pattern, int error, int succeedFirst, int failTimes) {
    std::lock_guard lock(mutex_);
    faults_.push_back({call, Pattern(std::move(pattern)), error, succeedFirst, failTimes});
}

void FakeFileSystem::before(Call call, std::string pattern, std::function<void()> action, int times) {
    std::lock_guard lock(mutex_);
    actions_.push_back({call, Pattern(std::move(pattern)), std::move(action), times});
}

std::uint64_t FakeFileSystem::freeBytes() const {
    std::lock_guard lock(mutex_);
    return disk_ ? disk_->freeBytes : 0;
}

void FakeFileSystem::limitSpace(std::string pattern, std::uint64_t freeBytes) {
    std::lock_guard lock(mutex_);
    disk_ = Disk{Pattern(std::move(pattern)), freeBytes};
}

int FakeFileSystem::calls(Call call, const std::string& pattern) const {
    const Pattern wanted(pattern);
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& [key, made] : calls_) {
        const auto& [madeCall, first, second] = key;
        if (madeCall == call && (wanted.matches(first) || wanted.matches(second))) count += made;
    }
    return count;
}

std::optional<int> FakeFileSystem::faultFor(Call call, const std::string& first, const std::string& second) {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        for (Action& action : actions_) {
            // A times of Always (-1) never reaches zero, so such an action stays due. A positive
            // count is used up by one per matching call.
            if (action.call != call || action.times == 0) continue;
            if (!action.pattern.matches(first) && !action.pattern.matches(second)) continue;
            if (action.times > 0) --action.times;
            // Copied out so the actions run after the lock is released; an action reaching this
            // layer would otherwise block on the same non-recursive mutex.
            due.push_back(action.run);
        }
    }
    for (const auto& run : due) run();
    std::lock_guard lock(mutex_);
    ++calls_[{call, first, second}];
    for (Fault& fault : faults_) {
        if (fault.call != call || fault.failTimes == 0) continue;
        if (!fault.pattern.matches(first) && !fault.pattern.matches(second)) continue;
        // fail(Open, "*", EIO, 2, 1) lets two opens through (succeedFirst 2, 1, 0), then fails the
        // third with EIO and drops failTimes to 0. After that the fault is skipped.
        if (fault.succeedFirst > 0) {
            --fault.succeedFirst;
            continue;
        }
        if (fault.failTimes > 0) --fault.failTimes;
        return fault.error;
    }
    return std::nullopt;
}

int FakeFileSystem::open(const fs::path& path, int flags, mode_t mode) {
    if (const auto error = faultFor(Call::Open, path.string())) return failWith(*error);
    return system_.open(path, flags, mode);
}

ssize_t FakeFileSystem::write(int fd, const void* data, std::size_t size) {
    const std::string path = pathOf(fd);
    if (const auto error = faultFor(Call::Write, path)) return failWith(*error);
    std::unique_lock lock(mutex_);
    if (!disk_ || !disk_->pattern.matches(path)) {
        lock.unlock();
        return system_.write(fd, data, size);
    }
    if (disk_->freeBytes == 0) return failWith(ENOSPC);
    // The lock stays held across the write, so the check and the deduction happen together. With
    // 10 bytes left, a 25-byte write writes 10 and leaves 0, and the next write fails with ENOSPC.
    const ssize_t written = system_.write(fd, data, std::min<std::uint64_t>(size, disk_->freeBytes));
    if (written > 0) disk_->freeBytes -= static_cast<std::uint64_t>(written);
    return written;
}

int FakeFileSystem::close(int fd) {
    if (const auto error = faultFor(Call::Close, pathOf(fd))) {
        const int result = failWith(*error);
        // The descriptor is closed even on an injected fault, so the test does not leak it. errno
        // is set again because the real close may change it.
        system_.close(fd);
        errno = *error;
        return result;
    }
    return system_.close(fd);
}

int FakeFileSystem::sync(int fd) {
    if (const auto error = faultFor(Call::Sync, pathOf(fd))) return failWith(*error);
    return system_.sync(fd);
}

int FakeFileSystem::spaceOf(int fd, struct statvfs& figures) {
    const std::string path = pathOf(fd);
    if (const auto error = faultFor(Call::SpaceOf, path)) return failWith(*error);
    {
        std::lock_guard lock(mutex_);
        if (disk_ && disk_->pattern.matches(path)) {
            figures = {};
            figures.f_bsize = figures.f_frsize = BlockBytes;
            // Only whole blocks count: 10000 bytes left report as 2 free blocks of 4096. Every
            // other field stays zero.
            figures.f_bavail = figures.f_bfree = disk_->freeBytes / BlockBytes;
            return 0;
        }
    }
    return system_.spaceOf(fd, figures);
}

int FakeFileSystem::rename(const fs::path& from, const fs::path& to) {
    if (const auto error = faultFor(Call::Rename, from.string(), to.string())) return failWith(*error);
    return system_.rename(from, to);
}

int FakeFileSystem::exchange(const fs::path& first, const fs::path& second) {
    if (const auto error = faultFor(Call::Exchange, first.string(), second.string())) return failWith(*error);
    bool emulate = false;
    {
        std::lock_guard lock(mutex_);
        emulate = emulateExchange_;
    }
    return emulate ? exchangeByRenames(first, second) : system_.exchange(first, second);
}

int FakeFileSystem::exchangeByRenames(const fs::path& first, const fs::path& second) {
    // Checked before anything moves, so a missing second path fails with ENOENT while first still
    // stands where it was.
    if (!FileOps::itemExists(second)) return failWith(ENOENT);
    const fs::path aside = FileOps::freeSiblingName(first);
    // These renames go to the system directly, so they are neither counted nor subject to faults
    // set for Rename.
    if (system_.rename(first, aside) != 0) return -1;
    if (system_.rename(second, first) != 0) {
        // Saved before the undo rename can overwrite it.
        const int error = errno;
        system_.rename(aside, first);
        return failWith(error);
    }
    return system_.rename(aside, second);
}

int FakeFileSystem::remove(const fs::path& path) {
    if (const auto error = faultFor(Call::Remove, path.string())) return failWith(*error);
    return system_.remove(path);
}

int FakeFileSystem::changeMode(const fs::path& path, mode_t mode) {
    if (const auto error = faultFor(Call::ChangeMode, path.string())) return failWith(*error);
    return system_.changeMode(path, mode);
}

int FakeFileSystem::link(const fs::path& existing, const fs::path& name) {
    if (const auto error = faultFor(Call::Link, existing.string(), name.string())) return failWith(*error);
    return system_.link(existing, name);
}

}  // namespace hexora::test
