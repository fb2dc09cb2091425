/*
 * Tests how region settings are read, and then follows market data through whole capture runs: a
 * scripted frame enters CaptureState, and the uploader passes its prices to a local HTTP service
 * that keeps the requests. The fixture's region table ties the frame's sender address to that
 * service. Capture and upload run on their own threads, so the tests poll page messages, recorded
 * requests and thread names until the awaited state shows. The later tests set a stop, which lets
 * uploads finish in the background, against the exit, which ends the uploader before it returns.
 */
#include "tq/session/market_data.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <thread>

#include "tq/capture/testing/frame_builder.hpp"
#include "tq/core/clock.hpp"
#include "tq/session/capture_state.hpp"
#include "tq/session/testing/scripted_source.hpp"
#include "tq/session/testing/session_fakes.hpp"
#include "tq/session/testing/temp_folder.hpp"
#include "tq/tqdp/testing/fake_service.hpp"

namespace tq::session {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(RegionSetting, EmptyTextIsTheEmptyTableAndAnyOtherTextMustBeATable) {
    for (std::string_view empty : {"", "  \n", "{}"}) {
        auto read = read_region_setting(empty);
        ASSERT_TRUE(read) << empty;
        EXPECT_EQ(*read, tqdp::RegionTable{}) << empty;
    }
    // The region's name in the text picks its slot in the table, which is read back by the enum
    // value.
    auto europe =
        read_region_setting(R"({"europe":{"serverPrefix":"5.188.","powBase":"https://pow.example"}})");
    ASSERT_TRUE(europe) << europe.error();
    EXPECT_EQ((*europe)[tqdp::MarketRegion::europe].server_prefix, "5.188.");
    EXPECT_FALSE(read_region_setting("{"));
    // Well-formed JSON is not enough: an address with the ftp scheme is refused too.
    EXPECT_FALSE(read_region_setting(R"({"europe":{"powBase":"ftp://x"}})"));
}

TEST(RegionSetting, TheDefaultBuildKnowsNoServer) {
    ASSERT_TRUE(built_region_table());
    EXPECT_EQ(*built_region_table(), tqdp::RegionTable{});
    // Only the start is compared, so the version after the slash may change.
    EXPECT_EQ(built_user_agent().rfind("tolvane-manager/", 0), 0u) << built_user_agent();
}

/// The names of this process's threads.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    // Linux lists a process's threads as folders here, each with the thread's name in its comm
    // file.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // A thread can end between the listing and this read; it then has no name to give and is
        // left out.
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

// Looks at the whole process, so an uploader left over from another run would count as well.
bool uploader_running() {
    auto names = thread_names();
    return std::find(names.begin(), names.end(), "tqdp-upload") != names.end();
}

// Polls every 10 ms for up to 500 rounds, about five seconds, and then asks one last time. The
// condition can run many times, so it should only look and change nothing.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

class CaptureMarketDataTest : public testing::TempFolder {
  protected:
    /// A gold-price answer from the europe server, as the capture device reads it.
    static std::vector<std::uint8_t> gold_frame() {
        capture::testing::Udp udp;
        // The server address must equal the prefix set in environment(), or the answer would
        // belong to no region.
        const std::uint8_t server[4] = {192, 0, 2, 7}, client[4] = {10, 0, 0, 2};
        std::copy(std::begin(server), std::end(server), udp.source);
        std::copy(std::begin(client), std::end(client), udp.destination);
        // The server's port is the source and the client's the destination, which makes this an
        // incoming datagram.
        udp.source_port = 5056;
        udp.destination_port = 51000;
        udp.payload = testing::datagram_of({testing::gold_prices_response()});
        return capture::testing::ipv4(udp);
    }

    CaptureEnvironment environment() {
        CaptureEnvironment env;
        env.data_root = fixed_data_root(root_);
        env.game_factory = testing::fake_factory(log_);
        // Ignores the device name, so the "lo" in the start requests opens no real interface. Each
        // call builds a new script with a single frame.
        env.open_device = [](const std::string&)
            -> core::Result<std::unique_ptr<capture::FrameSource>, capture::CaptureError> {
            std::deque<testing::ScriptedRead> script;
            script.push_back({capture::ReadOutcome::frame, gold_frame(), {}});
            return std::unique_ptr<capture::FrameSource>(
                std::make_unique<testing::ScriptedSource>(std::move(script)));
        };
        auto regions = std::make_shared<tqdp::RegionTable>();
        // This slot is the one reported as europe in the page's status. Both of its addresses lead
        // to the local service.
        regions->regions[2] = {"192.0.2.7", service_.base(), service_.base()};
        env.regions = regions;
        env.user_agent = "tolvane-manager/9.9 (+https://example.test/releases)";
        // The delays in the tests below are chosen against this grace: an upload of 400 ms or 5 s
        // cannot finish within it.
        env.upload_grace = 200ms;
        env.tqdp_client.timeout = 2000ms;
        return env;
    }

    std::shared_ptr<testing::GameLog> log_ = std::make_shared<testing::GameLog>();
    // Refuses each request unless a test sets another handler, so by default no upload succeeds.
    tqdp::testing::FakeService service_{[](const tqdp::testing::HttpRequest&) {
        return tqdp::testing::HttpReply{503, "busy"};
    }};
};

TEST_F(CaptureMarketDataTest, ARunUploadsOnlyOutsidePrivateModeAndItsUploaderEndsWithTheStop) {
    CaptureState state(environment());
    auto channel = std::make_shared<testing::RecordingChannel>();
    // The last field starts the run in private mode; the other tests pass false and upload from
    // the start.
    ASSERT_TRUE(state.start(StartRequest{"lo", false, "EN-US", true}, channel));
    // The uploader names its thread once it runs, which on a busy machine can be a moment after the start.
    EXPECT_TRUE(eventually(uploader_running));

    // The scripted answer arrives in private mode: it is seen, never sent.
    ASSERT_TRUE(eventually([&] {
        auto messages = channel->messages();
        return !messages.empty() && messages.back()["type"] == "status" && messages.back()["packets"] == 1;
    }));
    EXPECT_EQ(channel->messages().back()["server"], "europe");
    // Means something only after the wait above: before the packet was counted, an empty list
    // could just as well mean that it had not been handled yet.
    EXPECT_TRUE(service_.requests().empty());

    // Leaving private mode reaches the running worker and the uploader.
    state.set_private_mode(false);
    // The script's one frame is spent, so the next answer is put into the running session through
    // its sender.
    auto sender = state.current_session_sender();
    ASSERT_TRUE(sender);
    // Same addresses, port and direction as the scripted frame, so it belongs to the same region.
    ASSERT_TRUE(sender->send(capture::CapturedPacket{
        "192.0.2.7:5056>10.0.0.2:51000", testing::datagram_of({testing::gold_prices_response()}, 2),
        core::now_ms(), 5056, capture::Direction::in}));
    ASSERT_TRUE(eventually([&] { return !service_.requests().empty(); }));
    EXPECT_EQ(service_.requests()[0].headers.at("user-agent"),
              "tolvane-manager/9.9 (+https://example.test/releases)");
    // The service sees a request before the page hears of its failure, so this needs a wait of its
    // own. Retries may raise the count further, hence at least one.
    ASSERT_TRUE(eventually([&] {
        auto messages = channel->messages();
        return messages.back()["type"] == "status" && messages.back()["tqdp"]["failed"].get<int>() >= 1;
    }));
    EXPECT_NE(channel->messages().back()["tqdp"]["lastError"].get<std::string>().find("503"),
              std::string::npos);

    // The refused service keeps the uploader backing off; with nothing left in its queue it ends soon after
    // the stop.
    auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(state.stop());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    // The stop may return while the thread is still finishing, so its end is polled for.
    EXPECT_TRUE(eventually([] { return !uploader_running(); }));

    // No orders upload was accepted: the check has nothing to look for.
    auto check = state.check_tqdp_upload();
    ASSERT_TRUE(check) << check.error();
    // Nothing to check is a successful result whose JSON is null, not an error.
    EXPECT_EQ(tqdp::check_answer_json(*check), "null");
}

// Accepts every upload, each after `delay`, with a challenge that any solution meets.
tqdp::testing::FakeService::Handler slow_accepting_service(std::chrono::milliseconds delay) {
    // The delay applies to the upload alone; the challenge is handed out at once.
    return [delay](const tqdp::testing::HttpRequest& request) {
        if (request.method == "GET") return tqdp::testing::HttpReply{200, R"({"wanted":"","key":"k"})"};
        return tqdp::testing::HttpReply{200, "ok", "text/plain", delay};
    };
}

// Counts uploads without the GET requests that fetch challenges; each comparison adds 0 or 1.
std::size_t posts(const tqdp::testing::FakeService& service) {
    std::size_t count = 0;
    for (const auto& request : service.requests())
        count += request.method == "POST";
    return count;
}

TEST_F(CaptureMarketDataTest, TheStopLeavesQueuedUploadsToBeSentInTheBackground) {
    // Each upload takes longer than the exit's grace (200 ms): a stop that waited that long and then
    // called the rest off would lose both the upload under way and the one queued behind it.
    service_.set_handler(slow_accepting_service(400ms));
    CaptureState state(environment());
    ASSERT_TRUE(state.start(StartRequest{"lo", false, "EN-US", false},
                            std::make_shared<testing::RecordingChannel>()));
    // From here the first upload is with the service, which holds its reply back for 400 ms.
    ASSERT_TRUE(eventually([&] { return posts(service_) == 1; }));
    auto sender = state.current_session_sender();
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->send(capture::CapturedPacket{
        "192.0.2.7:5056>10.0.0.2:51000", testing::datagram_of({testing::gold_prices_response()}, 2),
        core::now_ms(), 5056, capture::Direction::in}));
    sender.reset();
    // The limit of 200 ms is half of one reply's delay, so a stop that waited for even the first
    // upload would fail.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(state.stop());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 200ms) << "the stop does not wait for the uploads";
    // Both must hold at once: the queued upload has arrived too, and the uploader has ended by
    // itself after it.
    EXPECT_TRUE(eventually([&] { return posts(service_) == 2 && !uploader_running(); }));
}

TEST_F(CaptureMarketDataTest, TheExitCallsOffWhatAnEarlierStopLeftDraining) {
    // A reply takes 5 s while the exit below is given 2 s, so waiting for the reply would fail the
    // test.
    service_.set_handler(slow_accepting_service(5000ms));
    CaptureState state(environment());
    ASSERT_TRUE(state.start(StartRequest{"lo", false, "EN-US", false},
                            std::make_shared<testing::RecordingChannel>()));
    ASSERT_TRUE(eventually([&] { return posts(service_) == 1; }));
    ASSERT_TRUE(state.stop());
    EXPECT_TRUE(uploader_running()) << "the upload under way goes on after the stop";
    const auto before = std::chrono::steady_clock::now();
    // The run is over by now, yet the exit must still reach the uploader that the stop left
    // behind.
    state.save_session_on_exit();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    // Checked without polling: the thread must be gone by the time the save returns.
    EXPECT_FALSE(uploader_running());
}

TEST_F(CaptureMarketDataTest, TheSaveAtExitEndsTheUploader) {
    CaptureState state(environment());
    ASSERT_TRUE(state.start(StartRequest{"lo", false, "EN-US", false},
                            std::make_shared<testing::RecordingChannel>()));
    // Any request will do, not just a POST: the service refuses them all, so an upload may not get
    // beyond its first step.
    ASSERT_TRUE(eventually([&] { return !service_.requests().empty(); }));
    // No stop came before, so this one call has to end the run as well as the uploader.
    state.save_session_on_exit();
    EXPECT_FALSE(uploader_running());
    // A missing sender shows that no session is left to take packets.
    EXPECT_FALSE(state.current_session_sender());
}

}  // namespace
}  // namespace tq::session
