/*
 * Runs the market data mode against a fake upload service inside the test. Recording lines go
 * through an Inspector whose hook belongs to the mode, the mode turns the answers into uploads,
 * and finish lists them ahead of the closing counters. The expected texts cover an accepted
 * upload, a refused one and one left out for its age.
 */
#include "market_data.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tq/core/clock.hpp"
#include "tq/photon/testing/encoder.hpp"
#include "tq/tqdp/testing/fake_service.hpp"

namespace tq::inspect {
namespace {

using namespace tq::photon;
using namespace tq::photon::testing;
using tq::tqdp::testing::FakeService;
using tq::tqdp::testing::HttpReply;
using tq::tqdp::testing::HttpRequest;
using V = PhotonValue;

// One recording line from a game server of the "10.1." region, carrying a response of the sample world.
std::string answer_line(std::uint64_t at, std::uint8_t sequence, std::int16_t code,
                        std::vector<Parameter> parameters) {
    // The code travels twice, as a short in parameter 253 and as the message's own code byte; the
    // codes used here, 2, 81 and 250, all fit a byte.
    parameters.push_back({253, V::make_short(code)});
    const Bytes payload = datagram({reliable_command(
        0, sequence,
        encode_body(make_message(MessageKind::Response, static_cast<std::uint8_t>(code), parameters)))});
    return R"({"at":)" + std::to_string(at) +
           R"(,"direction":"in","port":5056,"connection":"10.1.0.5:5056>192.168.0.2:50000","hex":")" +
           to_hex(payload) + R"("})";
}

// LocationId is null on purpose: the upload is expected to carry the place taken from the join
// before it.
const std::string order =
    R"({"Id":7,"ItemTypeId":"T4_BAG","ItemGroupTypeId":"T4_BAG","LocationId":null,"QualityLevel":1,)"
    R"("EnchantmentLevel":0,"UnitPriceSilver":50000,"Amount":2,"AuctionType":"offer","Expires":"2030-01-01T00:00:00"})";

TEST(MarketDataMode, UploadsWhatTheRecordingHoldsAndListsTheUploads) {
    std::atomic<int> posts{0};
    FakeService fake([&](const HttpRequest& request) {
        if (request.method == "GET")
            return HttpReply{200, R"({"wanted":"0011","key":"k"})", "application/json", {}};
        // The first post is accepted and any later one gets 429, so the order in which uploads are
        // sent decides which of them fails.
        return ++posts == 1 ? HttpReply{200, "", "text/plain", {}}
                            : HttpReply{429, "slow down", "text/plain", {}};
    });
    const std::string regions = R"({"america":{"serverPrefix":"10.1.","powBase":")" + fake.base() +
                                R"(","apiBase":")" + fake.base() + R"("}})";
    std::ostringstream out, diagnostics;
    MarketData::Options options;
    options.user_agent = "tolvane-manager/0.1.0 (+https://example.org/releases)";
    options.diagnostics = &diagnostics;
    auto mode = MarketData::start(regions, tq::data::ids(), options);
    ASSERT_TRUE(mode) << mode.error();
    Inspector inspector(out, diagnostics);
    inspector.set_message_hook((*mode)->hook({}));

    // The real time is needed, since the age of a capture is measured against the wall clock; a
    // fixed time would make every line too old.
    const std::uint64_t now = tq::core::now_ms();
    // The join comes first: it supplies the "3005" that the order in the next line lacks.
    inspector.feed_line(answer_line(now, 1, 2, {{8, V::make_string("3005")}}), 1);  // Join
    inspector.feed_line(answer_line(now, 2, 81, {{0, V::make_array({V::make_string(order)})}}),
                        2);  // AuctionGetOffers
    // 200,000 ms is 200 s, past the 120 s limit, so this answer must end in the diagnostics and
    // not among the uploads.
    inspector.feed_line(answer_line(now - 200'000, 3, 250, {{0, V::make_array({V::make_int(5)})}}),
                        3);  // too old
    // The same gold answer with a fresh time is the second post, the one that is refused.
    inspector.feed_line(answer_line(now, 4, 250, {{0, V::make_array({V::make_int(5)})}}), 4);
    (*mode)->finish(out);
    // The mode finishes before the inspector, which puts the upload lines ahead of the counters
    // line, as checked below.
    inspector.finish();

    std::istringstream lines(out.str());
    std::vector<std::string> uploads;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(R"({"upload")")) uploads.push_back(line);
    // An ASSERT, because the lines after it index into uploads.
    ASSERT_EQ(uploads.size(), 2u) << out.str() << diagnostics.str();
    EXPECT_EQ(uploads[0], R"({"upload":{"topic":"marketorders.ingest","server":1,"ok":true,"error":null}})");
    EXPECT_EQ(uploads[1], R"({"upload":{"topic":"goldprices.ingest","server":1,"ok":false,)"
                          R"("error":"TQDP refused the upload (429 Too Many Requests): slow down"}})");
    EXPECT_NE(out.str().rfind(R"({"counters")"), std::string::npos);
    EXPECT_GT(out.str().rfind(R"({"counters")"), out.str().rfind(R"({"upload")"));
    // The gold prices captured 200 s ago were not sent, and the run says so.
    EXPECT_EQ(diagnostics.str(),
              "tq-inspect: TQDP upload failed: TQDP refused the upload (429 Too Many Requests): slow down\n"
              "tq-inspect: left out 1 goldprices.ingest upload: captured up to 200 s before now, older than "
              "the 120 s the upload queue takes (its clock is the wall clock)\n");

    const auto requests = fake.requests();
    // Two uploads make four requests, a GET and a POST each, so requests[1] is the post with the
    // market order.
    ASSERT_EQ(requests.size(), 4u);
    const auto form = tq::tqdp::testing::parse_form(requests[1].body);
    // The order comes out unchanged but for LocationId, now "3005", and is wrapped in an "Orders"
    // array.
    EXPECT_EQ(
        form[3].second,
        R"({"Orders":[{"Id":7,"ItemTypeId":"T4_BAG","ItemGroupTypeId":"T4_BAG","LocationId":"3005","QualityLevel":1,)"
        R"("EnchantmentLevel":0,"UnitPriceSilver":50000,"Amount":2,"AuctionType":"offer","Expires":"2030-01-01T00:00:00"}]})");
}

// A base address with a path is turned down by start itself, so a bad table stops the run before a
// line is read, and the error names the region and the text at fault.
TEST(MarketDataMode, AnUnreadableRegionTableIsRefused) {
    auto mode = MarketData::start(R"({"america":{"powBase":"https://x.example/path"}})", tq::data::ids(), {});
    ASSERT_FALSE(mode);
    EXPECT_EQ(mode.error(),
              "the region table cannot be read: region america: not a scheme and host without a path: "
              "\"https://x.example/path\"");
}

}  // namespace
}  // namespace tq::inspect
