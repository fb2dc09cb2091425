/*
 * Checks how JournalStore builds up a player's journal and what it refuses. A full state has to be
 * recorded first; tracked and completed updates then amend it, and joining under another name
 * drops it. Results are read back through the accessors or as exact JSON text, so field order and
 * null handling are pinned too.
 */
#include "tq/game/store/journal.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace tq::game {
namespace {

using testing::json_of;

// The lists are unsorted and hold repeats, so expected values depend on the store cleaning them
// up: two completed entries remain, and one progress entry, "c" at 2.
JournalState state(std::string player, std::uint64_t at = 100) {
    JournalState s;
    s.at = at;
    s.player = std::move(player);
    s.completed = {"b", "a", "b"};
    s.progress = {{"a", 4}, {"c", 1}, {"c", 2}};
    s.steps = {"s2", "s1"};
    s.claimed = {"r"};
    return s;
}

TEST(JournalStore, StateOfTheOwnCharacterOnly) {
    JournalStore store;
    store.record_journal_state(state("Bren"), "Aria");
    EXPECT_FALSE(store.journal_reply());
    // Names are compared without regard to case, and the reply keeps the spelling of the state,
    // "aria".
    store.record_journal_state(state("aria"), "Aria");
    auto reply = store.journal_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->completed, (std::vector<std::string>{"a", "b"}));
    // "a" is completed, so it is not in progress; the repeated "c" keeps its last value.
    EXPECT_EQ(reply->progress, (std::vector<std::pair<std::string, std::uint64_t>>{{"c", 2}}));
    EXPECT_EQ(json_of([&](auto& w) { write_journal_reply(w, *reply); }),
              R"({"seenAt":100,"updatedAt":100,"player":"aria","completed":["a","b"],"progress":[["c",2]],)"
              R"("steps":["s1","s2"],"claimed":["r"]})");
}

TEST(JournalStore, TrackedAndCompleted) {
    JournalStore store;
    // With no state recorded there is nothing to amend, so both updates are dropped.
    store.record_journal_tracked(JournalTracked{.at = 50, .progress = {{"x", 1}}});
    store.record_journal_completed(JournalCompleted{.at = 50, .entry = "x"});
    EXPECT_FALSE(store.journal());

    store.record_journal_state(state("Aria"), std::nullopt);
    store.record_journal_tracked(JournalTracked{.at = 200, .progress = {{"c", 2}, {"z", 0}, {"a", 9}}});
    EXPECT_EQ(store.journal()->updated_at, 100u);  // same value, zero and completed are all ignored
    EXPECT_FALSE(store.journal()->progress.contains("z"));
    // A real change, "c" from 2 to 3, is what moves updated_at.
    store.record_journal_tracked(JournalTracked{.at = 300, .progress = {{"c", 3}}});
    EXPECT_EQ(store.journal()->updated_at, 300u);
    store.record_journal_completed(JournalCompleted{.at = 400, .entry = "b"});
    EXPECT_EQ(store.journal()->updated_at, 300u);  // already completed
    // Completing "c" takes it out of progress and adds it to "a" and "b", giving three.
    store.record_journal_completed(JournalCompleted{.at = 500, .entry = "c"});
    EXPECT_EQ(store.journal()->updated_at, 500u);
    EXPECT_TRUE(store.journal()->progress.empty());
    EXPECT_EQ(store.journal()->completed.size(), 3u);
}

TEST(JournalStore, ViewAndJoin) {
    JournalStore store;
    EXPECT_EQ(json_of([&](auto& w) { store.write_view(w); }), "null");
    store.record_journal_state(state("Aria"), std::nullopt);
    EXPECT_EQ(json_of([&](auto& w) { store.write_view(w); }),
              R"({"seenAt":100,"updatedAt":100,"player":"Aria","completed":2,"claimable":null})");
    // The claimable count has its own time: at = 1 leaves updatedAt at 100.
    store.record_journal_claimable(JournalClaimable{.at = 1, .count = 4});
    store.on_joined("ARIA");
    EXPECT_EQ(json_of([&](auto& w) { store.write_view(w); }),
              R"({"seenAt":100,"updatedAt":100,"player":"Aria","completed":2,"claimable":4})");
    store.on_joined("Bren");
    EXPECT_FALSE(store.journal());
    EXPECT_FALSE(store.claimable());
}

TEST(JournalStore, EntriesAreBounded) {
    JournalStore store;
    JournalState empty;
    empty.player = "Aria";
    store.record_journal_state(empty, "Aria");
    // The "done-" prefix keeps completed names apart from tracked ones; otherwise completing an
    // entry would empty progress and its bound would not be reached.
    for (std::size_t i = 0; i < JournalStore::max_entries + 5; ++i) {
        const std::string name = "e" + std::to_string(i);
        store.record_journal_tracked(JournalTracked{.at = 1, .progress = {{name, 1}}});
        store.record_journal_completed(JournalCompleted{.at = 1, .entry = "done-" + name});
    }
    EXPECT_EQ(store.journal()->progress.size(), JournalStore::max_entries);
    EXPECT_EQ(store.journal()->completed.size(), JournalStore::max_entries);
    // A known entry still moves on.
    store.record_journal_tracked(JournalTracked{.at = 9, .progress = {{"e0", 2}}});
    EXPECT_EQ(store.journal()->progress.at("e0"), 2u);
}

}  // namespace
}  // namespace tq::game
