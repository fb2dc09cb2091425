// What keeps a long crowded session light: the meter cut of the snapshot with its totals, texts kept at
// most a bounded number of bytes, a fight that never closes, and the size of a snapshot whose lists are
// all filled by hostile traffic.

#include <gtest/gtest.h>

#include <climits>

#include <nlohmann/json.hpp>

#include "state_fixture.hpp"
#include "tq/core/utf8.hpp"
#include "tq/game/snapshot.hpp"
#include "tq/game/text_bounds.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;
using Json = nlohmann::ordered_json;

MeterRow meter_row(std::string name, double damage, double healing = 0, std::optional<std::string> guild = {},
                   std::optional<std::string> alliance = {}) {
    MeterRow row{.source = SourceInfo{0, std::move(name), SourceInfo::Kind::player, std::move(guild),
                                      std::move(alliance)}};
    row.stats.damage = damage;
    row.stats.healing = healing;
    return row;
}

std::vector<std::string> names_of(const std::vector<MeterRow>& rows) {
    std::vector<std::string> out;
    for (const MeterRow& row : rows)
        out.push_back(row.source.name);
    return out;
}

TEST(MeterCut, OwnCharacterThenPartyThenTheLargestWithTotalsOverEveryRow) {
    // Largest damage first, as the meter gives them.
    const std::vector<MeterRow> rows = {
        meter_row("Cid", 900, 5, "Wolves"), meter_row("Dora", 800, 0, "Bears", "Pack"),
        meter_row("eli", 700, 1),           meter_row("Fay", 600, 0, "Wolves", "Pack"),
        meter_row("Me", 10, 50, "Wolves"),  meter_row("Gus", 5, 0, "Wolves"),
    };
    struct Case {
        const char* what;
        MeterOwner owner;
        std::size_t limit;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"the own row first, then the largest", {.name = "Me"}, 3, {"Me", "Cid", "Dora"}},
        {"party members next, names ignoring case, by damage",
         {.name = "Me", .party = {"Gus", "ELI"}},
         4,
         {"Me", "eli", "Gus", "Cid"}},
        {"a cut smaller than own and party keeps the own row and the largest member",
         {.name = "Me", .party = {"Gus", "Fay"}},
         2,
         {"Me", "Fay"}},
        {"no own character known: the largest", {}, 2, {"Cid", "Dora"}},
        {"a cut larger than the meter keeps every row",
         {.name = "Me"},
         10,
         {"Me", "Cid", "Dora", "eli", "Fay", "Gus"}},
    };
    for (const Case& c : cases) {
        const MeterCut cut = cut_meter_rows(rows, c.owner, c.limit);
        EXPECT_EQ(names_of(cut.rows), c.kept) << c.what;
        EXPECT_EQ(cut.totals.all.damage, 3015) << c.what;
        EXPECT_EQ(cut.totals.all.healing, 56) << c.what;
        EXPECT_EQ(cut.totals.all.sources, 6u) << c.what;
    }

    // The guild and alliance sums count the own row and the rows of its guild or alliance.
    const MeterCut cut = cut_meter_rows(rows, {.name = "Me", .guild = "Wolves", .alliance = "Pack"}, 1);
    ASSERT_TRUE(cut.totals.guild && cut.totals.alliance);
    EXPECT_EQ(cut.totals.guild->damage, 900 + 600 + 10 + 5);
    EXPECT_EQ(cut.totals.guild->sources, 4u);
    EXPECT_EQ(cut.totals.guild->healing, 55);
    EXPECT_EQ(cut.totals.alliance->damage, 800 + 600 + 10);
    EXPECT_FALSE(cut_meter_rows(rows, {.name = "Me"}).totals.guild) << "no guild, no guild sums";
}

TEST(MeterCut, TheSnapshotCarriesTheCutAndTheTotalsOfEveryRow) {
    auto state = make_state();
    state->apply_message(join(0, me, "Me", safe_zone, "Guild"));
    state->apply_message(new_mob(0, 1, wolf));
    std::vector<NamedMessage> messages;
    double all = 0;
    // 250 players, each with more damage than the own character's 1.
    for (std::int64_t i = 0; i < 250; ++i) {
        messages.push_back(new_character(0, 1000 + i, "P" + std::to_string(i), i % 2 ? "Guild" : "Other"));
        messages.push_back(health(1000, 1, 1000 + i, -(100.0 + static_cast<double>(i)), 1e9, fireball));
        all += 100.0 + static_cast<double>(i);
    }
    messages.push_back(health(1000, 1, me, -1, 1e9));
    apply_all(*state, messages);
    const Json s = Json::parse(take_snapshot(*state));
    ASSERT_EQ(s["damageMeter"].size(), snapshot_meter_rows);
    EXPECT_EQ(s["damageMeter"][0]["source"]["name"], "Me");
    EXPECT_EQ(s["damageMeter"][1]["source"]["name"], "P249");
    EXPECT_EQ(s["damageMeter"][199]["source"]["name"], "P51");
    EXPECT_EQ(s["damageMeterTotals"]["damage"].get<double>(), all + 1);
    EXPECT_EQ(s["damageMeterTotals"]["sources"], 251);
    EXPECT_EQ(s["damageMeterTotals"]["guild"]["sources"], 126) << "125 players of the guild and the own row";
    EXPECT_TRUE(s["damageMeterTotals"]["alliance"].is_null());
    EXPECT_TRUE(s["openWorldMeterTotals"].is_null()) << "as the open-world meter, null until it diverges";
}

TEST(TextBounds, CutsAtACharacterBoundary) {
    const std::string two = "\xC3\xA9";           // é
    const std::string three = "\xE2\x82\xAC";     // €
    const std::string four = "\xF0\x9F\x90\xBA";  // 🐺
    struct Case {
        std::string text;
        std::size_t max;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"abcdef", 4, "abcd"},       {"abc", 4, "abc"},           {"ab" + two, 3, "ab"},
        {"ab" + two, 4, "ab" + two}, {"a" + three + "b", 3, "a"}, {"a" + three + "b", 2, "a"},
        {"a" + four, 4, "a"},        {four + four, 7, four},      {four, 0, ""},
    };
    for (const Case& c : cases) {
        const std::string_view kept = bounded_view(c.text, c.max);
        EXPECT_EQ(kept, c.kept) << c.text << " at " << c.max;
        EXPECT_TRUE(core::is_valid_utf8({reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()}));
    }
}

TEST(TextBounds, TextsFromTheTrafficAreKeptAtMostTheirBound) {
    auto state = make_state();
    const std::string long_name = std::string(63, 'x') + "\xC3\xA9" + std::string(900, 'y');
    const std::string long_text(5000, 'z');
    apply_all(
        *state,
        {join(0, me, long_name, safe_zone, long_name), new_character(0, ann, long_name, long_name, long_name),
         named(MessageKind::Event, "ChatMessage", 10, {{1, str(long_name)}, {2, str(long_text)}})});
    EXPECT_EQ(state->own_name().value_or(""), std::string(63, 'x')) << "the é would not fit whole";
    EXPECT_EQ(state->own_guild.value_or("").size(), 63u);
    const EntityInSight* ann_seen = state->entities.find(ann);
    ASSERT_NE(ann_seen, nullptr);
    EXPECT_EQ(ann_seen->name.value_or("").size(), 63u);
    EXPECT_EQ(ann_seen->guild.value_or("").size(), 63u);
    EXPECT_EQ(ann_seen->alliance.value_or("").size(), 63u);
    const Json chat = Json::parse(take_snapshot(*state))["chat"];
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0]["text"].get<std::string>().size(), max_text_bytes);
    EXPECT_EQ(chat[0]["sender"].get<std::string>().size(), 63u);
}

TEST(FightBounds, AFightKeptOpenForHoursStaysBounded) {
    auto state = make_state();
    state->apply_message(join(0, me, "Me", safe_zone));
    // Three hours of hits every two seconds, each on a new mob with a new spell; every other one a kill.
    double done = 0;
    std::uint64_t t = 1000;
    for (std::int64_t i = 0; i < 3 * 3600 / 2; ++i, t += 2000) {
        const std::int64_t mob = 100000 + i;
        state->apply_message(new_mob(t, mob, wolf));
        state->apply_message(health(t, mob, me, -10, i % 2 == 0 ? 0 : 500, 1000 + i));
        done += 10;
    }
    ASSERT_TRUE(state->fights.current());
    const Fight& fight = *state->fights.current();
    EXPECT_EQ(fight.started_at, 1000u);
    EXPECT_EQ(fight.damage_done, done) << "every hit counts in the fight's damage";
    EXPECT_EQ(fight.target_damage.size(), FightTracker::max_fight_targets);
    EXPECT_LE(fight.target_info.size(), FightTracker::max_fight_targets);
    EXPECT_EQ(fight.spell_damage.size(), FightTracker::max_fight_spells);
    EXPECT_EQ(fight.killed.size(), FightTracker::max_fight_kills) << "2700 kills, counted up to the bound";
    // Once closed, only the main target stays with the fight.
    state->fights.close_current_fight();
    ASSERT_EQ(state->fights.past().size(), 1u);
    EXPECT_EQ(state->fights.past().back().target_damage.size(), 1u);
    EXPECT_EQ(state->fight_summary(state->fights.past().back()).kills, FightTracker::max_fight_kills);
}

// A text at the byte bound that the JSON form doubles: quotes and backslashes.
std::string hostile(std::size_t bytes, std::int64_t n) {
    std::string text = std::to_string(n);
    while (text.size() < bytes)
        text += text.size() % 2 ? '"' : '\\';
    return text;
}

TEST(SnapshotSize, TheCutListsFilledByHostileTextsStayWithinTheirShare) {
    auto state = make_state();
    state->apply_message(join(0, me, hostile(max_name_bytes, 0), safe_zone, hostile(max_name_bytes, 1)));
    // Both meters past their cut: every source a player with the longest names and many spells.
    constexpr std::int64_t sources = 400;
    for (std::int64_t i = 0; i < sources; ++i) {
        const std::int64_t id = INT64_MIN + 1 + i;
        state->entities.insert(id, EntityInSight{.kind = EntityKind::player,
                                                 .weapon = sword,
                                                 .guild = hostile(max_name_bytes, i),
                                                 .alliance = hostile(max_name_bytes, -i),
                                                 .name = hostile(max_name_bytes, i)});
        for (DamageMeter* meter : {&state->damage_meter, &state->open_world_meter}) {
            for (std::int64_t k = 0; k < 20; ++k)
                meter->record_action(1, id, -1e300 / 3, INT64_MIN + k);
            meter->record_meter_cast(id, potion_heal);
        }
    }
    state->open_world_meter_diverged = true;
    for (std::size_t i = 0; i < 1000; ++i)
        state->harvest_log.record_harvest(
            HarvestRecord{.at = i,
                          .harvester = hostile(max_name_bytes, static_cast<std::int64_t>(i)),
                          .harvester_guild = hostile(max_name_bytes, 5),
                          .harvester_alliance = hostile(max_name_bytes, 6),
                          .item = static_cast<std::int64_t>(i),
                          .quantity = INT64_MAX});
    const Json s = Json::parse(take_snapshot(*state));
    ASSERT_EQ(s["damageMeter"].size(), snapshot_meter_rows);
    ASSERT_EQ(s["openWorldMeter"].size(), snapshot_meter_rows);
    EXPECT_EQ(s["damageMeterTotals"]["sources"], sources);
    EXPECT_EQ(s["damageMeter"][1]["spells"].size(), snapshot_row_spells);
    ASSERT_EQ(s["harvestTotals"].size(), snapshot_harvest_totals);
    EXPECT_EQ(s["harvestTotalsSum"]["rows"], 1000);
    // The writer and nlohmann escape the same way: the dump is the size the snapshot gives each list.
    EXPECT_LE(s["damageMeter"].dump().size() + s["openWorldMeter"].dump().size(), 480u * 1024u);
    EXPECT_LE(s["harvestTotals"].dump().size(), 128u * 1024u);
}

}  // namespace
}  // namespace tq::game
