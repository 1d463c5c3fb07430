/*
 * Reads and writes string entries of a named preference suite, storing both key and value either
 * as given or as standard Base64 text through OpenSSL's block codec. Every read and write opens
 * the suite afresh through the platform preference store. getString encodes the key exactly as
 * setString does, so a lookup finds what a write stored under the same key. Decoding falls back to
 * the stored text when it is not strict Base64, and decoded bytes pass through ICU so the result
 * is always well-formed UTF-8. agent() hands out one function-local static Agent for the game
 * suite.
 */
#include "services/file/PlayerPrefsHelper.hpp"

#include "platform/PreferenceStore.hpp"
#include "services/internal/Log.hpp"

#include <openssl/evp.h>
#include <unicode/unistr.h>

#include <climits>
#include <vector>

namespace hexora::PlayerPrefsHelper {
namespace {
bool isBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string asUtf8Text(const std::string& bytes) {
    std::string text;
    icu::UnicodeString::fromUTF8(bytes).toUTF8String(text);
    return text;
}
}  // namespace

std::string base64Encode(const std::string& bytes) {
    if (bytes.empty()) return "";
    // EVP_EncodeBlock takes and returns an int, so the input is capped to keep the output within
    // int: at the cap of 1610612730 bytes the text is 4 * 536870910 = 2147483640 characters, just
    // under INT_MAX.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4 * 3 - 3)) return "";
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends; for example, 5 bytes need 8 + 1.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL.
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

std::optional<std::string> base64Decode(const std::string& text) {
    if (text.empty()) return std::string();
    // With the length now a multiple of four and non-zero, text.size() - 2 below is a valid index.
    if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    std::size_t padding = 0;
    if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    // Only the characters before the padding are checked, so an "=" anywhere else, or any white
    // space (which EVP_DecodeBlock would otherwise skip), rejects the text.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Letter(text[i])) return std::nullopt;
    }
    // EVP_DecodeBlock writes three bytes per group, counting padded positions as zero bytes; for
    // example, "QQ==" gives 3 bytes, and subtracting the 2 padding bytes leaves 1.
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    // A negative length means OpenSSL rejected the text.
    if (length < 0 || static_cast<std::size_t>(length) < padding) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length) - padding);
}

std::optional<Agent::Encoding> Agent::encodingFromRaw(int raw) {
    switch (raw) {
    case 0: return Encoding::None;
    case 1: return Encoding::Base64;
    default: return std::nullopt;
    }
}

Agent::Agent(std::string suiteName, Encoding encoding) : suiteName_(std::move(suiteName)), encoding_(encoding) {}

std::string Agent::encoded(const std::string& text) const {
    // Keys and values pass through the same codec, so stored keys are Base64 too.
    return encoding_ == Encoding::Base64 ? base64Encode(text) : text;
}

std::string Agent::getString(const std::string& key) const {
    const auto suite = platform::PreferenceStore::current()->open(suiteName_);
    if (!suite) return "";
    const std::string stored = suite->stringForKey(encoded(key)).value_or("");
    // Without an encoding, the stored text is returned unchanged.
    if (encoding_ == Encoding::None) return stored;
    const auto decoded = base64Decode(stored);
    // A value that is not strict Base64 is returned as stored rather than dropped.
    if (!decoded) return stored;
    return asUtf8Text(*decoded);
}

void Agent::setString(const std::string& key, const std::string& value) const {
    const auto suite = platform::PreferenceStore::current()->open(suiteName_);
    if (!suite) return;
    const platform::SuiteWrite write = suite->setString(encoded(key), encoded(value));
    // A non-empty keptAside path means the store replaced an unreadable suite file while writing;
    // the write itself still went ahead.
    if (!write.keptAside.empty()) {
        Log::warning("Preference suite " + suiteName_ + " could not be read; it is kept as " +
                     write.keptAside.string() + " and a new one is written");
    }
    if (write.outcome == platform::SuiteWrite::Outcome::Refused) {
        // The warning names the plain key, not its encoded form.
        Log::warning("Preference suite " + suiteName_ + ": " + key + " is not written: " + write.reason);
    }
}

const Agent& agent() {
    // A function-local static is built once, on first call, even when the first calls come from
    // several threads.
    static const Agent shared(GameSuiteName, Agent::Encoding::Base64);
    return shared;
}

}  // namespace hexora::PlayerPrefsHelper
