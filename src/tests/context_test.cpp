/*
 * Checks the built-in application context: its window, content security policy, version and
 * permission set, and also the version parser. Apart from the parser test, each test builds a
 * fresh context with build_app_context(nullptr) and compares it with literal values or with the
 * page's package file, so a deliberate change to the configuration has to be made here too. The
 * permission tests put two kinds of question to the context: whether a window may call a command,
 * and whether a scope admits a URL.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app/build_settings.hpp"
#include "app/context.hpp"
#include "tq/session/market_data.hpp"

namespace {

using namespace tq::app;

// The version the page's package file holds, the one every part of the program reports.
std::string page_version() {
    // A missing or malformed file makes the parse throw, so the calling test fails instead of
    // comparing against an empty version.
    std::ifstream file(TQ_PAGE_PACKAGE);
    const auto package = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
    return package.at("version").get<std::string>();
}

TEST(Context, BuiltInConfiguration) {
    Context c = build_app_context(nullptr);
    EXPECT_EQ(c.identifier, "com.qorvelan.tqmanager");
    EXPECT_EQ(c.version.text(), page_version());
    EXPECT_EQ(c.window.label, "main");
    EXPECT_EQ(c.window.width, 1320);
    EXPECT_EQ(c.window.min_height, 600);
    EXPECT_FALSE(c.window.visible);
    EXPECT_FALSE(c.window.decorations);
    EXPECT_EQ(c.window.background[0], 0x0D);
    // ASSERT ends the test on a wrong count, because front() and back() below are undefined on an
    // empty list.
    ASSERT_EQ(c.csp.directives.size(), 10u);
    EXPECT_EQ(c.csp.directives.front().name, "base-uri");
    EXPECT_EQ(c.csp.directives.back().name, "style-src");
    EXPECT_EQ(c.csp.directives.back().sources, "'self' 'unsafe-inline'");
    EXPECT_EQ(c.csp.dangerous_disable_modification, std::vector<std::string>{"style-src"});
}

TEST(Context, OneVersionForTheAppTheUserAgentAndThePage) {
    const std::string version = page_version();
    Context c = build_app_context(nullptr);
    EXPECT_EQ(c.version.text(), version);
    EXPECT_EQ(c.package.version, c.version);
    const std::string agent = tq::session::built_user_agent();
    EXPECT_TRUE(agent.starts_with("tolvane-manager/" + version + " (+")) << agent;
    // The release page always has an address, so the agent never ends in "(+)".
    EXPECT_TRUE(agent.ends_with(")")) << agent;
    EXPECT_FALSE(agent.ends_with("(+)")) << agent;
}

TEST(Context, PermissionSetHasItsKeysForWindowMainOnly) {
    Context c = build_app_context(nullptr);
    const auto& p = c.permissions;
    // The exact totals make a command added on its own fail here until the number is changed on
    // purpose.
    EXPECT_EQ(p.commands.size(), 178u);
    EXPECT_EQ(own_command_names().size(), 37u);
    EXPECT_EQ(p.commands.at("plugin:window|internal_toggle_maximize").size(), 2u);
    EXPECT_EQ(p.check("plugin:opener|open_url", "main", true).value(), (std::vector<int>{1, 7}));
    EXPECT_EQ(p.check("plugin:http|fetch_send", "main", true).value(), (std::vector<int>{4}));
    // Each key is tried three ways: it passes for window main with the last argument true, and is
    // refused when either the label or that argument differs.
    for (const auto& [key, entries] : p.commands) {
        EXPECT_TRUE(p.check(key, "main", true)) << key;
        EXPECT_FALSE(p.check(key, "overlay", true)) << key;
        EXPECT_FALSE(p.check(key, "main", false)) << key;
    }
    // Saving files only through the own commands; the updater and window state never from the page.
    for (const char* refused :
         {"plugin:dialog|save", "plugin:fs|write_file", "plugin:updater|install",
          "plugin:window-state|save_window_state", "plugin:opener|reveal_item_in_dir"}) {
        EXPECT_FALSE(p.check(refused, "main", true)) << refused;
    }
}

// The page asks each market-data host of the build settings for prices, histories and gold: the five HTTP
// scopes let those addresses through and no other host's, so a price read never fails on the program's side.
TEST(Context, HttpScopesAdmitThePriceAddressesOfEveryMarketHostNamed) {
    namespace bs = build_settings;
    const Context c = build_app_context(nullptr);
    const auto admitted = [&](const std::string& url) {
        const auto parsed = tq::shell::parse_url(url);
        if (!parsed) return false;
        // Asking scopes 2 to 6 one at a time lets a single refusing scope turn the answer to
        // false.
        for (int scope = 2; scope <= 6; ++scope)
            if (!c.permissions.admits({scope}, *parsed)) return false;
        return true;
    };
    for (const std::string_view host : {bs::market_europe, bs::market_west, bs::market_east}) {
        // A host left empty in the build settings gives no origin to put a path on, so it is
        // skipped.
        if (host.empty()) continue;
        const std::string origin(host);
        for (const char* path : {"/api/v2/stats/prices/T4_BAG,T5_BAG?locations=Thetford&qualities=1",
                                 "/api/v2/stats/history/T4_BAG?time-scale=24&locations=Thetford",
                                 "/api/v2/stats/gold.json?count=24"})
            EXPECT_TRUE(admitted(origin + path)) << origin << path;
        // The host alone is not enough: another path on the same origin is refused.
        EXPECT_FALSE(admitted(origin + "/api/v3/orders")) << origin;
    }
    EXPECT_FALSE(admitted("https://prices.elsewhere.example/api/v2/stats/prices/T4_BAG"));
}

TEST(Context, Versions) {
    EXPECT_EQ(parse_version("1.2.3")->text(), "1.2.3");
    EXPECT_EQ(parse_version("v10.0.1")->text(), "10.0.1");
    // A suffix after a hyphen is accepted, while letters joined straight to the patch number, as
    // in 1.2.3x, are refused below.
    EXPECT_TRUE(parse_version("1.0.0-beta.1"));
    for (const char* bad : {"", "1", "1.2", "1.2.x", "a.b.c", "1.2.3x"})
        EXPECT_FALSE(parse_version(bad)) << bad;
    // The minor number decides before the patch number: 0 is below 1, so the 9 no longer counts.
    EXPECT_LT(*parse_version("1.0.9"), *parse_version("1.1.0"));
}

}  // namespace
