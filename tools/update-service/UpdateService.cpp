/*
 * Starts the local update service. The constructor prepares the state folders, certificates,
 * request log, conf.json answers and collector store. It then starts two API domains, a collector
 * domain and the nginx file server, all on one certificate and key. Each API request is logged,
 * answered from conf.json, and then reshaped when a mode file for that domain exists. Modes are
 * switched by creating or removing files, so they take effect on the next request without a
 * restart. The env file is removed at the start of construction and written at the end; stop, also
 * run by the destructor, shuts every server down.
 */
#include "UpdateService.hpp"

#include "CollectorStore.hpp"
#include "ConfAnswers.hpp"
#include "HttpsDomain.hpp"
#include "NginxFileServer.hpp"
#include "ReplyInPieces.hpp"
#include "RequestLog.hpp"
#include "ServiceCertificates.hpp"

#include <chrono>
#include <fstream>

namespace hexora::tools {
namespace {
// The number of API domains, named api-0 and api-1; the file server is given the same count.
constexpr int DomainCount = 2;
// How long an API reply takes in the "trickle" mode when its file names no time.
constexpr std::chrono::milliseconds TrickleTime{8000};
// The gap between two bytes in the "drip" mode.
constexpr std::chrono::milliseconds DripInterval{1000};

// The milliseconds a "trickle" switch file holds; TrickleTime when it holds none.
std::chrono::milliseconds trickleTime(const std::filesystem::path& modeFile) {
    long long milliseconds = 0;
    // A missing, empty or non-numeric file leaves 0, and a value of 0 or less falls back to
    // TrickleTime. A file holding 2500 gives 2.5 s.
    std::ifstream(modeFile) >> milliseconds;
    return milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : TrickleTime;
}

std::string joined(const std::vector<std::string>& urls) {
    std::string text;
    for (const auto& url : urls) text += (text.empty() ? "" : ",") + url;
    return text;
}
}  // namespace

UpdateService::UpdateService(const ServiceLayout& layout,
                             const std::function<void(const UpdateService&)>& beforeReady)
    : layout_(layout) {
    std::filesystem::create_directories(layout_.dir);
    // Removing an env file left by an earlier run means a reader waiting for the file never picks
    // up stale URLs.
    std::filesystem::remove(layout_.envFile());
    std::filesystem::create_directories(layout_.logs());
    std::filesystem::create_directories(layout_.modes());
    std::filesystem::create_directories(layout_.files);
    certificates_ = std::make_unique<ServiceCertificates>(layout_.certificates());
    requestLog_ = std::make_unique<RequestLog>(layout_.requestLog());
    answers_ = std::make_unique<ConfAnswers>(layout_.confFile());
    collector_ = std::make_unique<CollectorStore>(layout_.collector());
    for (int index = 0; index < DomainCount; ++index) {
        const auto name = "api-" + std::to_string(index);
        apis_.push_back(std::make_unique<HttpsDomain>(
            name, layout_, certificates_->certFile(), certificates_->keyFile(),
            [this, name](const httplib::Request& request, httplib::Response& response) {
                requestLog_->append(name, request);
                // The answer is set first; trickle and drip only change how the response already
                // filled is sent.
                answers_->answer(request, response);
                std::error_code ignored;
                const auto trickle = layout_.modeFile(name, "trickle");
                // When both mode files exist, both calls run, trickle first.
                if (std::filesystem::exists(trickle, ignored)) sendInPieces(response, trickleTime(trickle));
                if (std::filesystem::exists(layout_.modeFile(name, "drip"), ignored))
                    sendDripping(response, DripInterval);
            }));
    }
    collectorDomain_ = std::make_unique<HttpsDomain>(
        "collector", layout_, certificates_->certFile(), certificates_->keyFile(),
        [this](const httplib::Request& request, httplib::Response& response) {
            requestLog_->append("collector", request);
            collector_->store(request, response);
        });
    files_ = std::make_unique<NginxFileServer>(layout_, certificates_->certFile(), certificates_->keyFile(), DomainCount);
    // Runs once every server is up but before the env file exists, so the callback can use
    // apiUrls() and put state in place before readers see the env file.
    if (beforeReady) beforeReady(*this);
    writeEnvFile();
}

UpdateService::~UpdateService() { stop(); }

std::vector<std::string> UpdateService::apiUrls() const {
    std::vector<std::string> urls;
    for (const auto& api : apis_) urls.push_back(api->url());
    return urls;
}

std::vector<std::string> UpdateService::fileUrls() const { return files_->urls(); }

// The trailing "/" is added here; it is not part of the domain's url().
std::string UpdateService::rumUrl() const { return collectorDomain_->url() + "/"; }

std::filesystem::path UpdateService::caFile() const { return certificates_->caFile(); }

std::vector<std::pair<std::string, std::string>> UpdateService::environment() const {
    return {{"HEXORA_API_URLS", joined(apiUrls())},
            {"HEXORA_FILE_URLS", joined(fileUrls())},
            {"HEXORA_RUM_URL", rumUrl()},
            {"HEXORA_CA_FILE", caFile().string()}};
}

// Turning a mode on writes value into its file, such as a millisecond count for "trickle". Turning
// it off removes the file, and errors are ignored, so removing a mode that is not on does not
// fail.
void UpdateService::setMode(const std::string& domain, const std::string& mode, bool on, const std::string& value) const {
    const auto file = layout_.modeFile(domain, mode);
    if (on) {
        std::ofstream{file} << value;
    } else {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

void UpdateService::writeEnvFile() const {
    // The same ".part" and rename pattern as in SampleState, so a reader never sees a half-written
    // env file.
    const auto temporary = layout_.envFile().string() + ".part";
    {
        std::ofstream out(temporary);
        for (const auto& [name, value] : environment()) out << name << "=" << value << "\n";
        // These four lines are not part of environment(). They name the state paths a client needs
        // to change answers, collector data or modes.
        out << "HEXORA_SERVICE_FILES=" << layout_.files.string() << "\n";
        out << "HEXORA_SERVICE_CONF=" << layout_.confFile().string() << "\n";
        out << "HEXORA_SERVICE_COLLECTOR=" << layout_.collector().string() << "\n";
        out << "HEXORA_SERVICE_MODES=" << layout_.modes().string() << "\n";
    }
    std::filesystem::rename(temporary, layout_.envFile());
}

void UpdateService::stop() {
    // files_ and collectorDomain_ are checked for null. apis_ needs no check, since an empty
    // vector stops nothing.
    if (files_) files_->stop();
    for (auto& api : apis_) api->stop();
    if (collectorDomain_) collectorDomain_->stop();
}

}  // namespace hexora::tools
