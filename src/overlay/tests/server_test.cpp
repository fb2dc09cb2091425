// The server against request heads sent over real sockets on 127.0.0.1.

#include "tq/overlay/server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http_client.hpp"
#include "tq/overlay/files.hpp"

namespace tq::overlay {
namespace {

using namespace std::chrono_literals;
using testing::body_of;
using testing::Connection;
using testing::header_of;
using testing::status_line;

// Starts overlay servers on loopback ports the system picks and checks what clients get back:
// status, headers, bodies, event stream text, and whether the connection closes. Tests on the
// fixture share its short times, while those that need other times build an `OwnServer` or start a
// server directly. Views reach the streams through a shared slot that `publish` fills, and
// `wait_for_clients` polls the server's count, because places are taken and freed on other
// threads. A server is stopped before its remaining clients are waited for.
constexpr std::string_view token = "0123456789abcdef0123456789abcdef";

// The bounds in the tests lean on these values: a silent client must wait at least 350ms for its
// 400ms head time, and a ping must come well within 2s. Changing one here means checking those
// bounds too.
OverlayServerOptions short_times() {
    OverlayServerOptions options;
    options.head_timeout = 400ms;
    options.keep_alive = 300ms;
    options.drain_time = 300ms;
    return options;
}

// A head time far beyond any test's length, so a slow head stays open until the test ends it.
OverlayServerOptions heads_may_take_their_time() {
    OverlayServerOptions options = short_times();
    options.head_timeout = 60s;
    return options;
}

void publish(OverlayViewSlot& slot, std::string text) {
    {
        // The text and its version change under one lock, so a stream holding the lock never sees
        // one without the other. Each call makes a new string, so a reader still holding the
        // previous pointer keeps its text intact.
        std::lock_guard lock(slot.mutex);
        slot.view = std::make_shared<const std::string>(std::move(text));
        ++slot.version;
    }
    // Notified after the lock is released, so a woken thread does not at once block on the mutex.
    slot.changed.notify_all();
}

// Waits until the server serves `count` connections (or a second passes).
bool wait_for_clients(const OverlayServer& server, unsigned count) {
    // At most 200 sleeps of 10ms, so a count that never comes is given up after about two seconds.
    for (int i = 0; i < 200 && server.clients() != count; ++i)
        std::this_thread::sleep_for(10ms);
    return server.clients() == count;
}

// A server with times of the test's own choosing, stopped at the end of the test.
struct OwnServer {
    // A failed start is recorded with EXPECT, since ASSERT returns from the function and cannot be
    // used in a constructor. `server` then stays empty, which is why each test asserts it before
    // going on.
    explicit OwnServer(const OverlayServerOptions& options) {
        auto started = start_overlay_server(0, std::string(token), view, options);
        EXPECT_TRUE(started.ok()) << started.error().message();
        if (started.ok()) server.emplace(std::move(started).value());
        host = server ? "127.0.0.1:" + std::to_string(server->port()) : "";
    }
    // Deleting the copy operations also keeps the compiler from adding moves, so one destructor
    // alone stops the server.
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    ~OwnServer() {
        if (server) stop_overlay_server(*server);
    }
    std::uint16_t port() const { return server->port(); }
    /// Sends a request for the event stream; `within` bounds the wait for its ": ready".
    Connection open_stream(std::chrono::milliseconds within = 5s) const {
        Connection connection(port());
        connection.send("GET /events?k=" + std::string(token) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        // The result is dropped here, so a wait that runs out shows only in what was received;
        // callers that depend on the greeting look for it in `received()`.
        connection.read_until(": ready\n\n", within);
        return connection;
    }

    std::shared_ptr<OverlayViewSlot> view = std::make_shared<OverlayViewSlot>();
    std::optional<OverlayServer> server;
    std::string host;
};

class OverlayServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = start_overlay_server(0, std::string(token), view, short_times());
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with an empty `server`.
        ASSERT_TRUE(started.ok()) << started.error().message();
        server.emplace(std::move(started).value());
        port = server->port();
        host = "127.0.0.1:" + std::to_string(port);
    }
    void TearDown() override {
        if (server) {
            // Stopping comes first so that no new client is let in while the count falls. The
            // `server` object stays alive through the wait because `clients()` is still read from
            // it, for up to about three seconds.
            stop_overlay_server(*server);
            // Client threads outlive the server; let them end before the next test.
            for (int i = 0; i < 300 && server->clients() > 0; ++i)
                std::this_thread::sleep_for(10ms);
        }
    }

    std::string request(std::string_view bytes) {
        Connection connection(port);
        connection.send(bytes);
        return connection.read_all();
    }
    Connection open_stream() {
        Connection connection(port);
        connection.send("GET /events?k=" + std::string(token) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        connection.read_until(": ready\n\n");
        return connection;
    }

    std::shared_ptr<OverlayViewSlot> view = std::make_shared<OverlayViewSlot>();
    std::optional<OverlayServer> server;
    std::uint16_t port = 0;
    std::string host;
};

std::string_view file_bytes(std::string_view route) {
    const OverlayFile* file = find_overlay_file(route);
    // A route without a file gives an empty view instead of a null access.
    return file ? file->bytes : std::string_view();
}

TEST_F(OverlayServerTest, AnswersEachRequestHeadAsTheRoutesAndChecksSay) {
    const std::string good = "k=" + std::string(token);
    // Same length as the real token and different only in its last character (`f` becomes `0`), so
    // a comparison that leaves out the end would let it through.
    const std::string wrong = "k=" + std::string(token.substr(0, 31)) + "0";
    struct Case {
        std::string name;
        std::string head;
        std::string status;
        std::string type;
        std::string body;
    };
    const std::string html = "text/html; charset=utf-8";
    const std::string plain = "text/plain; charset=utf-8";
    const std::string page(file_bytes("/overlay"));
    const std::string script(file_bytes("/overlay/overlay.js"));
    // `host_line` must bring its own line end. It may be empty, for a head without a Host, or hold
    // further header lines, as the filler and invalid UTF-8 cases do.
    auto get = [&](std::string target, std::string host_line) {
        return "GET " + target + " HTTP/1.1\r\n" + host_line + "User-Agent: test\r\n\r\n";
    };
    const std::string host_line = "Host: " + host + "\r\n";
    // The page and the event stream ask for the token, while the script and fonts are served
    // without it. A good token does not make up for a wrong Host, which gives 403. Answers to a
    // head that was understood name a charset in their plain text type; the 400 answers do not.
    // The filler of 9000 bytes alone passes the 8192 limit in an otherwise valid head.
    const std::vector<Case> cases = {
        {"page with the token", get("/overlay?" + good, host_line), "200 OK", html, page},
        {"page folder with the token", get("/overlay/?" + good, host_line), "200 OK", html, page},
        {"page without a token", get("/overlay", host_line), "401 Unauthorized", plain,
         "This overlay link is out of date"},
        {"page with a wrong token", get("/overlay?" + wrong, host_line), "401 Unauthorized", plain,
         "This overlay link is out of date"},
        {"page with a short token", get("/overlay?k=0123", host_line), "401 Unauthorized", plain,
         "This overlay link is out of date"},
        {"key in upper case", get("/overlay?K=" + std::string(token), host_line), "401 Unauthorized", plain,
         "This overlay link is out of date"},
        {"script with a wrong token", get("/overlay/overlay.js?" + wrong, host_line), "200 OK",
         "text/javascript; charset=utf-8", script},
        {"font", get("/overlay/fonts/geist-latin.woff2", host_line), "200 OK", "font/woff2",
         std::string(file_bytes("/overlay/fonts/geist-latin.woff2"))},
        {"mono font", get("/overlay/fonts/geist-mono-latin.woff2", host_line), "200 OK", "font/woff2",
         std::string(file_bytes("/overlay/fonts/geist-mono-latin.woff2"))},
        {"page route in another case", get("/Overlay?" + good, host_line), "404 Not Found", plain,
         "Not found"},
        {"page file name", get("/overlay/index.html?" + good, host_line), "404 Not Found", plain,
         "Not found"},
        {"events with an empty token", get("/events?k=", host_line), "401 Unauthorized", plain,
         "This overlay link is out of date"},
        {"no Host line", get("/overlay?" + good, ""), "403 Forbidden", plain, "Unknown host"},
        {"Host without a port", get("/overlay?" + good, "Host: 127.0.0.1\r\n"), "403 Forbidden", plain,
         "Unknown host"},
        {"Host with another port", get("/overlay?" + good, "Host: 127.0.0.1:1\r\n"), "403 Forbidden", plain,
         "Unknown host"},
        {"another host", get("/overlay?" + good, "Host: example.com:" + std::to_string(port) + "\r\n"),
         "403 Forbidden", plain, "Unknown host"},
        {"Host named localhost in capitals",
         get("/overlay?" + good, "hOsT:  LOCALHOST:" + std::to_string(port) + " \r\n"), "200 OK", html, page},
        {"POST of the event stream", "POST /events?" + good + " HTTP/1.1\r\n" + host_line + "\r\n",
         "405 Method Not Allowed", plain, "GET only"},
        {"HEAD of the page", "HEAD /overlay?" + good + " HTTP/1.1\r\n" + host_line + "\r\n",
         "405 Method Not Allowed", plain, "GET only"},
        {"method in lower case", "get /overlay?" + good + " HTTP/1.1\r\n" + host_line + "\r\n",
         "405 Method Not Allowed", plain, "GET only"},
        {"request line of the method alone", "GET\r\n" + host_line + "\r\n", "400 Bad Request", "text/plain",
         "Bad request"},
        {"empty first line", "\r\n" + host_line + "\r\n", "400 Bad Request", "text/plain", "Bad request"},
        {"invalid UTF-8 in a header", get("/overlay?" + good, host_line + "X-Name: \xC3\x28\r\n"),
         "400 Bad Request", "text/plain", "Bad request"},
        {"head that ends before its empty line", "GET /overlay HTTP/1.1\r\n" + host_line, "400 Bad Request",
         "text/plain", "Bad request"},
        {"head over 8192 bytes",
         get("/overlay?" + good, host_line + "X-Filler: " + std::string(9000, 'a') + "\r\n"),
         "400 Bad Request", "text/plain", "Bad request"},
        {"bare line feeds",
         "GET /overlay?" + good + "\n" + host_line.substr(0, host_line.size() - 2) + "\n\n", "200 OK", html,
         page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection(port);
        ASSERT_TRUE(connection.connected());
        connection.send(c.head);
        // A head cut short stays open on the client's side: the server answers once it stops waiting.
        const std::string response = connection.read_all();
        EXPECT_TRUE(connection.closed());
        // Closing a socket with input still unread can send a reset that discards the answer on
        // its way. The head over the limit is the case most likely to leave such input.
        EXPECT_FALSE(connection.reset()) << "the answer must arrive, not a reset";
        EXPECT_EQ(status_line(response), "HTTP/1.1 " + c.status);
        EXPECT_EQ(header_of(response, "Content-Type"), c.type);
        EXPECT_EQ(header_of(response, "Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(header_of(response, "Cache-Control"), "no-store");
        EXPECT_EQ(header_of(response, "Referrer-Policy"), "no-referrer");
        EXPECT_EQ(header_of(response, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(header_of(response, "Connection"), "close");
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not a whole font.
        EXPECT_TRUE(body_of(response) == c.body) << "body of " << body_of(response).size() << " bytes";
    }
}

TEST_F(OverlayServerTest, TheEventStreamOpensForTheTokenWhereverItStandsInTheQuery) {
    // The last query carries a second, wrong `k`, which must not replace the first.
    for (const std::string& query :
         {"k=" + std::string(token), "a=1&k=" + std::string(token), "k=" + std::string(token) + "&k=wrong"}) {
        SCOPED_TRACE(query);
        Connection connection(port);
        connection.send("GET /events?" + query + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        const std::string head = connection.read_until(": ready\n\n");
        // The whole text is compared, so an added header fails too. There is no Content-Length
        // because the stream has no known end, and `: ready` is a comment line in the event stream
        // format, which a browser does not pass on as an event.
        EXPECT_EQ(
            head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "Referrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\nConnection: keep-alive\r\n"
            "\r\n: ready\n\n");
    }
}

TEST_F(OverlayServerTest, AHeadArrivingLateIsServedAndOneTooSlowGets400) {
    {
        Connection late(port);
        // Well inside the 400ms head time, so the wait alone must not cost the client its answer.
        std::this_thread::sleep_for(150ms);
        late.send("GET /overlay/overlay.js HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        EXPECT_EQ(status_line(late.read_all()), "HTTP/1.1 200 OK");
    }
    {
        Connection silent(port);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(status_line(silent.read_all()), "HTTP/1.1 400 Bad Request");
        // The clock starts only after the connection is made, when the server's own may already be
        // running, so the bound sits 50ms below the head time.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 350ms);
    }
    {
        // A head trickling in a byte at a time is bounded as a whole, not per read.
        Connection trickle(port);
        // Some 70 bytes at 20ms each take about 1.4s to send, far beyond the 400ms for a head,
        // though no single gap comes near it. A limit that restarted at each read would never run
        // out here.
        const std::string head =
            "GET /overlay/overlay.js HTTP/1.1\r\nHost: " + host + "\r\nX-Slow: yes\r\n\r\n";
        const auto start = std::chrono::steady_clock::now();
        for (char c : head) {
            // A failed send means the server has already closed, so the rest of the head is
            // pointless and the answer can be read.
            if (!trickle.send(std::string_view(&c, 1))) break;
            std::this_thread::sleep_for(20ms);
            if (std::chrono::steady_clock::now() - start > 1s) break;
        }
        EXPECT_EQ(status_line(trickle.read_all()), "HTTP/1.1 400 Bad Request");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    }
}

TEST_F(OverlayServerTest, StreamsSendTheCurrentViewAtOnceThenEveryLaterOne) {
    // Published before a stream exists, so the clients can only get it as the current view and not
    // through a change they were waiting for.
    publish(*view, R"({"sections":[]})");
    Connection first = open_stream();
    // `read_until` returns everything received so far, greeting included. The 9 added to the
    // position is the length of `: ready` and its two line feeds, so the comparison begins right
    // after it.
    EXPECT_EQ(first.read_until("}\n\n", 2s).substr(first.received().find(": ready\n\n") + 9),
              "event: view\ndata: {\"sections\":[]}\n\n");
    Connection second = open_stream();
    // Both streams must have the first view before the next is published, or the newer one could
    // take its place in the slot before the second stream had sent it.
    second.read_until("data: {\"sections\":[]}\n\n", 2s);

    // Each line becomes its own `data:` line, without its carriage return, and the final line feed
    // adds no empty third one.
    publish(*view, "line one\r\nline two\n");
    for (Connection* c : {&first, &second}) {
        const std::string all = c->read_until("line two\n\n", 2s);
        EXPECT_NE(all.find("\n\nevent: view\ndata: line one\ndata: line two\n\n"), std::string::npos) << all;
    }
    publish(*view, "");
    // An empty view is still an event, only without data lines. The earlier events have `data:`
    // after the name, so this ending matches the empty one alone.
    EXPECT_NE(first.read_until("event: view\n\n", 2s).find("line two\n\nevent: view\n\n"), std::string::npos);
}

TEST_F(OverlayServerTest, AStreamWithoutNewViewsPings) {
    Connection stream = open_stream();
    // Nothing has been published, so the first thing after the greeting must be the ping, due
    // after 300ms.
    EXPECT_NE(stream.read_until(": ping\n\n", 2s).find(": ready\n\n: ping\n\n"), std::string::npos);
}

TEST_F(OverlayServerTest, TheSeventeenthClientIsBusyAndTheOtherSixteenCarryOn) {
    std::vector<Connection> streams;
    for (unsigned i = 0; i < max_overlay_clients; ++i)
        streams.push_back(open_stream());
    // The extra client may come only once every place is counted as taken, or it could still find
    // one free.
    ASSERT_TRUE(wait_for_clients(*server, max_overlay_clients));

    Connection extra(port);
    extra.send("GET /overlay/overlay.js HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    // Read only once the turned-away request has surely arrived: a close over it would reset the answer.
    std::this_thread::sleep_for(200ms);
    const std::string busy = extra.read_all(2s);
    EXPECT_TRUE(extra.closed());
    EXPECT_FALSE(extra.reset());
    // Compared in full because this answer differs from the others: a bare `text/plain` type and a
    // body of four bytes.
    EXPECT_EQ(busy,
              "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
              "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
              "Connection: close\r\n\r\nBusy");

    // Turning a client away must not disturb the streams already open, so each still has to
    // receive a new view.
    publish(*view, "after the busy one");
    for (Connection& stream : streams) {
        EXPECT_NE(stream.read_until("after the busy one\n\n", 2s).find("data: after the busy one\n\n"),
                  std::string::npos);
    }
}

TEST_F(OverlayServerTest, SixteenClientsReconnectingAtOnceAreNeverTurnedAway) {
    // Each client closes as soon as its answer is whole and connects again: the place of the connection it
    // just closed must already be free, though the server may still be closing it.
    std::atomic<int> busy{0}, other{0};
    std::vector<std::thread> clients;
    for (unsigned i = 0; i < max_overlay_clients; ++i) {
        clients.emplace_back([&] {
            for (int n = 0; n < 60; ++n) {
                Connection connection(port);
                connection.send("GET /overlay/overlay.js HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
                // `read_response` comes back as soon as the answer is complete. Waiting for the
                // server to close, as `read_all` does, would leave no moment in which the old
                // connection is still closing while the new one arrives.
                const std::string status = status_line(connection.read_response());
                if (status == "HTTP/1.1 503 Service Unavailable")
                    ++busy;
                else if (status != "HTTP/1.1 200 OK")
                    ++other;
            }
        });
    }
    // The threads use the counters, `port` and `host` by reference, so they must all end before
    // the counts are read and the test returns.
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(busy.load(), 0);
    EXPECT_EQ(other.load(), 0);
}

TEST(OverlayServer, HeadsStillArrivingHoldNoPlaceOfTheRequestsServed) {
    // Heads that take their time, as another local program may keep them: they stay open for the whole
    // test, and the full sixteen places still go to requests that arrive whole.
    OwnServer own(heads_may_take_their_time());
    ASSERT_TRUE(own.server);
    std::vector<Connection> slow;
    // With 24 unfinished heads against sixteen places, counting heads as clients would leave none
    // for the streams below. Each head lacks only its closing empty line.
    for (int i = 0; i < 24; ++i) {
        slow.emplace_back(own.port());
        ASSERT_TRUE(slow.back().send("GET /overlay/overlay.js HTTP/1.1\r\nHost: " + own.host + "\r\n"));
    }
    {
        // The inner block closes all streams at its end. The count must then fall to 0 although
        // the 24 slow heads are still open, which shows that `clients()` leaves them out.
        std::vector<Connection> streams;
        for (unsigned i = 0; i < max_overlay_clients; ++i) {
            streams.push_back(own.open_stream(10s));
            EXPECT_NE(streams.back().received().find(": ready\n\n"), std::string::npos);
        }
        EXPECT_TRUE(wait_for_clients(*own.server, max_overlay_clients));
    }
    EXPECT_TRUE(wait_for_clients(*own.server, 0));
    EXPECT_EQ(status_line(testing::get(own.port(), "/overlay/overlay.js", own.host)), "HTTP/1.1 200 OK");
    // A slow head that comes whole at last is served like any other.
    ASSERT_TRUE(slow.front().send("\r\n"));
    const std::string late = slow.front().read_all(10s);
    EXPECT_EQ(status_line(late), "HTTP/1.1 200 OK");
    EXPECT_EQ(body_of(late), file_bytes("/overlay/overlay.js"));
}

TEST(OverlayServer, ABoundedNumberOfHeadsIsReadAtOnceAndTheOldestGivesWay) {
    OwnServer own(heads_may_take_their_time());
    ASSERT_TRUE(own.server);
    std::vector<Connection> silent;
    // The `<=` opens one connection more than can be read at once, and that last one pushes out
    // the first. With 60s allowed per head, an answer within 10s cannot come from the head time.
    for (std::size_t i = 0; i <= max_overlay_head_readers; ++i)
        silent.emplace_back(own.port());
    // Long before its head's time is out, the first one is answered to make room for the last.
    EXPECT_EQ(status_line(silent.front().read_all(10s)), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(silent.front().closed());
}

// Answered once the server has taken every connection made before it: the listener hands them over in
// the order they came.
void wait_until_taken(const OwnServer& own) {
    EXPECT_EQ(status_line(testing::get(own.port(), "/overlay/overlay.js", own.host)), "HTTP/1.1 200 OK");
}

TEST(OverlayServer, AHeadUnderWayOutlastsAFloodOfIdleConnections) {
    OwnServer own(heads_may_take_their_time());
    ASSERT_TRUE(own.server);
    const std::string head = "GET /overlay/overlay.js HTTP/1.1\r\nHost: " + own.host + "\r\n";
    std::vector<Connection> slow;
    for (int i = 0; i < 4; ++i) {
        slow.emplace_back(own.port());
        ASSERT_TRUE(slow.back().send(head));
    }
    // The four unfinished heads must be taken before the flood begins, which makes them the
    // oldest. Giving way by age alone would then drop them first, so the test shows that a
    // connection that has sent part of its head is kept over silent ones.
    wait_until_taken(own);
    // Another local account floods the server with connections that send nothing, many times more than
    // there are heads being read.
    std::vector<Connection> flood;
    for (std::size_t i = 0; i < 4 * max_overlay_head_readers; ++i)
        flood.emplace_back(own.port());
    wait_until_taken(own);
    for (Connection& connection : slow) {
        ASSERT_TRUE(connection.send("\r\n"));
        const std::string response = connection.read_all(10s);
        EXPECT_EQ(status_line(response), "HTTP/1.1 200 OK");
        EXPECT_TRUE(body_of(response) == file_bytes("/overlay/overlay.js"))
            << body_of(response).size() << " bytes";
    }
    // The flood itself gave way: its oldest were answered to make room.
    EXPECT_EQ(status_line(flood.front().read_all(10s)), "HTTP/1.1 400 Bad Request");
}

TEST(OverlayServer, ARequestHalfSentWhenTheServerStopsIsStillServed) {
    OwnServer own(heads_may_take_their_time());
    ASSERT_TRUE(own.server);
    Connection half(own.port());
    ASSERT_TRUE(half.send("GET /overlay/overlay.js HTTP/1.1\r\n"));
    // Without this the stop could come before the server had taken the half-sent request, and the
    // test would say nothing about a head under way.
    wait_until_taken(own);
    // The destructor of `own` calls the stop again at the end of the test, so a second stop on the
    // same server has to be allowed.
    stop_overlay_server(*own.server);
    EXPECT_FALSE(Connection(own.port()).connected()) << "the port is given up at once";
    ASSERT_TRUE(half.send("Host: " + own.host + "\r\n\r\n"));
    const std::string response = half.read_all(10s);
    EXPECT_EQ(status_line(response), "HTTP/1.1 200 OK");
    EXPECT_TRUE(body_of(response) == file_bytes("/overlay/overlay.js"))
        << body_of(response).size() << " bytes";
}

TEST(OverlayServer, StreamsWhoseClientsCloseFreeTheirPlacesWithinASecond) {
    // Pings far apart, as in the product: the closed connections are noticed by their end of input, not
    // by a failed ping.
    OverlayServerOptions options = short_times();
    options.keep_alive = 10s;
    OwnServer own(options);
    ASSERT_TRUE(own.server);
    {
        std::vector<Connection> streams;
        for (unsigned i = 0; i < max_overlay_clients; ++i)
            streams.push_back(own.open_stream());
        ASSERT_TRUE(wait_for_clients(*own.server, max_overlay_clients));
    }
    // Taken after the block has closed every stream. The time is checked separately because
    // `wait_for_clients` alone would accept up to about two seconds.
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for_clients(*own.server, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 1s);
    EXPECT_EQ(status_line(testing::get(own.port(), "/overlay/overlay.js", own.host)), "HTTP/1.1 200 OK");
}

TEST_F(OverlayServerTest, StopEndsEveryStreamAfterOnePingAndRefusesNewConnections) {
    std::vector<Connection> streams;
    for (int i = 0; i < 4; ++i)
        streams.push_back(open_stream());
    ASSERT_TRUE(wait_for_clients(*server, 4));
    // Past their first look at the stop flag, so each is waiting for a view when the server stops.
    std::this_thread::sleep_for(100ms);
    stop_overlay_server(*server);
    for (Connection& stream : streams) {
        const std::string all = stream.read_all(2s);
        EXPECT_TRUE(stream.closed());
        // The text must end right after one ping: nothing else may follow before the close.
        EXPECT_EQ(all.substr(all.find(": ready\n\n")), ": ready\n\n: ping\n\n");
    }
    EXPECT_FALSE(Connection(port).connected());
}

TEST(OverlayServer, RestartsOnItsPortRightAfterAStopWhileConnectionsSitInTimeWait) {
    auto view = std::make_shared<OverlayViewSlot>();
    auto first = start_overlay_server(0, std::string(token), view, short_times());
    ASSERT_TRUE(first.ok());
    // Kept so that the second server asks for this very number, where 0 would let the system pick
    // another and prove nothing. A plain bind to a port with connections in TIME_WAIT can be
    // refused as in use.
    const std::uint16_t port = first->port();
    // The server closes first, so its side of this connection is left in TIME_WAIT.
    EXPECT_EQ(status_line(testing::get(port, "/overlay/overlay.js", "127.0.0.1:" + std::to_string(port))),
              "HTTP/1.1 200 OK");
    stop_overlay_server(first.value());
    auto second = start_overlay_server(port, std::string(token), view, short_times());
    ASSERT_TRUE(second.ok()) << second.error().message();
    EXPECT_EQ(second->port(), port);
}

TEST(OverlayServer, APortAnotherProgramListensOnIsAddressInUse) {
    auto view = std::make_shared<OverlayViewSlot>();
    auto first = start_overlay_server(0, std::string(token), view, short_times());
    ASSERT_TRUE(first.ok());
    // The first server is still listening, so the failure must come back as an error value that
    // compares equal to the standard code, which lets a caller tell it from other failures.
    auto second = start_overlay_server(first->port(), std::string(token), view, short_times());
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), std::errc::address_in_use);
}

TEST_F(OverlayServerTest, AClientThatGoesAwayOrStopsReadingFreesItsPlace) {
    OverlayServerOptions options = short_times();
    // A send that makes no progress for this long should end the client. The fixture's own server
    // keeps its usual value and shares the same view slot.
    options.send_timeout = 200ms;
    auto started = start_overlay_server(0, std::string(token), view, options);
    ASSERT_TRUE(started.ok());
    OverlayServer& stalled_server = started.value();
    const std::string stalled_host = "127.0.0.1:" + std::to_string(stalled_server.port());
    {
        // Gone: writes to it fail without raising SIGPIPE, which would end this test program.
        Connection gone(stalled_server.port());
        gone.send("GET /events?k=" + std::string(token) + " HTTP/1.1\r\nHost: " + stalled_host + "\r\n\r\n");
        gone.read_until(": ready\n\n");
    }
    // Stalled: a small receive buffer and no reads, while large views keep coming.
    Connection stalled(stalled_server.port(), 4096);
    stalled.send("GET /events?k=" + std::string(token) + " HTTP/1.1\r\nHost: " + stalled_host + "\r\n\r\n");
    ASSERT_TRUE(wait_for_clients(stalled_server, 2));
    // Up to 60 views 50ms apart, about three seconds, ending early once both places are free. The
    // letter moves on each round, from `a` to `z` and back to `a` at round 26, so neighbouring
    // views differ.
    for (int i = 0; i < 60 && stalled_server.clients() > 0; ++i) {
        publish(*view, std::string(200000, static_cast<char>('a' + i % 26)));
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(stalled_server.clients(), 0u);
    stop_overlay_server(stalled_server);
}

}  // namespace
}  // namespace tq::overlay
