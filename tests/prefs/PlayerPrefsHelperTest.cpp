/*
 * Tests for the PlayerPrefsHelper Base64 codec and for Agent, which stores each key and value of a
 * suite, Base64-encoded or as given, in the platform preference store and reads them back. Most
 * tests put in a scoped fake store so they can inspect raw entries, count writes or make a suite
 * unopenable. The last test installs the real plist store over a temporary folder and captures the
 * log to check which write problems are reported.
 */
#include "platform/PlistPreferenceStore.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "support/FakePreferenceStore.hpp"
#include "support/LogCapture.hpp"
#include "support/ScopedLayer.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

namespace hexora::PlayerPrefsHelper {
namespace {

// Builds long expected encodings by concatenation; a count of zero or less gives an empty string.
std::string repeatedText(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(PlayerPrefsCodec, EncodesStandardPaddedBase64) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The 100-byte case traces as 33 whole three-byte groups, each "eHh4", covering 99 bytes, then
    // one leftover byte that encodes to two characters plus "==".
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"LAUNCHER_PROC_ID", "TEFVTkNIRVJfUFJPQ19JRA=="},
        {"4242", "NDI0Mg=="},
        {std::string("\xFB\xFF\x00", 3), "+/8A"},
        // Long input gets no line breaks.
        {std::string(100, 'x'), repeatedText("eHh4", 33) + "eA=="},
    };
    // Every case is checked in both directions, so this table also pins decoding of valid padded
    // text.
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(PlayerPrefsCodec, DecodesStrictly) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    // Rejected inputs: a length that is not a multiple of four, whitespace anywhere, too much or
    // misplaced padding, data after padding, and the URL-safe characters '-' and '_'.
    const Case cases[] = {
        {"", std::string()},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"+/8A", std::string("\xFB\xFF\x00", 3)},
        {"123", std::nullopt},
        {"Zg=", std::nullopt},
        {"Zg", std::nullopt},
        {"Zg==\n", std::nullopt},
        {" Zg==", std::nullopt},
        {"Z g=", std::nullopt},
        {"Z===", std::nullopt},
        {"=Zg=", std::nullopt},
        {"Zg==Zg==", std::nullopt},
        {"Zm-_", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
}

// Only 0 and 1 map to an encoding; any other raw value, negative ones included, gives nullopt.
TEST(PlayerPrefsAgent, EncodingRawValues) {
    EXPECT_EQ(Agent::encodingFromRaw(0), Agent::Encoding::None);
    EXPECT_EQ(Agent::encodingFromRaw(1), Agent::Encoding::Base64);
    EXPECT_EQ(Agent::encodingFromRaw(2), std::nullopt);
    EXPECT_EQ(Agent::encodingFromRaw(-1), std::nullopt);
}

TEST(PlayerPrefsAgent, SharedAgentIsTheGameSuiteWithBase64) {
    EXPECT_EQ(agent().suiteName(), "com.tarq.hexora.mac.game");
    EXPECT_EQ(agent().encoding(), Agent::Encoding::Base64);
    // Equal addresses show that each call returns the same shared instance.
    EXPECT_EQ(&agent(), &agent());
}

TEST(PlayerPrefsAgent, StoresKeyAndValueAsBase64AndReadsThemBack) {
    test::ScopedPreferenceStore scoped;
    agent().setString("LAUNCHER_PROC_ID", "4242");
    const auto entries = scoped->entries(GameSuiteName);
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"TEFVTkNIRVJfUFJPQ19JRA==", "NDI0Mg=="}}));
    EXPECT_EQ(agent().getString("LAUNCHER_PROC_ID"), "4242");
    // A key that was never written reads as an empty string rather than failing.
    EXPECT_EQ(agent().getString("NEVER_WRITTEN"), "");
}

TEST(PlayerPrefsAgent, ReadsWhatOtherWritersStored) {
    test::ScopedPreferenceStore scoped;
    auto& store = *scoped;
    // Only the key is encoded here, so the raw value is stored as given and can be planted as text
    // that is not valid Base64.
    const auto put = [&](const std::string& key, const std::string& raw) {
        store.put(GameSuiteName, base64Encode(key), raw);
    };
    put("PLAIN", "123");                                  // not Base64: as stored
    put("EMPTY", "");                                     // empty decodes to empty
    put("NOT_UTF8", base64Encode("a\xFF" "b"));           // replacement character
    put("UNICODE", base64Encode("h\u00E9llo \u65E5"));
    put("HYPHENS", "ab-c");                                // URL-safe alphabet is not Base64
    EXPECT_EQ(agent().getString("PLAIN"), "123");
    EXPECT_EQ(agent().getString("EMPTY"), "");
    // The byte 0xFF is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(agent().getString("NOT_UTF8"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(agent().getString("UNICODE"), "h\u00E9llo \u65E5");
    EXPECT_EQ(agent().getString("HYPHENS"), "ab-c");
    // Keys are looked up encoded: a plain key is not found.
    store.put(GameSuiteName, "RAWKEY", base64Encode("x"));
    // The agent encodes "RAWKEY" before looking it up, so the key stored unencoded never matches.
    EXPECT_EQ(agent().getString("RAWKEY"), "");
}

TEST(PlayerPrefsAgent, SuiteThatCannotBeOpenedReadsEmptyAndDropsWrites) {
    test::ScopedPreferenceStore scoped;
    scoped->put(GameSuiteName, base64Encode("GUID"), base64Encode("kept"));
    // While the suite cannot be opened, reads give empty and writes reach nothing; reopening it
    // afterwards shows the stored value survived.
    scoped->setUnopenable(GameSuiteName);
    EXPECT_EQ(agent().getString("GUID"), "");
    agent().setString("GUID", "new");
    EXPECT_EQ(scoped->writes(), 0);
    scoped->setUnopenable(GameSuiteName, false);
    EXPECT_EQ(agent().getString("GUID"), "kept");
}

TEST(PlayerPrefsAgent, WithoutEncodingKeysAndValuesAreStoredAsTheyAre) {
    test::ScopedPreferenceStore scoped;
    // With Encoding::None the value "Zg==" is stored and returned unchanged, not decoded.
    const Agent plain("com.example.plain", Agent::Encoding::None);
    plain.setString("k", "Zg==");
    EXPECT_EQ(scoped->entries("com.example.plain"), (std::map<std::string, std::string>{{"k", "Zg=="}}));
    EXPECT_EQ(plain.getString("k"), "Zg==");
}

// The writes a user may need to know of are logged: an unreadable suite kept
// aside, and a suite file (or a link that leads to none) left as it is
// without the launcher's entry.
TEST(PlayerPrefsAgent, KeepingASuiteAsideAndARefusedWriteAreLogged) {
    test::TempDir dir;
    // The real plist store, rooted at the temporary folder, stands in as the PreferenceStore the
    // agents write through.
    test::ScopedLayer<platform::PreferenceStore, platform::PlistPreferenceStore> store{dir.path()};
    const Agent agent("s", Agent::Encoding::Base64);
    // Damaged bytes make the first write keep the file aside as s.plist.unreadable before writing
    // a new suite.
    dir.write("s.plist", "damaged");
    {
        test::LogCapture log;
        agent.setString("GUID", "1");
        // On failure, the first captured line is printed to show what was logged instead.
        EXPECT_TRUE(log.contains("Preference suite s could not be read; it is kept as " + (dir / "s.plist.unreadable").string()))
            << (log.lines().empty() ? "" : log.lines().front().text);
    }
    // A folder named t.plist makes the write be refused and logged.
    std::filesystem::create_directories(dir / "t.plist");
    {
        test::LogCapture log;
        Agent("t", Agent::Encoding::Base64).setString("GUID", "1");
        EXPECT_TRUE(log.contains("Preference suite t: GUID is not written: " + (dir / "t.plist").string() +
                                 " is not a file; it is left as it is"));
    }
    // A link to a path that does not exist is refused too, with its own message.
    std::filesystem::create_symlink("missing/u.plist", dir / "u.plist");
    {
        test::LogCapture log;
        Agent("u", Agent::Encoding::Base64).setString("GUID", "1");
        EXPECT_TRUE(log.contains("Preference suite u: GUID is not written: " + (dir / "u.plist").string() +
                                 " is a symbolic link that leads to no file"));
    }
    // An ordinary write is not logged; the GUID read afterwards shows the first write was stored
    // after the damaged file was kept aside.
    test::LogCapture quiet;
    agent.setString("DATE", "2");
    EXPECT_TRUE(quiet.lines().empty());
    EXPECT_EQ(agent.getString("GUID"), "1");
}

}  // namespace
}  // namespace hexora::PlayerPrefsHelper
