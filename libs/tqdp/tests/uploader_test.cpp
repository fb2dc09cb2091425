/*
 * Tests the way of an upload from tqdp_enqueue through a bounded channel to the upload loop, and
 * the counters both ends share. UploaderRun holds that shared state. The loop tests replace the
 * clock, and some the send function, so that back-off and deadlines can be checked without
 * waiting. The UploaderThread tests use the real clock and a local fake service. A loop ends once
 * the sender is gone and the queue is drained, so tests close or destroy the queue before they
 * wait for the end, except where finish itself is tested.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tq/tqdp/testing/fake_service.hpp"
#include "tq/tqdp/uploader.hpp"

namespace tq::tqdp {
namespace {

using namespace std::chrono_literals;
using testing::FakeService;
using testing::HttpReply;
using testing::HttpRequest;

constexpr const char* uploader_agent = "tolvane-manager/0.1.0 (+https://example.org/releases)";
const std::string orders_body =
    R"({"Orders":[{"Id":1,"ItemTypeId":"T4_BAG","ItemGroupTypeId":"g","LocationId":"3005","QualityLevel":1,)"
    R"("EnchantmentLevel":0,"UnitPriceSilver":50000,"Amount":1,"AuctionType":"offer","Expires":"x"}]})";

// The body's single offer is what the read-back target is later derived from: T4_BAG at 3005,
// quality 1, price 50000.
Upload upload(std::uint64_t captured, const std::string& base = "https://pow.example") {
    return Upload{base + "/pow/marketorders.ingest", orders_body, captured, 1, UploadKind::orders, 1};
}

// A monotonic clock the test moves by hand, safe to read from the uploader thread.
struct ManualClock {
    std::atomic<std::int64_t> ms{0};
    Instant now() const { return Instant(std::chrono::milliseconds(ms.load())); }
    // The returned function keeps a pointer to this clock, so the clock must outlive each queue
    // and config that uses it.
    MonotonicClock function() {
        return [this] { return now(); };
    }
};

// Stats, private mode and slot are shared pointers because queue, config and test all hold them.
// The config's callbacks point back to this object and may run on the uploader thread, so the
// object must outlive the uploader, and the mutex guards both vectors while it runs.
struct UploaderRun {
    UploadChannelEnds ends = make_upload_channel();
    std::shared_ptr<TqdpStats> stats = std::make_shared<TqdpStats>();
    std::shared_ptr<std::atomic<bool>> private_mode = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<LastUploadSlot> slot = std::make_shared<LastUploadSlot>();
    ManualClock clock;
    std::mutex mutex;
    std::vector<std::string> warnings;
    std::vector<UploadOutcome> outcomes;

    // Moves the sender out, so call it once per run. The receiver stays in ends.
    TqdpQueue queue() { return TqdpQueue{std::move(ends.sender), private_mode, stats, clock.function()}; }

    UploaderConfig config(UploadSend send = {}) {
        UploaderConfig c;
        c.user_agent = uploader_agent;
        c.private_mode = private_mode;
        c.stats = stats;
        c.last_upload = slot;
        c.clock = clock.function();
        c.send = std::move(send);
        c.warn = [this](std::string_view, std::string_view text) {
            std::lock_guard lock(mutex);
            warnings.emplace_back(text);
        };
        c.on_outcome = [this](const UploadOutcome& outcome) {
            std::lock_guard lock(mutex);
            outcomes.push_back(outcome);
        };
        return c;
    }
    std::size_t outcome_count() {
        std::lock_guard lock(mutex);
        return outcomes.size();
    }
};

TEST(TqdpStats, JsonOfAFreshRunAndAfterAFailure) {
    TqdpStats stats;
    std::string out;
    core::JsonWriter json(out);
    json.begin_object();
    write_tqdp_stats_field(json, tqdp_stats_snapshot(stats));
    json.end_object();
    EXPECT_EQ(out, R"({"tqdp":{"sent":0,"failed":0,"dropped":0,"lastError":null}})");

    std::vector<std::string> logged;
    // The stats keep the message as given, while the log line gets the prefix "TQDP upload failed:
    // " in front.
    tqdp_record_error(stats, "TQDP refused the upload (429 Too Many Requests): \"x\"",
                      [&](std::string_view target, std::string_view text) {
                          EXPECT_EQ(target, "tq_manager_lib::capture::tqdp");
                          logged.emplace_back(text);
                      });
    EXPECT_EQ(logged, std::vector<std::string>{
                          "TQDP upload failed: TQDP refused the upload (429 Too Many Requests): \"x\""});
    out.clear();
    core::JsonWriter again(out);
    serialize_tqdp_stats(tqdp_stats_snapshot(stats), again);
    EXPECT_EQ(
        out,
        R"({"sent":0,"failed":1,"dropped":0,"lastError":"TQDP refused the upload (429 Too Many Requests): \"x\""})");

    // A failed POST carries the prefix already: the record has it once.
    tqdp_record_error(stats, "TQDP upload failed: error sending request",
                      [&](std::string_view, std::string_view text) { logged.emplace_back(text); });
    EXPECT_EQ(logged.back(), "TQDP upload failed: error sending request");
    EXPECT_EQ(tqdp_stats_snapshot(stats).last_error, "TQDP upload failed: error sending request");
}

TEST(TqdpEnqueue, AgeLimitPrivateModeAndAFullQueue) {
    UploaderRun run;
    run.clock.ms = 1'000'000;
    TqdpQueue queue = run.queue();
    UploadReceiver& receiver = run.ends.receiver;
    const std::uint64_t now = 1'700'000'000'000;
    // The age limit is 120000 ms inclusive. An upload one millisecond older is discarded without
    // counting as dropped, as the zero checked further down shows.
    tqdp_enqueue(queue, upload(now - 120001), now);
    EXPECT_EQ(receiver.size(), 0u);
    tqdp_enqueue(queue, upload(now - 120000), now);
    tqdp_enqueue(queue, upload(now + 5000), now);  // captured after now: age 0
    std::atomic<bool> stop{false};
    auto oldest = receiver.receive(stop);
    // The deadline is the clock's time plus what is left of the 120 s: nothing at age 120000, the
    // full 120 s at age 0. An unclamped age of -5000 would give 125 s.
    EXPECT_EQ(oldest->deadline, run.clock.now());
    EXPECT_EQ(receiver.receive(stop)->deadline, run.clock.now() + 120s);

    run.private_mode->store(true);
    tqdp_enqueue(queue, upload(now), now);
    EXPECT_EQ(receiver.size(), 0u);
    run.private_mode->store(false);

    // The queue is empty again here, so this fills it exactly. The next upload is refused and
    // counted, and those already waiting stay.
    for (std::size_t i = 0; i < upload_queue_capacity; ++i)
        tqdp_enqueue(queue, upload(now), now);
    EXPECT_EQ(run.stats->dropped.load(), 0u);
    tqdp_enqueue(queue, upload(now), now);
    EXPECT_EQ(receiver.size(), upload_queue_capacity);
    EXPECT_EQ(tqdp_stats_snapshot(*run.stats), (TqdpStatsSnapshot{0, 0, 1, std::nullopt}));
}

TEST(TqdpUploadLoop, BacksOffAfterFailuresAndStartsAgainAfterASuccess) {
    UploaderRun run;
    std::atomic<bool> succeed{false};
    std::atomic<bool> stop{false};
    TqdpQueue queue = run.queue();
    std::thread uploader([&, config = run.config([&](TqdpClient&, const Upload&,
                                                     const SolveLimits&) -> core::Result<void, PowFailure> {
        if (succeed.load()) return {};
        return core::err(PowFailure{"TQDP refused the upload (503 Service Unavailable): "});
    })] { tqdp_upload_loop(run.ends.receiver, config, stop); });

    // Offers one upload at the clock's time and waits until the uploader has dealt with it.
    auto offer_at = [&](std::int64_t ms) {
        // The clock is set before the enqueue, because both the deadline and the back-off window
        // are read from it. An upload ends either as an outcome or as a drop, so a change in the
        // sum of both means it is settled. The wait gives up after 2000 rounds and leaves the
        // failure to the checks that follow.
        run.clock.ms = ms;
        const std::size_t before = run.outcome_count() + run.stats->dropped.load();
        tqdp_enqueue(queue, upload(1000), 1000);
        for (int i = 0; i < 2000 && run.outcome_count() + run.stats->dropped.load() == before; ++i)
            std::this_thread::sleep_for(1ms);
    };
    std::int64_t t = 0;
    offer_at(t);  // fails: the first window is 5 s
    // Each window doubles up to a cap: 160 s would become 320 s but stays at 300 s. One
    // millisecond before the end the upload is dropped without extending the window; exactly at
    // the end it is attempted. The first failure at 0 and one for each of the eight windows make
    // 9.
    for (std::int64_t length : {5, 10, 20, 40, 80, 160, 300, 300}) {
        const std::uint64_t dropped = run.stats->dropped.load();
        offer_at(t + length * 1000 - 1);
        EXPECT_EQ(run.stats->dropped.load(), dropped + 1) << "inside a window of " << length << " s";
        t += length * 1000;
        offer_at(t);  // attempted, fails again
    }
    EXPECT_EQ(run.stats->failed.load(), 9u);
    succeed = true;
    offer_at(t + 300'000);
    EXPECT_EQ(run.stats->sent.load(), 1u);
    succeed = false;
    // The failure at t + 300001 opens a window up to t + 305001, so the offer at t + 304999 is
    // dropped and the last one attempted. That makes 9 + 2 failures and 8 + 1 drops.
    offer_at(t + 300'001);  // after a success the failures start over at 5 s
    offer_at(t + 304'999);  // inside the new 5 s window
    offer_at(t + 305'001);
    EXPECT_EQ(run.stats->failed.load(), 11u);
    EXPECT_EQ(run.stats->dropped.load(), 9u);

    // The loop ends only after this, as stop stays false; without it the join would wait forever.
    queue.sender.close();
    uploader.join();
    EXPECT_EQ(run.outcomes.size(), 12u);
    EXPECT_EQ(run.warnings.size(), 11u);
    EXPECT_EQ(run.warnings.front(),
              "TQDP upload failed: TQDP refused the upload (503 Service Unavailable): ");
    EXPECT_EQ(*tqdp_stats_snapshot(*run.stats).last_error,
              "TQDP refused the upload (503 Service Unavailable): ");
}

TEST(TqdpUploadLoop, PrivateModeDeadlinesAndAClientThatCannotBeBuilt) {
    UploaderRun run;
    std::atomic<int> sends{0};
    auto config =
        run.config([&](TqdpClient&, const Upload&, const SolveLimits&) -> core::Result<void, PowFailure> {
            ++sends;
            return {};
        });
    std::atomic<bool> stop{false};
    {
        // The scope destroys the sender before the loop runs on this same thread. The loop then
        // drains the queue and returns instead of waiting for more.
        TqdpQueue queue = run.queue();
        tqdp_enqueue(queue, upload(1000), 1000);
        tqdp_enqueue(queue, upload(1000), 1000);
    }
    run.private_mode->store(true);  // switched on while both wait in the queue
    tqdp_upload_loop(run.ends.receiver, config, stop);
    // Private mode is tested again when an upload is taken out, and what it discards counts
    // neither as failed nor as dropped.
    EXPECT_EQ(sends.load(), 0);
    EXPECT_EQ(tqdp_stats_snapshot(*run.stats), (TqdpStatsSnapshot{}));

    UploaderRun late;
    {
        TqdpQueue queue = late.queue();
        tqdp_enqueue(queue, upload(1000), 1000 + 100'000);  // 20 s left
    }
    // One millisecond past the deadline of 20000 ms, so the upload counts as dropped without an
    // attempt.
    late.clock.ms = 20'001;
    tqdp_upload_loop(late.ends.receiver, late.config(), stop);
    EXPECT_EQ(tqdp_stats_snapshot(*late.stats), (TqdpStatsSnapshot{0, 0, 1, std::nullopt}));

    UploaderRun nameless;
    auto without_agent = nameless.config();
    // A client that cannot be built counts as a failed upload and opens the back-off window. The
    // manual clock stands still, so the second upload falls inside it.
    without_agent.user_agent = "   ";
    {
        TqdpQueue queue = nameless.queue();
        tqdp_enqueue(queue, upload(1000), 1000);
        tqdp_enqueue(queue, upload(1000), 1000);  // inside the 5 s window: dropped
    }
    tqdp_upload_loop(nameless.ends.receiver, without_agent, stop);
    EXPECT_EQ(tqdp_stats_snapshot(*nameless.stats),
              (TqdpStatsSnapshot{0, 1, 1, "A User-Agent naming this app is required."}));
}

std::string challenge_json(const std::string& wanted) {
    return R"({"wanted":")" + wanted + R"(","key":"k"})";
}

// Runs the uploader thread on the real clock over `count` uploads to the service at `base`, until it ends.
void upload_through(UploaderRun& run, const std::string& base, int count) {
    // Takes both channel ends out of the run, so it works once per run. Queue and config must use
    // the same clock, since the queue sets the deadlines that the loop compares with its own time.
    auto config = run.config();
    config.clock = {};  // the real monotonic clock
    auto thread = UploaderThread::start(std::move(run.ends.receiver), std::move(config));
    ASSERT_TRUE(thread) << thread.error();
    {
        TqdpQueue queue{std::move(run.ends.sender), run.private_mode, run.stats, {}};
        const std::uint64_t now = 1'700'000'000'000;
        for (int i = 0; i < count; ++i)
            tqdp_enqueue(queue, upload(now, base), now);
    }  // the worker ends: the uploader takes what is queued, then ends
    (*thread)->finish(10s);
    EXPECT_TRUE((*thread)->finished());
}

TEST(UploaderThread, UploadsThroughTheServiceAndLeavesTheReadBackTarget) {
    std::atomic<int> posts{0};
    FakeService fake([&](const HttpRequest& request) {
        // Each attempt fetches a challenge with GET and then posts the solution. The short wanted
        // string keeps the search brief.
        if (request.method == "GET") return HttpReply{200, challenge_json("0011"), "application/json", {}};
        ++posts;
        return HttpReply{posts.load() == 1 ? 200 : 500, "busy", "text/plain", {}};
    });
    UploaderRun run;
    upload_through(run, fake.base(), 3);  // the third inside the back-off window
    EXPECT_EQ(tqdp_stats_snapshot(*run.stats),
              (TqdpStatsSnapshot{1, 1, 1, "TQDP refused the upload (500 Internal Server Error): busy"}));
    const auto target = last_verify_target(*run.slot);
    ASSERT_TRUE(target);
    EXPECT_EQ(*target,
              (VerifyTarget{"T4_BAG", "3005", 1, 50000, 1'700'000'000'000, false, MarketRegion::america}));
    // The uploader has ended by now, so the outcomes can be read without the mutex. The dropped
    // third upload gives no outcome.
    ASSERT_EQ(run.outcomes.size(), 2u);
    EXPECT_TRUE(run.outcomes[0].ok);
    EXPECT_EQ(run.outcomes[1].error, "TQDP refused the upload (500 Internal Server Error): busy");
}

TEST(UploaderThread, ARedirectedUploadCountsAsFailedAndLeavesNoReadBackTarget) {
    // The landing address needs the service's own base, which is known only once it runs, so the
    // real handler is set afterwards.
    FakeService fake([](const HttpRequest&) { return HttpReply{200, "", "text/plain", {}}; });
    const std::string landing = fake.base() + "/landing";
    fake.set_handler([landing](const HttpRequest& request) {
        if (request.method == "GET" && request.target == "/pow")
            return HttpReply{200, challenge_json("0011"), "application/json", {}};
        if (request.target == "/landing") return HttpReply{200, "<html>welcome</html>", "text/html", {}};
        // Had the client followed this redirect, the 200 of the landing page would have counted as
        // a successful upload.
        return HttpReply{302, "", "text/html", {}, landing};
    });
    UploaderRun run;
    upload_through(run, fake.base(), 1);
    EXPECT_EQ(tqdp_stats_snapshot(*run.stats),
              (TqdpStatsSnapshot{0, 1, 0, "TQDP refused the upload (302 Found): "}));
    EXPECT_FALSE(last_verify_target(*run.slot));
    for (const auto& request : fake.requests())
        EXPECT_NE(request.target, "/landing");
}

TEST(UploaderThread, FinishCallsOffALongSearchWithoutCountingIt) {
    std::string wanted;
    for (int i = 0; i < 7; ++i)
        wanted += "00110000";  // 28 bits: minutes of work
    FakeService fake([&](const HttpRequest&) {
        return HttpReply{200, challenge_json(wanted), "application/json", {}};
    });
    UploaderRun run;
    auto config = run.config();
    config.clock = {};
    auto thread = UploaderThread::start(std::move(run.ends.receiver), std::move(config));
    ASSERT_TRUE(thread);
    // This queue stays open to the end of the test, so the uploader can stop only because finish
    // calls it off.
    TqdpQueue queue{std::move(run.ends.sender), run.private_mode, run.stats, {}};
    const std::uint64_t now = 1'700'000'000'000;
    tqdp_enqueue(queue, upload(now, fake.base()), now);
    tqdp_enqueue(queue, upload(now, fake.base()), now);
    // Waits for the challenge request, so that finish meets an upload already under way and not an
    // idle uploader.
    while (fake.requests().empty())
        std::this_thread::sleep_for(1ms);
    const auto started = std::chrono::steady_clock::now();
    (*thread)->finish(0ms);  // the capture stops while the search runs
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // Neither the interrupted upload nor the one still queued is counted. The single request is
    // the first challenge: nothing was posted and the second upload was never begun.
    EXPECT_EQ(tqdp_stats_snapshot(*run.stats), (TqdpStatsSnapshot{}));
    EXPECT_EQ(fake.requests().size(), 1u);
}

}  // namespace
}  // namespace tq::tqdp
