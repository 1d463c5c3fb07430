/*
 * write() creates the file, checks the reserve and opens the entry's stream. It sends deflated
 * data through inflateInto, where the writer's RawInflate computes the CRC, and any other data
 * through copyInto, which computes it here. It then compares size and CRC with the directory and
 * sets mode and time. Both loops pass every chunk through output(), which bounds the total by the
 * declared size, checks the reserve, writes the chunk and reports progress. The two buffers are
 * made once per writer and reused by every entry.
 */
#include "services/archive/EntryWriter.hpp"

#include "platform/FileOps.hpp"
#include "services/archive/ZipExtract.hpp"

#include <isa-l/crc.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>

namespace hexora::Archive {
namespace fs = std::filesystem;
using ZipExtract::Error;

namespace {

constexpr std::size_t InputSize = 128 * 1024;
// input_ serves only deflated data; copyInto reads straight into output_.
constexpr std::size_t OutputSize = 256 * 1024;

std::string systemError(const std::string& what, const fs::path& path) {
    // Reads errno at the time of the call, so it must come right after the failing call.
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

EntryWriter::EntryWriter(ZipReader& reader, ExtractionProgress& progress, std::function<bool()> isCancelled,
                         std::uint64_t keepFreeBytes)
    : reader_(reader),
      progress_(progress),
      isCancelled_(std::move(isCancelled)),
      freeSpace_(keepFreeBytes),
      input_(InputSize),
      output_(OutputSize) {}

Error EntryWriter::noRoom(const fs::path& path, std::uint64_t neededBytes) const {
    return Error("cannot write " + path.string() + ": not enough free space to unzip (" +
                 freeSpace_.shortfall(neededBytes) + ")");
}

void EntryWriter::checkCancelled() const {
    if (isCancelled_ && isCancelled_()) throw Error("extraction cancelled");
}

void EntryWriter::write(const ZipEntry& entry, const fs::path& path) {
    checkCancelled();
    // O_EXCL fails if anything stands at the path, and O_NOFOLLOW refuses a link there. The file
    // starts at 0600; the entry's own bits come only after its content has passed the checks.
    FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) throw Error(systemError("cannot create", path));
    // A new file takes a block of its own however small it is: counted so,
    // a package of many tiny files keeps the reserve as well as a large one.
    if (!freeSpace_.admits(out.get(), NewFileBytes)) throw noRoom(path, NewFileBytes + entry.size);

    const bool deflated = entry.method == ZIP_CM_DEFLATE;
    // Deflated and stored data are read as stored; libzip inflates any other method.
    ZipReader::EntryStream stream = reader_.open(entry, deflated || entry.method == ZIP_CM_STORE);
    std::uint32_t crc = 0;
    const std::uint64_t written =
        deflated ? inflateInto(stream, entry, out.get(), path) : copyInto(stream, entry, out.get(), path, crc);
    // Inflated entries take the CRC the inflater worked out; copyInto builds `crc` itself.
    if (deflated) crc = inflater_.crc();
    stream.close();
    // Too many bytes are caught earlier in output(), so this mostly catches a short entry:
    // declared 1000 but the stream ends at 900.
    if (written != entry.size) throw Error("cannot extract " + entry.name + ": size does not match the directory");
    if (crc != entry.crc) throw Error("cannot extract " + entry.name + ": CRC error");

    // fchmod works on the open descriptor, so no path is looked up again.
    if (::fchmod(out.get(), entry.mode.value_or(0644)) != 0) throw Error(systemError("cannot set permissions of", path));
    if (entry.mtime) {
        // Access and modification time both become the entry's time in whole seconds; a failing
        // futimens does not fail the entry.
        const timespec times[2] = {{*entry.mtime, 0}, {*entry.mtime, 0}};
        ::futimens(out.get(), times);
    }
    // The close result is checked because a write error can show up only when the file is closed.
    if (!out.close()) throw Error(systemError("cannot write", path));
}

void EntryWriter::output(const ZipEntry& entry, int fd, const fs::path& path, const std::uint8_t* data, std::size_t size,
                         std::uint64_t& written) {
    // `written` never exceeds entry.size, so the subtraction cannot wrap: with size 100, written
    // 80 and a chunk of 30, 30 > 20 throws.
    if (size > entry.size - written) throw Error("cannot extract " + entry.name + ": size does not match the directory");
    // The refusal names what the entry still needs, not just this chunk.
    if (!freeSpace_.admits(fd, size)) throw noRoom(path, entry.size - written);
    if (!FileOps::writeAll(fd, std::string_view(reinterpret_cast<const char*>(data), size)))
        throw Error(systemError("cannot write", path));
    written += size;
    // Progress counts only bytes actually written.
    progress_.add(size);
}

std::uint64_t EntryWriter::inflateInto(ZipReader::EntryStream& stream, const ZipEntry& entry, int fd,
                                       const fs::path& path) {
    // Reset so no state or CRC carries over from the previous entry.
    inflater_.reset();
    std::uint64_t written = 0;
    std::size_t at = 0;
    std::size_t length = 0;
    bool end = false;
    for (;;) {
        checkCancelled();
        // Refills only once the input is used up; after the end, an empty input is passed so the
        // inflater can flush what it still holds.
        if (at == length && !end) {
            length = stream.read(input_.data(), input_.size());
            at = 0;
            end = length == 0;
        }
        RawInflate::Step step;
        try {
            step = inflater_.inflate(input_.data() + at, length - at, output_.data(), output_.size());
        } catch (const Error&) {
            throw Error("cannot extract " + entry.name + ": corrupt deflate data");
        }
        at += step.consumed;
        output(entry, fd, path, output_.data(), step.produced, written);
        if (step.finished) return written;
        // No progress with input left means the inflater is stuck on bad data; no progress after
        // the end of the stream means the data stopped too soon; otherwise the loop reads more.
        if (step.consumed == 0 && step.produced == 0) {
            if (at < length) throw Error("cannot extract " + entry.name + ": corrupt deflate data");
            if (end) throw Error("cannot extract " + entry.name + ": truncated deflate data");
        }
    }
}

std::uint64_t EntryWriter::copyInto(ZipReader::EntryStream& stream, const ZipEntry& entry, int fd, const fs::path& path,
                                    std::uint32_t& crc) {
    std::uint64_t written = 0;
    for (;;) {
        checkCancelled();
        const std::size_t got = stream.read(output_.data(), output_.size());
        // A read of 0 bytes is the end of the stream; the size check is left to write().
        if (got == 0) return written;
        // The zip CRC-32, chained through the previous value and starting from 0 in write().
        crc = crc32_gzip_refl(crc, output_.data(), got);
        output(entry, fd, path, output_.data(), got, written);
    }
}

}  // namespace hexora::Archive
