/*
 * Checks which URLs a scope lets through. A URL is parsed, its path is resolved, and scheme, host,
 * port and path are compared with a compiled pattern; a UrlScope then combines allow and deny
 * patterns. The tables hold URLs that look like a match as plain text but lead to another host or
 * path.
 */
#include <gtest/gtest.h>

#include "tq/shell/url_scope.hpp"

namespace {

using tq::shell::parse_url;
using tq::shell::UrlPattern;

// A pattern or URL that does not parse counts as not admitted, so a false result alone cannot tell
// the two apart. Each pattern in the tables therefore also has an admitted row, which shows that
// it compiles.
bool admits(const char* pattern, const char* url) {
    auto p = UrlPattern::compile(pattern);
    auto u = parse_url(url);
    return p && u && p->matches(*u);
}

TEST(UrlScope, MatchesComponentByComponent) {
    struct Case {
        const char* pattern;
        const char* url;
        bool admitted;
    } cases[] = {
        {"https://api.example.com/api/gameinfo/*", "https://api.example.com/api/gameinfo/items?q=1", true},
        {"https://api.example.com/api/gameinfo/*", "https://API.example.com/api/gameinfo/x", true},
        {"https://api.example.com/api/gameinfo/*", "http://api.example.com/api/gameinfo/x", false},
        {"https://api.example.com/api/gameinfo/*", "https://api.example.com/api/other", false},
        // A "*" in the path cannot reach into the host, and a host pattern never admits another host.
        {"https://a.example/*", "https://a.example.evil.com/", false},
        {"https://a.example/*", "https://evil.com/a.example/", false},
        {"https://a.example/*", "https://a.example@evil.com/", false},
        {"https://a.example/*", "https://evil.com#https://a.example/", false},
        {"https://a.example/*", "https://a.example:8443/", false},
        {"https://a.example/*", "https://a.example:443/x", true},
        {"https://*.example.com/*", "https://www.example.com/x", true},
        {"https://*.example.com/*", "https://deep.www.example.com/x", true},
        {"https://*.example.com/*", "https://example.com/x", false},
        {"https://*.example.com/*", "https://evilexample.com/x", false},
        {"https://api.example.com/desktop/discord*", "https://api.example.com/desktop/discord?state=1", true},
        {"https://api.example.com/desktop/discord*", "https://api.example.com/desktop/other", false},
        {"https://github.com/*/releases/tags/*", "https://github.com/o/r/releases/tags/v1", true},
        {"http://127.0.0.1:8080/*", "http://127.0.0.1:8080/x", true},
        {"http://127.0.0.1:8080/*", "http://127.0.0.1:8081/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(admits(c.pattern, c.url), c.admitted) << c.pattern << " " << c.url;
}

TEST(UrlScope, DotSegmentsInAnyEncodingAreResolvedBeforeMatching) {
    // What a WHATWG parser, or a server that decodes before routing, reads as a step up is a step up here.
    struct Case {
        const char* url;
        bool admitted;
    } cases[] = {
        {"https://api.example.com/api/v2/stats/prices/T4_BAG.json?locations=Town", true},
        {"https://api.example.com/api/v2/stats/%2e%2e/%2e%2e/secret", false},
        {"https://api.example.com/api/v2/stats/%2E%2E/%2E%2E/secret", false},
        {"https://api.example.com/api/v2/stats/.%2e/.%2E/secret", false},
        {"https://api.example.com/api/v2/stats/%2e./%2E./secret", false},
        {"https://api.example.com/api/v2/stats/../../secret", false},
        {"https://api.example.com/api/v2/stats/..\\..\\secret", false},
        {"https://api.example.com/api/v2/stats\\..\\..\\secret", false},
        {"https://api.example.com/api/v2/stats/%2e%2e", false},
        {"https://api.example.com/api/v2/stats/..%2f..%2fsecret", false},
        {"https://api.example.com/api/v2/stats/..%5C..%5Csecret", false},
        // Steps that stay inside the scope, and dots that are no step, are fine.
        {"https://api.example.com/api/v2/stats/history/%2e%2e/prices/x.json", true},
        {"https://api.example.com/api/v2/stats/%2e/prices", true},
        {"https://api.example.com/api/v2/stats/prices\\x.json", true},
        {"https://api.example.com/api/v2/stats/...%2e/x", true},
        {"https://api.example.com/api/v2/stats/%252e%252e/x", true},
    };
    // For example, "/api/v2/stats/%2e%2e/%2e%2e/secret" resolves to "/api/secret", outside the
    // pattern, while "stats/history/%2e%2e/prices/x.json" comes back to "stats/prices/x.json"
    // inside it. Decoding happens once: "%252e" becomes the text "%2e" and not a dot. "...%2e" is
    // four dots, which is an ordinary name.
    for (const auto& c : cases)
        EXPECT_EQ(admits("https://api.example.com/api/v2/stats/*", c.url), c.admitted) << c.url;

    // A step up at the end removes "b" and leaves the closing slash.
    EXPECT_EQ(tq::shell::resolved_path("/a/b/%2e%2e"), "/a/");
    EXPECT_EQ(tq::shell::resolved_path("/a/%2E/b/."), "/a/b/");
    // Steps above the root are dropped, so both vanish and "/x" remains.
    EXPECT_EQ(tq::shell::resolved_path("/%2e%2e/%2e%2e/x"), "/x");
    EXPECT_EQ(tq::shell::resolved_path("/a\\b"), "/a/b");
    EXPECT_EQ(tq::shell::resolved_path("/"), "/");
    // An encoded slash may or may not be read as a separator by the server, so there is no one
    // resolved path and the result is empty.
    EXPECT_EQ(tq::shell::resolved_path("/a%2Fb"), std::nullopt);
}

TEST(UrlScope, DenyListWins) {
    tq::shell::UrlScope scope;
    scope.allow.push_back(*UrlPattern::compile("https://*.example.com/*"));
    scope.deny.push_back(*UrlPattern::compile("https://bad.example.com/*"));
    EXPECT_TRUE(scope.admits(*parse_url("https://good.example.com/")));
    // This URL fits both lists, since the allow pattern covers any subdomain; the deny entry
    // decides.
    EXPECT_FALSE(scope.admits(*parse_url("https://bad.example.com/")));
}

TEST(UrlScope, GlobMatch) {
    EXPECT_TRUE(tq::shell::glob_match("*", ""));
    EXPECT_TRUE(tq::shell::glob_match("a*b*c", "aXXbYYc"));
    // The pattern must cover the whole text: here no "c" is left for the end, and "main2" below
    // has a character too many.
    EXPECT_FALSE(tq::shell::glob_match("a*b*c", "aXXbYY"));
    EXPECT_TRUE(tq::shell::glob_match("main", "main"));
    EXPECT_FALSE(tq::shell::glob_match("main", "main2"));
}

}  // namespace
