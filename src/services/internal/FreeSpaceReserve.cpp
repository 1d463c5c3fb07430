/*
 * Measures free space through the platform FileSystem layer and counts the bytes admitted since
 * the last measurement. look() refreshes usable_ and headroom_ (the usable space less the
 * reserve). admits() adds each chunk to sinceLook_ and measures again when that count reaches
 * lookEvery_ or the chunk would pass headroom_, so a refusal always follows a fresh look. fits()
 * measures afresh and counts nothing, and forStep() measures a folder instead of an open file.
 */
#include "services/internal/FreeSpaceReserve.hpp"

#include "platform/FileDescriptor.hpp"
#include "platform/FileSystem.hpp"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/statvfs.h>
#include <system_error>

namespace hexora {
namespace {

/// Never below a page's worth, so that a tiny reserve does not look at every few bytes.
constexpr std::uint64_t ShortestLook = 4096;

/// `place` itself when it is a folder, else its nearest existing parent.
std::filesystem::path nearestFolder(std::filesystem::path place) {
    // A path whose type cannot be read counts as no folder, and the walk moves up to its parent.
    std::error_code ignored;
    while (!place.empty() && !std::filesystem::is_directory(place, ignored)) {
        // A root is its own parent, so the loop stops there. A relative path climbs to an empty
        // one, which forStep treats as having no figure.
        if (place == place.parent_path()) break;
        place = place.parent_path();
    }
    return place;
}

}  // namespace

FreeSpaceReserve::FreeSpaceReserve(std::uint64_t reserveBytes)
    : reserve_(reserveBytes), lookEvery_(std::clamp(reserveBytes / 16, ShortestLook, LookEveryBytes)) {}

std::uint64_t FreeSpaceReserve::forStep(const std::filesystem::path& place, std::uint64_t most) {
    if (most == 0) return 0;
    const std::filesystem::path folder = nearestFolder(place);
    if (folder.empty()) return most;
    const FileDescriptor descriptor(
        platform::FileSystem::current()->open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!descriptor) return most;
    const auto usable = usableBytes(descriptor.get());
    if (!usable) return most;
    // For example, most 512 MiB with 300 MiB usable gives 150 MiB. With under two bytes usable,
    // the half is 0 and is raised to 1, so the reserve is never 0 and writers keep looking.
    return std::max<std::uint64_t>(1, std::min(most, *usable / 2));
}

bool FreeSpaceReserve::admits(int fd, std::uint64_t length) {
    if (reserve_ == 0) return true;
    // Looks on the first chunk, after lookEvery_ admitted bytes, and before any refusal, so that a
    // refusal rests on a fresh figure.
    if (!looked_ || sinceLook_ >= lookEvery_ || sinceLook_ + length > headroom_) look(fd);
    if (sinceLook_ + length > headroom_) return false;
    sinceLook_ += length;
    return true;
}

bool FreeSpaceReserve::fits(int fd, std::uint64_t length) {
    if (reserve_ == 0) return true;
    look(fd);
    return length <= headroom_;
}

std::optional<std::uint64_t> FreeSpaceReserve::usableBytes(int fd) {
    struct statvfs figures {};
    if (platform::FileSystem::current()->spaceOf(fd, figures) != 0) return std::nullopt;
    // f_bavail counts units of f_frsize; f_bsize stands in when f_frsize is reported as 0.
    const std::uint64_t block = figures.f_frsize ? figures.f_frsize : figures.f_bsize;
    const std::uint64_t free = static_cast<std::uint64_t>(figures.f_bavail) * block;
    // One block is held back for the file's partly filled last block. With a block or less free,
    // nothing is usable.
    return free > block ? free - block : 0;
}

void FreeSpaceReserve::look(int fd) {
    looked_ = true;
    sinceLook_ = 0;
    const auto usable = usableBytes(fd);
    if (!usable) {
        usable_ = 0;
        // A maximal headroom lets admits() and fits() pass when there is no figure. A usable_ of 0
        // then shows in shortfall().
        headroom_ = std::numeric_limits<std::uint64_t>::max();
        return;
    }
    usable_ = *usable;
    // The headroom is 0, not a wrapped value, when the usable space is already inside the reserve.
    headroom_ = *usable > reserve_ ? *usable - reserve_ : 0;
}

std::string FreeSpaceReserve::shortfall(std::uint64_t neededBytes) const {
    return std::to_string(neededBytes) + " bytes needed, " + std::to_string(usable_) + " bytes free, " +
           std::to_string(reserve_) + " of them kept free";
}

}  // namespace hexora
