/*
 * Downloads one scheme archive by handing rotateOverDomains a try function and a callback that
 * stores the domain index. Each try builds the address from the domain, the update path, hashKey
 * and sourceName, and streams it with fetchFile under Schemes::MaxArchiveBytes. After the
 * rotation, work() removes the destination only when attempts were sent, none succeeded and the
 * run was not cancelled.
 */
#include "workers/common/download/CLoadSchemes.hpp"

#include "services/api/DomainRotation.hpp"
#include "services/api/ApiDomains.hpp"
#include "services/file/LoadedSetting.hpp"
#include "services/file/Schemes.hpp"
#include "services/internal/Paths.hpp"
#include "services/rum/LogData.hpp"
#include "workers/common/download/FileFetch.hpp"

#include <filesystem>
#include <system_error>

namespace hexora::Worker::Common {
namespace fs = std::filesystem;

CLoadSchemes::CLoadSchemes(std::shared_ptr<WorkerThread> workerThread, std::string hashKeyIn,
                           std::string sourceNameIn, std::string destFileNameIn)
    : Worker(std::move(workerThread)),
      hashKey(std::move(hashKeyIn)),
      sourceName(std::move(sourceNameIn)),
      destFileName(std::move(destFileNameIn)) {}

bool CLoadSchemes::attempt(const std::string& base, std::uint64_t keepFreeBytes) const {
    // Three joinUrl calls put exactly one slash between the parts, whether or not the domain or
    // the names carry their own leading or trailing slashes.
    const std::string url = joinUrl(joinUrl(joinUrl(base, ApiDomains::CdnPath::Update), hashKey), sourceName);

    Rum::LogData("CLoadSchemes", "download", "Start", "INFO").addData("Uri", url).append();
    FileFetchCallbacks callbacks;
    // The fetch polls isCancelled, so a cancel cuts the transfer in flight instead of waiting for
    // it to end.
    callbacks.shouldAbort = [this] { return isCancelled(); };
    const FileFetchResult result =
        fetchFile(url, (storagePath() / destFileName).string(), callbacks, keepFreeBytes, Schemes::MaxArchiveBytes);
    if (result.succeeded) {
        Rum::LogData("CLoadSchemes", "download", "Succeeded", "INFO").addData("Uri", url).append();
        return true;
    }
    Rum::LogData record("CLoadSchemes", "download", "Failed", "INFO");
    record.addData("Uri", url);
    // A status of 0 means no reply arrived, so no ErrorCode is recorded.
    if (result.status != 0) record.addData("ErrorCode", std::to_string(result.status));
    if (!result.error.empty()) record.addData("ErrorDescription", result.error);
    record.append();
    return false;
}

void CLoadSchemes::work() {
    const auto list = ApiDomains::fileList();
    // Without a file domain list nothing is tried and the destination is left alone.
    if (!list) return;
    // Measured once, so every domain tried keeps the same reserve even after an earlier try used
    // disk space.
    const std::uint64_t keepFreeBytes = stepKeepFreeBytes(storagePath().string());
    // A cancelled run stops the transfer in flight and asks no other domain.
    const RotationOutcome outcome = rotateOverDomains(
        *list, [this, keepFreeBytes](const std::string& base, std::int64_t) {
            // Once cancelled, the remaining tries fail at once without a request.
            return !isCancelled() && attempt(base, keepFreeBytes);
        },
        [](std::int64_t index) { storeCdnDsaIndex(index); });
    // The destination is kept on success, when no attempt was sent (an empty rotation), or on
    // cancel.
    if (outcome.succeeded || outcome.attemptsSent == 0 || isCancelled()) return;
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing.
    fs::remove_all(storagePath() / destFileName, ignored);
}

}  // namespace hexora::Worker::Common
