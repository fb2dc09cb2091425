// Reading the request head out of bytes, whole or in pieces.

#include "tq/overlay/request_head.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tq::overlay {
namespace {

// Checks how received bytes become a request: one function finds where the head ends, the other
// splits a complete head into method, path, token and host, or gives nothing. The search is called
// on growing prefixes of the same bytes with one `scanned` count carried between calls, so a line
// end split across two pieces must still be found.
TEST(FindHeadEnd, FindsTheFirstEmptyLineHoweverTheBytesArrive) {
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\n\r\nbody";
    for (std::size_t piece = 1; piece <= head.size(); ++piece) {
        std::size_t scanned = 0;
        std::optional<std::size_t> end;
        // The bound runs one piece past the size, so the last prefix is the whole text whatever
        // the piece.
        for (std::size_t got = piece; !end && got <= head.size() + piece; got += piece) {
            end = find_head_end(std::string_view(head).substr(0, std::min(got, head.size())), scanned);
        }
        ASSERT_TRUE(end) << piece;
        EXPECT_EQ(*end, head.size() - 4) << piece;
    }
    std::size_t scanned = 0;
    EXPECT_FALSE(find_head_end("GET / HTTP/1.1\r\nHost: a\r\n", scanned));
    scanned = 0;
    // A line of carriage returns alone is empty once they are stripped.
    EXPECT_EQ(find_head_end("GET /\n\r\r\nrest", scanned), 9u);
}

TEST(ParseRequestHead, ReadsMethodPathTokenAndHost) {
    struct Case {
        std::string head;
        std::string method, path;
        std::optional<std::string> token, host;
    };
    // The token keeps its bytes as sent (`%41` stays undecoded), and the first `k` or Host line
    // wins. Two spaces after POST leave an empty path; in `/a?b?k=1` the key is `b?k`, so there is
    // no token.
    const Case cases[] = {
        {"GET /overlay?k=abc HTTP/1.1\r\nHost: x:1\r\n\r\n", "GET", "/overlay", "abc", "x:1"},
        {"GET /events?a=1&k=%41&k=2\r\n\r\n", "GET", "/events", "%41", std::nullopt},
        {"GET /events?a=k=1&kk=2\r\nhost:a\r\nHOST: b\r\n\r\n", "GET", "/events", std::nullopt, "a"},
        {"POST  /x\r\nNo colon here\r\n Host :\t spaced \r\n\r\n", "POST", "", std::nullopt, "spaced"},
        {"GET /?k=\n\n", "GET", "/", "", std::nullopt},
        {"GET /a?b?k=1 extra words\r\n\r\n", "GET", "/a", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const auto head = parse_request_head(c.head);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->method, c.method);
        EXPECT_EQ(head->path, c.path);
        EXPECT_EQ(head->token ? std::optional<std::string>(*head->token) : std::nullopt, c.token);
        EXPECT_EQ(head->host ? std::optional<std::string>(*head->host) : std::nullopt, c.host);
    }
}

TEST(ParseRequestHead, RefusesMalformedHeads) {
    // The UTF-8 cases are a stray byte, a sequence cut short, a surrogate and an overlong form.
    for (const char* head : {"\r\n", "GET\r\n\r\n", "GET /\r\nX: \xFF\r\n\r\n", "GET /\r\nHost: a\r\n",
                             "GET /\xE2\x82\r\n\r\n", "GET /\xED\xA0\x80\r\n\r\n", "GET /\xC0\xAF\r\n\r\n"}) {
        EXPECT_FALSE(parse_request_head(head)) << head;
    }
    EXPECT_TRUE(parse_request_head("GET /\xE2\x82\xAC\xF0\x9F\x98\x80\r\n\r\n"));
}

}  // namespace
}  // namespace tq::overlay
