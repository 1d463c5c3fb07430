/*
 * Each method passes its arguments to one POSIX or C library call and returns that call's result
 * unchanged, so failures show as the call's own return value, with errno set.
 */
#include "platform/PosixFileSystem.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hexora::platform {

int PosixFileSystem::open(const std::filesystem::path& path, int flags, mode_t mode) {
    // `mode` matters only when `flags` create the file.
    return ::open(path.c_str(), flags, mode);
}

ssize_t PosixFileSystem::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

int PosixFileSystem::close(int fd) { return ::close(fd); }

int PosixFileSystem::sync(int fd) { return ::fsync(fd); }

int PosixFileSystem::spaceOf(int fd, struct statvfs& figures) { return ::fstatvfs(fd, &figures); }

int PosixFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    // std::rename replaces an existing `to`.
    return std::rename(from.c_str(), to.c_str());
}

int PosixFileSystem::exchange(const std::filesystem::path& first, const std::filesystem::path& second) {
    // Swaps the two names in one step; both must exist.
    return ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
}

int PosixFileSystem::remove(const std::filesystem::path& path) { return std::remove(path.c_str()); }

int PosixFileSystem::changeMode(const std::filesystem::path& path, mode_t mode) {
    // The flag asks that a link at `path` is not followed.
    return ::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW);
}

int PosixFileSystem::link(const std::filesystem::path& existing, const std::filesystem::path& name) {
    return ::link(existing.c_str(), name.c_str());
}

}  // namespace hexora::platform
