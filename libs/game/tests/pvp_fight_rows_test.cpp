// The PvP fight rows of the snapshot: the lists of items won and lost are cut to the newest, and the
// counts beside them keep every item of the fight.

#include "tq/game/pvp_fight_rows.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "state_fixture.hpp"
#include "tq/core/json_writer.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;
using Json = nlohmann::ordered_json;

Json row_of(const PvpFightRecord& fight) {
    std::string out;
    core::JsonWriter w(out);
    write_pvp_fight_row(w, fight, *test_catalog(), "EN-US");
    return Json::parse(out);
}

TEST(PvpFightRows, TheItemListsShowTheNewestAndTheirCountsEveryItem) {
    auto state = make_state();
    apply_all(*state, {join(0, me, "Me", full_loss_zone, "G"), new_character(0, bob, "Bob")});
    state->apply_message(health(1000, bob, me, -10, 90));
    ASSERT_TRUE(state->pvp.current());
    // Items won and lost past the listed 20, the lost list past the fight's own bound of 300.
    struct Case {
        bool gained;
        std::size_t recorded;
        std::size_t kept;
    };
    for (const Case c : {Case{true, 25, 25}, Case{false, 310, PvpFightTracker::max_items}}) {
        for (std::size_t i = 0; i < c.recorded; ++i)
            state->pvp.record_pvp_item(
                c.gained, PvpItem{.item = sword, .counterpart = "Bob", .t = 2000 + i, .quantity = 1});
    }
    const Json row = row_of(*state->pvp.current());
    ASSERT_EQ(row["gained"].size(), max_fight_items);
    ASSERT_EQ(row["lost"].size(), max_fight_items);
    EXPECT_EQ(row["gained"][0]["at"], 2000 + 24) << "the newest first";
    EXPECT_EQ(row["itemTotals"], Json::parse(R"({"gained":25,"lost":300})"));
    // A fight with no loot counts none.
    state->close_pvp_fight(5000);
    state->apply_message(health(600000, bob, me, -10, 80));
    ASSERT_TRUE(state->pvp.current());
    EXPECT_EQ(row_of(*state->pvp.current())["itemTotals"], Json::parse(R"({"gained":0,"lost":0})"));
}

}  // namespace
}  // namespace tq::game
