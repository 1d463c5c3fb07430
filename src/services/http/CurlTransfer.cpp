/*
 * Runs one HTTPS request through libcurl on the calling thread's multi handle and collects the
 * status, headers, and either an in-memory body or a downloaded file into a Result. The
 * constructor normalizes the timeouts, setDownload optionally names a target file and progress
 * callback, and run() creates the easy handle, configures it, and loops in drive() until libcurl
 * finishes or a watch condition stops it. fillOutcome() then turns the stop reason or curl code
 * into a failure. The libcurl callbacks receive this object as their data pointer and update its
 * shared state (connected_, lastActivity_, bodyBytes_, stop_), which drive() reads between polls.
 */
#include "services/http/CurlTransfer.hpp"

#include "platform/FileOps.hpp"
#include "platform/FileSystem.hpp"
#include "services/http/CertificateStore.hpp"
#include "services/http/CurlSession.hpp"
#include "services/http/TrustedCertificates.hpp"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hexora::Http {
namespace {
// How often the calling thread looks at the clock and the abort check while
// the transfer waits for the network.
constexpr long WatchIntervalMs = 20;

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

double effectiveTimeout(double seconds) {
    // NaN, infinity, zero and negative values all fall back to the default; for example, -1
    // becomes DefaultTimeoutSec.
    return (std::isfinite(seconds) && seconds > 0) ? seconds : DefaultTimeoutSec;
}

std::string secondsText(double seconds) {
    char text[32];
    // %g keeps the text short: 30 prints as "30" and 0.5 as "0.5".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}
}  // namespace

CurlTransfer::CurlTransfer(std::string method, std::string url, Options options)
    : method_(std::move(method)),
      url_(std::move(url)),
      options_(std::move(options)),
      freeSpace_(options_.keepFreeBytes) {
    options_.timeoutSec = effectiveTimeout(options_.timeoutSec);
    if (!(std::isfinite(options_.connectTimeoutSec) && options_.connectTimeoutSec > 0))
        options_.connectTimeoutSec = options_.timeoutSec;
}

CurlTransfer::~CurlTransfer() {
    // easy_ stays null when run() was never called or curl_easy_init failed.
    if (easy_) curl_easy_cleanup(easy_);
}

void CurlTransfer::setDownload(std::filesystem::path file, DownloadProgress progress) {
    file_ = std::move(file);
    progress_ = std::move(progress);
}

Result CurlTransfer::run() {
    CURLSH* share = CurlSession::share();
    easy_ = curl_easy_init();
    if (!easy_) {
        result_.failure = Failure::Transport;
        result_.error = curl_easy_strerror(CURLE_FAILED_INIT);
        return result_;
    }
    curl_easy_setopt(easy_, CURLOPT_SHARE, share);
    curl_slist* headerList = nullptr;
    // headerList is freed only after the handle leaves the multi, because libcurl keeps a pointer
    // to the list rather than a copy.
    if (configure(headerList)) {
        CURLM* multi = CurlSession::threadMulti();
        curl_multi_add_handle(multi, easy_);
        drive(multi);
        // Removing the handle lets the thread's multi handle serve later transfers.
        curl_multi_remove_handle(multi, easy_);
    }
    curl_slist_free_all(headerList);
    return result_;
}

bool CurlTransfer::configure(curl_slist*& headerList) {
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Only https is allowed, both for the first request and for every redirect.
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::ceil(options_.connectTimeoutSec * 1000.0)));
    // libcurl calls this once the connection is up and before the request is sent; it sets
    // connected_, which arms the idle and slowness checks in drive().
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &CurlTransfer::onConnected);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

    // The authorities come from the process's shared store, with the extra
    // ones in force when this transfer starts.
    extraCaFile_ = TrustedCertificates::extraCaFile();
    // Certificate loading is left to the shared store; onSslContext later installs its authorities
    // plus extraCaFile_, which is captured here so a later change does not affect this transfer.
    CertificateStore::leaveLoadingToTheStore(easy_);
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &CurlTransfer::onSslContext);
    curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, this);

    if (method_ == "POST") {
        // GET is libcurl's default; POST has its own option, and any other method is sent through
        // CURLOPT_CUSTOMREQUEST.
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    } else if (method_ != "GET") {
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
    if (body_) {
        // libcurl does not copy POSTFIELDS, so body_ must stay alive for the whole transfer; the
        // explicit size lets bodies containing NUL bytes go out whole.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_->data());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_->size()));
    }

    // No "Expect: 100-continue" round trip unless the caller asks for one.
    if (!findHeader(options_.headers, "Expect")) headerList = curl_slist_append(headerList, "Expect:");
    // A body is not a web form unless the caller says so.
    if (body_ && !findHeader(options_.headers, "Content-Type")) headerList = curl_slist_append(headerList, "Content-Type:");
    for (const auto& header : options_.headers) {
        // In libcurl, "Name;" sends a header with an empty value, whereas "Name:" with nothing
        // after it would remove the header.
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        headerList = curl_slist_append(headerList, line.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList);
    return true;
}

void CurlTransfer::drive(CURLM* multi) {
    const auto idleLimit = std::chrono::duration<double>(options_.timeoutSec);
    started_ = std::chrono::steady_clock::now();
    // The idle clock starts at once, though drive() only judges it after onConnected marks the
    // connection as up.
    markActivity();
    int running = 1;
    while (running) {
        const CURLMcode code = curl_multi_perform(multi, &running);
        if (code != CURLM_OK) {
            result_.failure = Failure::Transport;
            result_.error = curl_multi_strerror(code);
            return;
        }
        if (!running) break;
        curl_off_t uploaded = 0;
        // Sent bytes trigger no callback, so upload progress is polled here and counted as
        // activity; without this, a long upload would trip the idle timeout.
        curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        if (uploaded != lastUploaded_) {
            lastUploaded_ = uploaded;
            markActivity();
        }
        // The abort check runs on each pass, roughly every WatchIntervalMs plus the time perform
        // takes.
        if (options_.shouldAbort && options_.shouldAbort()) {
            stop_ = Stop::Aborted;
            break;
        }
        // Until the connection is up only the connect timeout bounds the transfer.
        const auto now = std::chrono::steady_clock::now();
        if (connected_ && now - lastActivity_ > idleLimit) {
            stop_ = Stop::Timeout;
            break;
        }
        if (connected_ && isTooSlow(now)) {
            stop_ = Stop::TooSlow;
            break;
        }
        if (isTooLong(now)) {
            stop_ = Stop::TooLong;
            break;
        }
        // Waits up to WatchIntervalMs for socket activity, so the checks above run regularly even
        // on a silent connection.
        curl_multi_poll(multi, nullptr, 0, WatchIntervalMs, nullptr);
    }

    CURLcode code = CURLE_OK;
    // A non-zero running count means the loop broke on a stop, so the handle never completed and a
    // matching curl code is chosen here.
    if (running) {
        code = (stop_ == Stop::Timeout || stop_ == Stop::TooSlow || stop_ == Stop::TooLong) ? CURLE_OPERATION_TIMEDOUT
                                                                                           : CURLE_ABORTED_BY_CALLBACK;
    } else {
        int left = 0;
        // All messages are drained, and only this handle's result is kept.
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) code = message->data.result;
        }
    }
    fillOutcome(code);
}

void CurlTransfer::fillOutcome(CURLcode code) {
    // The status is read even on failure, so a caller can see, for example, a 200 that broke off
    // midway.
    result_.status = currentStatus();
    // A transfer that succeeded still fails if its file cannot be created or closed; finishFile
    // then sets stop_ to FileError, and the switch below reports fileError_.
    if (code == CURLE_OK && !finishFile()) code = CURLE_WRITE_ERROR;
    if (code == CURLE_OK) return;

    // The recorded stop reason outranks curl's own code; for example, onBody returning an error
    // makes curl report CURLE_WRITE_ERROR, but stop_ == TooLarge yields BodyTooLarge.
    switch (stop_) {
    case Stop::Timeout:
        result_.failure = Failure::Timeout;
        result_.error = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": no data moved for " +
                        secondsText(options_.timeoutSec) + " s";
        return;
    case Stop::TooSlow:
        result_.failure = Failure::Timeout;
        result_.error = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": fewer than " +
                        secondsText(options_.minBytesPerSec * options_.timeoutSec) + " bytes moved in " +
                        secondsText(options_.timeoutSec) + " s";
        return;
    case Stop::TooLong:
        result_.failure = Failure::Timeout;
        result_.error = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": the transfer took longer than " +
                        secondsText(options_.maxDurationTimeouts * options_.timeoutSec) + " s";
        return;
    case Stop::Aborted:
        result_.failure = Failure::Aborted;
        result_.error = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
        return;
    case Stop::TooLarge:
        result_.failure = Failure::BodyTooLarge;
        result_.error = tooLargeReason_;
        return;
    case Stop::FileError:
        result_.failure = Failure::Transport;
        result_.error = fileError_;
        return;
    case Stop::None:
        break;
    }
    result_.failure = code == CURLE_OPERATION_TIMEDOUT ? Failure::Timeout : Failure::Transport;
    // libcurl's detailed message in errorBuffer_ is preferred to the generic text for the code.
    result_.error = errorBuffer_[0] ? std::string(errorBuffer_) : std::string(curl_easy_strerror(code));
}

long CurlTransfer::currentStatus() const {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

int CurlTransfer::onConnected(void* self, char*, char*, int, int) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    transfer.connected_ = true;
    transfer.markActivity();
    return CURL_PREREQFUNC_OK;
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const size_t length = size * count;
    transfer.markActivity();
    const std::string_view line(data, length);
    // Each reply's status line resets the headers and bodyBytes_, so after a 301 and then a 200,
    // announcedLength() and the byte counts refer to the 200.
    if (line.rfind("HTTP/", 0) == 0) {
        // A new reply starts (after a redirect or an interim reply): its headers replace the earlier ones.
        transfer.result_.headers.clear();
        transfer.bodyBytes_ = 0;
        return length;
    }
    const auto colon = line.find(':');
    // Lines without a colon, such as the blank line ending the headers, and names that would be
    // empty are skipped.
    if (colon != std::string_view::npos && colon > 0) {
        transfer.result_.headers.push_back({trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1))});
    }
    return length;
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const size_t length = size * count;
    transfer.markActivity();
    const long status = transfer.currentStatus();
    // Only a 2xx body goes to the file; any other reply's body, such as an error page, is kept in
    // memory under maxBodyBytes.
    const bool toFile = transfer.file_ && status >= 200 && status <= 299;
    if (!transfer.admitsBodyBytes(length, toFile)) return CURL_WRITEFUNC_ERROR;
    transfer.bodyBytes_ += length;
    if (toFile) return transfer.writeToFile(data, length);
    return transfer.writeToMemory(data, length);
}

bool CurlTransfer::admitsBodyBytes(size_t length, bool toFile) {
    const std::optional<std::uint64_t> announced = announcedLength();
    // For example, with Content-Length 100, 60 bytes already received and a 50-byte chunk, 110 >
    // 100 stops the transfer.
    if (announced && bodyBytes_ + length > *announced) {
        stopTooLarge("The reply body is longer than its announced length of " + std::to_string(*announced) + " bytes");
        return false;
    }
    // A download with an announced length is judged against the cap by that length from the first
    // chunk; otherwise the running total written so far is used.
    if (toFile && (announced ? *announced : written_ + length) > options_.maxDownloadBytes) {
        stopTooLarge("The download is larger than " + std::to_string(options_.maxDownloadBytes) + " bytes");
        return false;
    }
    // A download without an announced length also has its own cap.
    if (toFile && !announced && written_ + length > options_.maxUnannouncedDownloadBytes) {
        stopTooLarge("The download is larger than " + std::to_string(options_.maxUnannouncedDownloadBytes) +
                     " bytes without an announced length");
        return false;
    }
    if (!toFile && result_.body.size() + length > options_.maxBodyBytes) {
        stopTooLarge("The reply body is larger than " + std::to_string(options_.maxBodyBytes) + " bytes");
        return false;
    }
    return true;
}

void CurlTransfer::stopTooLarge(std::string reason) {
    stop_ = Stop::TooLarge;
    tooLargeReason_ = std::move(reason);
}

std::optional<std::uint64_t> CurlTransfer::announcedLength() const {
    const std::optional<std::string> header = findHeader(result_.headers, "Content-Length");
    std::uint64_t length = 0;
    if (!header || header->empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(header->data(), header->data() + header->size(), length);
    if (error != std::errc() || end != header->data() + header->size()) return std::nullopt;
    return length;
}

bool CurlTransfer::isTooSlow(std::chrono::steady_clock::time_point now) {
    if (!(options_.minBytesPerSec > 0)) return false;
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    const curl_off_t moved = downloaded + uploaded;
    // At most one sample is taken every WatchIntervalMs, so the deque grows by roughly timeoutSec
    // / 0.02 entries.
    if (samples_.empty() || now - samples_.back().at >= std::chrono::milliseconds(WatchIntervalMs))
        samples_.push_back({now, moved});
    // Judged only over a whole stretch as long as the timeout: the oldest
    // sample kept lies at or before its start.
    const auto windowStart = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(options_.timeoutSec));
    // Nothing is judged until the oldest sample is a full timeout old.
    if (samples_.front().at > windowStart) return false;
    while (samples_.size() >= 2 && samples_[1].at <= windowStart) samples_.pop_front();
    // For example, with minBytesPerSec 1000 and timeoutSec 30, fewer than 30000 bytes moved in
    // either direction over the last 30 s counts as too slow.
    return static_cast<double>(moved - samples_.front().moved) < options_.minBytesPerSec * options_.timeoutSec;
}

bool CurlTransfer::isTooLong(std::chrono::steady_clock::time_point now) const {
    // Zero, a negative value or NaN disables the limit; otherwise, for example, 4 × 30 s ends the
    // transfer after 120 s.
    if (!(options_.maxDurationTimeouts > 0)) return false;
    return now - started_ > std::chrono::duration<double>(options_.maxDurationTimeouts * options_.timeoutSec);
}

size_t CurlTransfer::writeToMemory(const char* data, size_t length) {
    result_.body.append(data, length);
    return length;
}

size_t CurlTransfer::writeToFile(const char* data, size_t length) {
    const std::optional<std::uint64_t> announced = announcedLength();
    if (!fileDescriptor_) {
        if (!openFile()) return CURL_WRITEFUNC_ERROR;
        // A body announced larger than the room beside the reserve is refused before its first byte.
        if (announced && !freeSpace_.fits(fileDescriptor_.get(), *announced)) {
            stopNoRoom(*announced);
            return CURL_WRITEFUNC_ERROR;
        }
    }
    if (!freeSpace_.admits(fileDescriptor_.get(), length)) {
        // The shortfall is reported for the rest of the announced body when that is known, or else
        // for this chunk.
        stopNoRoom(announced && *announced > written_ ? *announced - written_ : length);
        return CURL_WRITEFUNC_ERROR;
    }
    if (!FileOps::writeAll(fileDescriptor_.get(), std::string_view(data, length))) {
        stopFileError("write", errno);
        return CURL_WRITEFUNC_ERROR;
    }
    written_ += length;
    if (progress_) {
        curl_off_t expected = -1;
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        // An unknown length, reported by libcurl as -1, reaches the callback as 0; a false return
        // aborts the transfer.
        if (!progress_(written_, expected > 0 ? static_cast<std::uint64_t>(expected) : 0)) {
            stop_ = Stop::Aborted;
            return CURL_WRITEFUNC_ERROR;
        }
    }
    return length;
}

bool CurlTransfer::openFile() {
    // Never written through a link: a link in the file's place fails the open.
    fileDescriptor_ = FileDescriptor(
        platform::FileSystem::current()->open(*file_, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fileDescriptor_) {
        stopFileError("create", errno);
        return false;
    }
    // Only a file with content is truncated: ext4 takes a truncated file for
    // one being replaced and starts writing it all out when it is closed,
    // which would hold up every download into a fresh temporary file.
    struct stat facts {};
    // If fstat fails, the file is still truncated to be safe.
    if (::fstat(fileDescriptor_.get(), &facts) == 0 && facts.st_size == 0) return true;
    if (::ftruncate(fileDescriptor_.get(), 0) == 0) return true;
    stopFileError("create", errno);
    return false;
}

void CurlTransfer::stopNoRoom(std::uint64_t neededBytes) {
    stop_ = Stop::FileError;
    fileError_ = "Could not write " + file_->string() + ": not enough free space on its disk (" +
                 freeSpace_.shortfall(neededBytes) + ")";
}

void CurlTransfer::stopFileError(const char* verb, int error) {
    stop_ = Stop::FileError;
    fileError_ = std::string("Could not ") + verb + " " + file_->string() + ": " + std::strerror(error);
}

// After a complete reply: a 2xx download always leaves its file, also an empty one.
bool CurlTransfer::finishFile() {
    if (!file_) return true;
    if (!fileDescriptor_) {
        // A non-2xx reply whose body went to memory leaves no file behind.
        if (result_.status < 200 || result_.status > 299) return true;
        // A 2xx reply with an empty body never reaches onBody, so its file is created here.
        if (!openFile()) return false;
    }
    // Closing can report write errors that were deferred until then, so a failed close counts as a
    // failed write.
    if (fileDescriptor_.close()) return true;
    stopFileError("write", errno);
    return false;
}

CURLcode CurlTransfer::onSslContext(CURL*, void* sslContext, void* self) {
    const auto& transfer = *static_cast<CurlTransfer*>(self);
    // Failing to install the authorities returns CURLE_SSL_CACERT_BADFILE, which ends the
    // handshake.
    if (!CertificateStore::use(static_cast<SSL_CTX*>(sslContext), transfer.extraCaFile_)) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

}  // namespace hexora::Http
