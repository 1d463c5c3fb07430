#pragma once
// Keeps a download or an unzip from taking the last free space of its file's
// file system: each chunk is admitted only when writing it still leaves the
// reserve free there (Http::Options::keepFreeBytes for a download), and a
// file or package whose declared size does not fit beside the reserve can be
// refused before its first byte (fits()).
//
// The reserve is a level, not a share: every writer of one step (parallel
// downloads, the unzip threads of one package) is given the same figure,
// measured once when the step begins (forStep()), and each compares it with
// the free space the file system reports, which counts the others' writes.
//
// The free space is looked up on the open file (fstatvfs, through the
// platform's FileSystem layer) before the first chunk, again after every
// lookEveryBytes() admitted, and always before a chunk is refused, so a
// refusal rests on a fresh figure; between looks the admitted bytes are
// counted against the last one. The figure is the space an ordinary program
// may still use, less one block for the file's partly filled last block, so
// the reserve holds also for the programs that cannot use the blocks kept
// for the system's administrator.
//
// Thread: one object serves one transfer (or one unzip thread's files) on one
// thread; a lookup made through one file holds for every file on the same
// file system. forStep() may be called from any thread. Nothing here throws.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hexora {

class FreeSpaceReserve {
public:
    /// The most admitted bytes that pass between two looks: other writers
    /// meanwhile can take at most this much more of the reserve before the
    /// next look notices. A small reserve is looked at more often (a
    /// sixteenth of it), so that the writers of one step side by side cannot
    /// eat it up between their looks.
    static constexpr std::uint64_t LookEveryBytes = std::uint64_t{1} << 20;

    /// `reserveBytes` of 0 admits everything without a look.
    explicit FreeSpaceReserve(std::uint64_t reserveBytes);

    /// The reserve of a step that writes at `place` (a file or folder; the
    /// nearest existing folder is measured): the smaller of `most` and half
    /// of the space usable there now, and at least one byte (a reserve of 0
    /// would stop looking). `most` when the file system gives no figure.
    /// Called once when the step begins; the result goes to all its writers.
    static std::uint64_t forStep(const std::filesystem::path& place, std::uint64_t most);

    /// The free space of the file system of `fd` (a file or a folder) less
    /// one block, as a look measures it; nullopt when the file system gives
    /// no figure.
    static std::optional<std::uint64_t> usableBytes(int fd);

    /// True when `length` more bytes may be written to the file open as `fd`;
    /// the bytes then count as written. A file system that gives no figure
    /// admits the chunk (the write itself then reports a full disk).
    bool admits(int fd, std::uint64_t length);

    /// True when `length` bytes (all a file or package declares it will
    /// write) fit beside the reserve as a fresh look finds the file system of
    /// `fd`; nothing counts as written. True without a reserve or a figure.
    bool fits(int fd, std::uint64_t length);

    std::uint64_t reserveBytes() const { return reserve_; }

    /// For the text of a refusal: "<needed> bytes needed, <free> bytes free,
    /// <reserve> of them kept free", the free figure from the latest look.
    std::string shortfall(std::uint64_t neededBytes) const;

private:
    void look(int fd);

    std::uint64_t reserve_;
    std::uint64_t lookEvery_;
    bool looked_ = false;
    std::uint64_t usable_ = 0;
    std::uint64_t headroom_ = 0;
    std::uint64_t sinceLook_ = 0;
};

}  // namespace hexora
