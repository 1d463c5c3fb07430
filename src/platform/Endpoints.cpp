/*
 * Resolves each server setting by taking an environment variable, when the build allows overrides,
 * over the value compiled in. A URL list goes through splitUrls() either way, so the compiled-in
 * list is trimmed and cleared of empty entries just as an environment one is. Nothing is cached:
 * the environment is read again on every call.
 */
#include "platform/Endpoints.hpp"

#include <cstdlib>

namespace hexora::platform {
namespace {

std::optional<std::string> overrideOf(const char* name) {
    if (!Endpoints::overridesEnabled()) return std::nullopt;
    const char* value = std::getenv(name);
    // An unset variable and one set to the empty string both count as no override.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

/// The environment's list when it names at least one URL, else the compiled-in one.
std::vector<std::string> urlList(const char* variable, const char* compiledIn) {
    if (auto text = overrideOf(variable)) {
        auto urls = Endpoints::splitUrls(*text);
        // A variable holding only commas and blanks, such as " , ", splits to nothing, and the
        // compiled-in list is used instead.
        if (!urls.empty()) return urls;
    }
    return Endpoints::splitUrls(compiledIn);
}

}  // namespace

bool Endpoints::overridesEnabled() { return HEXORA_ENDPOINT_OVERRIDES != 0; }

std::vector<std::string> Endpoints::splitUrls(std::string_view text) {
    std::vector<std::string> urls;
    constexpr std::string_view blanks = " \t\r\n";
    while (true) {
        const auto comma = text.find(',');
        auto entry = text.substr(0, comma);
        const auto first = entry.find_first_not_of(blanks);
        if (first != std::string_view::npos) {
            // find_last_not_of cannot return npos here, because `first` found a character that is
            // not blank. Trace: " a.com , ,b" gives "a.com", drops the blank middle entry, then
            // gives "b".
            entry = entry.substr(first, entry.find_last_not_of(blanks) - first + 1);
            urls.emplace_back(entry);
        }
        // The last entry has no comma after it. A trailing comma leaves an empty final entry,
        // which the check above drops.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return urls;
}

std::vector<std::string> Endpoints::apiUrls() { return urlList("HEXORA_API_URLS", HEXORA_DEFAULT_API_URLS); }

std::vector<std::string> Endpoints::fileUrls() { return urlList("HEXORA_FILE_URLS", HEXORA_DEFAULT_FILE_URLS); }

std::string Endpoints::rumUrl() {
    if (auto url = overrideOf("HEXORA_RUM_URL")) return *url;
    return HEXORA_DEFAULT_RUM_URL;
}

std::optional<std::string> Endpoints::caFile() { return overrideOf("HEXORA_CA_FILE"); }

}  // namespace hexora::platform
