/*
 * Tests how endpoint URLs are parsed and chosen, and how ApiDomains builds shared domain lists
 * from them. Endpoints::splitUrls turns comma-separated text into trimmed, non-empty URLs. The URL
 * getters use the compiled-in defaults unless the environment supplies a value and overrides are
 * enabled. ApiDomains holds no lists until createLists, which builds them from the endpoints or
 * from given lists; a later call swaps in fresh lists while earlier holders keep theirs.
 */
#include "platform/Endpoints.hpp"
#include "services/api/ApiDomains.hpp"
#include "support/RunState.hpp"
#include "support/ScopedEnv.hpp"

#include <gtest/gtest.h>

namespace hexora {

namespace {
// The fixture's run state lets each test start with no lists, as the first ApiDomains test relies
// on.
class ApiDomainsTest : public test::RunStateFixture {};
}  // namespace

TEST(Endpoints, SplitUrls) {
    struct Case {
        const char* text;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"https://a.example,https://b.example", {"https://a.example", "https://b.example"}},
        {" https://a.example , https://b.example ", {"https://a.example", "https://b.example"}},
        {"https://only.example", {"https://only.example"}},
        {",,https://a.example,,", {"https://a.example"}},
        {"", {}},
        {" , ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::Endpoints::splitUrls(c.text), c.urls) << c.text;
}

TEST(Endpoints, CompiledInValuesWithoutEnvironment) {
    test::ScopedEnv api("HEXORA_API_URLS", std::nullopt);
    test::ScopedEnv file("HEXORA_FILE_URLS", std::nullopt);
    test::ScopedEnv rum("HEXORA_RUM_URL", std::nullopt);
    test::ScopedEnv ca("HEXORA_CA_FILE", std::nullopt);
    EXPECT_EQ(platform::Endpoints::apiUrls(), platform::Endpoints::splitUrls(HEXORA_DEFAULT_API_URLS));
    EXPECT_EQ(platform::Endpoints::fileUrls(), platform::Endpoints::splitUrls(HEXORA_DEFAULT_FILE_URLS));
    // Each compiled-in list holds two URLs, so changing the defaults' count breaks these checks.
    EXPECT_EQ(platform::Endpoints::apiUrls().size(), 2u);
    EXPECT_EQ(platform::Endpoints::fileUrls().size(), 2u);
    EXPECT_EQ(platform::Endpoints::rumUrl(), HEXORA_DEFAULT_RUM_URL);
    // With HEXORA_CA_FILE unset, no CA file is returned.
    EXPECT_FALSE(platform::Endpoints::caFile());
}

TEST(Endpoints, EnvironmentReplacesThemWhenAllowed) {
    test::ScopedEnv api("HEXORA_API_URLS", "https://127.0.0.1:4001,https://localhost:4001");
    test::ScopedEnv file("HEXORA_FILE_URLS", "https://127.0.0.1:4002");
    test::ScopedEnv rum("HEXORA_RUM_URL", "https://127.0.0.1:4003/");
    test::ScopedEnv ca("HEXORA_CA_FILE", "/tmp/test-ca.pem");
    // When the build disables overrides, the environment is ignored, so only the defaults are
    // checked.
    if (!platform::Endpoints::overridesEnabled()) {
        EXPECT_EQ(platform::Endpoints::apiUrls(), platform::Endpoints::splitUrls(HEXORA_DEFAULT_API_URLS));
        EXPECT_FALSE(platform::Endpoints::caFile());
        return;
    }
    EXPECT_EQ(platform::Endpoints::apiUrls(),
              (std::vector<std::string>{"https://127.0.0.1:4001", "https://localhost:4001"}));
    EXPECT_EQ(platform::Endpoints::fileUrls(), std::vector<std::string>{"https://127.0.0.1:4002"});
    EXPECT_EQ(platform::Endpoints::rumUrl(), "https://127.0.0.1:4003/");
    EXPECT_EQ(platform::Endpoints::caFile(), "/tmp/test-ca.pem");
}

// A value that splits into no URL, or an empty RUM URL, counts as absent and the defaults remain.
TEST(Endpoints, EnvironmentWithoutAnyUrlKeepsTheCompiledInList) {
    test::ScopedEnv api("HEXORA_API_URLS", " , ");
    test::ScopedEnv rum("HEXORA_RUM_URL", "");
    EXPECT_EQ(platform::Endpoints::apiUrls(), platform::Endpoints::splitUrls(HEXORA_DEFAULT_API_URLS));
    EXPECT_EQ(platform::Endpoints::rumUrl(), HEXORA_DEFAULT_RUM_URL);
}

TEST_F(ApiDomainsTest, AbsentUntilCreatedThenFromTheEndpoints) {
    EXPECT_EQ(ApiDomains::apiList(), nullptr);
    EXPECT_EQ(ApiDomains::fileList(), nullptr);

    test::ScopedEnv api("HEXORA_API_URLS", "https://api-a.test,https://api-b.test");
    test::ScopedEnv file("HEXORA_FILE_URLS", "https://cdn-a.test,https://cdn-b.test");
    // Without arguments the lists come from Endpoints, so the environment above applies when
    // overrides are on.
    ApiDomains::createLists();
    ASSERT_NE(ApiDomains::apiList(), nullptr);
    ASSERT_NE(ApiDomains::fileList(), nullptr);
    EXPECT_EQ(ApiDomains::apiList()->urls(), platform::Endpoints::apiUrls());
    EXPECT_EQ(ApiDomains::fileList()->urls(), platform::Endpoints::fileUrls());
    EXPECT_EQ(ApiDomains::apiList()->currentIndex(), 0);
    EXPECT_EQ(ApiDomains::fileList()->currentIndex(), 0);
    // Separate lists, so moving one current index never moves the other.
    EXPECT_NE(ApiDomains::apiList(), ApiDomains::fileList());
}

TEST_F(ApiDomainsTest, SharedByReferenceAndReplacedByASecondSetup) {
    ApiDomains::createLists({"https://a.test", "https://b.test"}, {"https://c.test", "https://d.test"});
    const auto first = ApiDomains::apiList();
    // The list is shared by pointer: a change made through one holder is seen by every other.
    ApiDomains::apiList()->setCurrentIndex(1);
    EXPECT_EQ(first->currentIndex(), 1);

    ApiDomains::createLists({"https://a.test", "https://b.test"}, {"https://c.test", "https://d.test"});
    // A second setup creates new lists starting at index 0 instead of resetting the old one.
    EXPECT_NE(ApiDomains::apiList(), first);
    EXPECT_EQ(ApiDomains::apiList()->currentIndex(), 0);
    EXPECT_EQ(first->currentIndex(), 1);  // an old holder keeps a working list
}

}  // namespace hexora
