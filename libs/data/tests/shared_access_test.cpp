// The one-time parse behind each accessor: racing first calls, shared instances, and the fatal path.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tq/data/catalog.hpp"
#include "tq/data/consumables.hpp"
#include "tq/data/document_slot.hpp"
#include "tq/data/ids.hpp"
#include "tq/data/zones.hpp"

namespace tq::data {
namespace {

/// Lets threads through together once all of them have arrived. A mutex and a condition rather than
/// std::barrier, whose wait without futexes (GCC 12 on Windows) can miss its wake-up.
class StartLine {
  public:
    explicit StartLine(std::size_t expected) : waiting_(expected) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--waiting_ == 0) {
            all_here_.notify_all();
            return;
        }
        all_here_.wait(lock, [this] { return waiting_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable all_here_;
    std::size_t waiting_;
};

/// Starts `n` threads that call `fn` at the same moment and collects what each returned.
template <typename Fn>
auto race(std::size_t n, Fn fn) {
    std::vector<decltype(fn())> results(n);
    StartLine start(n);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = fn();
        });
    }
    for (auto& t : threads)
        t.join();
    return results;
}

// Registered as its own test run as well, so that it sees the process's very first catalog() call.
TEST(FirstUse, TwoThreadsRacingOnCatalogShareOneInstance) {
    auto refs = race(2, [] { return catalog(); });
    ASSERT_TRUE(refs[0]);
    EXPECT_EQ(refs[0].get(), refs[1].get());
    EXPECT_EQ(catalog().get(), refs[0].get());
}

std::atomic<int> parses{0};

tq::core::Result<std::shared_ptr<const Consumables>, std::string> counting_parse(std::string_view text) {
    parses.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // widen the window for the racers
    return parse_consumables(text);
}

TEST(DocumentSlot, RacingFirstCallsParseOnce) {
    DocumentSlot<Consumables> slot("embedded consumables.json is valid", R"({"A":["T4_X"]})",
                                   &counting_parse);
    auto refs = race(8, [&] { return slot.get(); });
    EXPECT_EQ(parses.load(), 1);
    for (const auto& r : refs)
        EXPECT_EQ(r.get(), refs[0].get());
    EXPECT_EQ(refs[0]->consumable_item("A"), "T4_X");
}

TEST(DocumentSlot, ReferencesOutliveTheirHolders) {
    auto first = zone_deaths();
    const ZoneDeaths* instance = first.get();
    {
        auto holder = zone_deaths();  // a game state, say, that is dropped again
        EXPECT_EQ(holder.get(), instance);
    }
    EXPECT_EQ(zone_deaths().get(), instance);
    EXPECT_GE(first.use_count(), 2);  // ours and the slot's own
    EXPECT_FALSE(first->zones().empty());
}

TEST(DocumentSlot, BrokenDocumentEndsOnlyTheAskingThreadAndStaysEmpty) {
    DocumentSlot<Catalog> slot("embedded catalog.json is valid", R"({"meta":{}})", &parse_catalog);
    std::string message;
    std::thread asker([&] {
        // A thread entry catches what ends its work; the process goes on.
        try {
            slot.get();
        } catch (const EmbeddedDataError& e) {
            message = e.what();
        }
    });
    asker.join();
    EXPECT_EQ(message,
              "embedded catalog.json is valid: Invalid catalog: missing field `version` at line 1 column 10");
    // Nothing was published: every later call tries again and fails the same way.
    EXPECT_THROW(slot.get(), EmbeddedDataError);
    EXPECT_THROW(slot.get(), EmbeddedDataError);
}

TEST(DocumentSlot, EveryEmbeddedDocumentParses) {
    EXPECT_NO_THROW({
        EXPECT_TRUE(ids());
        EXPECT_TRUE(catalog());
        EXPECT_TRUE(zone_deaths());
        EXPECT_TRUE(consumables());
    });
}

}  // namespace
}  // namespace tq::data
