// What keeps a long crowded session light: the meter cut of the snapshot with its totals, texts kept at
// most a bounded number of bytes, a fight that never closes, and the size of a snapshot whose lists are
// all filled by hostile traffic.

#include <gtest/gtest.h>

#include <climits>

#include <nlohmann/json.hpp>

#include "heap_in_use.hpp"
#include "state_fixture.hpp"
#include "tq/core/utf8.hpp"
#include "tq/data/catalog.hpp"
#include "tq/data/consumables.hpp"
#include "tq/data/zones.hpp"
#include "tq/game/pvp_fight_rows.hpp"
#include "tq/game/snapshot.hpp"
#include "tq/game/text_bounds.hpp"

namespace tq::game {
namespace {

using namespace state_fixture;
using Json = nlohmann::ordered_json;

// One meter row as the cut tests write it, owning its texts. The candidates built from it only
// view those texts, so a list of players has to stay alive and unchanged as long as its candidates
// are in use.
struct Player {
    // The defaults let a row stop early: {"Hal", 900} has no healing, no guild and no alliance,
    // while an absent guild stays distinct from an empty one.
    Player(std::string name_, double damage_, double healing_ = 0, std::optional<std::string> guild_ = {},
           std::optional<std::string> alliance_ = {})
        : name(std::move(name_)),
          damage(damage_),
          healing(healing_),
          guild(std::move(guild_)),
          alliance(std::move(alliance_)) {}
    std::string name;
    double damage;
    double healing;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
};

// The guild and alliance of each row are views into `players`, so a caller must pass a named list
// that outlives the result; a temporary list would leave the views dangling. Rows keep the order
// of the players, which lets the cut's indices be read against either list.
std::vector<MeterCandidate> candidates_of(const std::vector<Player>& players) {
    std::vector<MeterCandidate> rows;
    // Taken by reference on purpose: with a copy per turn the views stored in the row would point
    // into a string destroyed at the end of that turn.
    for (const Player& p : players)
        rows.push_back(MeterCandidate{
            .name = p.name,
            .guild = p.guild ? std::optional<std::string_view>(*p.guild) : std::nullopt,
            .alliance = p.alliance ? std::optional<std::string_view>(*p.alliance) : std::nullopt,
            .damage = p.damage,
            .healing = p.healing});
    return rows;
}

// A cut holds indices into `rows`, in the order the rows are to be listed, so walking `kept` gives
// both which rows stay and their ranking. The names are copied out so that a failing comparison
// prints plain strings.
std::vector<std::string> names_of(const std::vector<MeterCandidate>& rows, const MeterCut& cut) {
    std::vector<std::string> out;
    for (std::size_t kept : cut.kept)
        out.push_back(std::string(rows[kept].name));
    return out;
}

TEST(MeterCut, OwnCharacterThenPartyThenTheLargestWithTotalsOverEveryRow) {
    // In no order of damage, as the meter holds them; Hal ties with Cid and comes after him.
    const std::vector<Player> players = {
        {"Me", 10, 50, "Wolves"},
        {"eli", 700, 1},
        {"Cid", 900, 5, "Wolves"},
        {"Gus", 5, 0, "Wolves"},
        {"Dora", 800, 0, "Bears", "Pack"},
        {"Fay", 600, 0, "Wolves", "Pack"},
        {"Hal", 900},
    };
    // One set of candidates serves all cases: the cut reports indices and leaves the rows as they
    // are.
    const std::vector<MeterCandidate> rows = candidates_of(players);
    struct Case {
        const char* what;
        MeterOwner owner;
        std::size_t limit;
        std::vector<std::string> kept;
    };
    // In the second case ELI matches eli whatever the case of the letters, and the party sorts by
    // damage, eli 700 before Gus 5, ahead of Cid with 900. In the third the limit of 2 leaves one
    // place after the own row, and Fay with 600 takes it from Gus with 5. With equal damage the
    // earlier row wins, so Cid precedes Hal.
    const std::vector<Case> cases = {
        {"the own row first, then the largest", {.name = "Me"}, 4, {"Me", "Cid", "Hal", "Dora"}},
        {"party members next, names ignoring case, by damage",
         {.name = "Me", .party = {"Gus", "ELI"}},
         4,
         {"Me", "eli", "Gus", "Cid"}},
        {"a cut smaller than own and party keeps the own row and the largest member",
         {.name = "Me", .party = {"Gus", "Fay"}},
         2,
         {"Me", "Fay"}},
        {"no own character known: the largest", {}, 3, {"Cid", "Hal", "Dora"}},
        {"a cut larger than the meter keeps every row",
         {.name = "Me"},
         10,
         {"Me", "Cid", "Hal", "Dora", "eli", "Fay", "Gus"}},
    };
    for (const Case& c : cases) {
        // The limit runs from 2 to 10 over the cases while the totals checked below stay the same,
        // which shows that they come from every row and not from the kept ones.
        const MeterCut cut = cut_meter_rows(rows, c.owner, c.limit);
        EXPECT_EQ(names_of(rows, cut), c.kept) << c.what;
        // 10 + 700 + 900 + 5 + 800 + 600 + 900 = 3915. Comparing doubles for equality is sound
        // here because whole numbers of this size are exact.
        EXPECT_EQ(cut.totals.all.damage, 3915) << c.what;
        EXPECT_EQ(cut.totals.all.healing, 56) << c.what;
        EXPECT_EQ(cut.totals.all.sources, 7u) << c.what;
    }

    // The guild and alliance sums count the own row and the rows of its guild or alliance.
    const MeterCut cut = cut_meter_rows(rows, {.name = "Me", .guild = "Wolves", .alliance = "Pack"}, 1);
    // An assertion that stops the test, since both optionals are dereferenced below.
    ASSERT_TRUE(cut.totals.guild && cut.totals.alliance);
    // Cid, Fay, Me and Gus are the Wolves, 1515 together, although the limit of 1 keeps a single
    // row.
    EXPECT_EQ(cut.totals.guild->damage, 900 + 600 + 10 + 5);
    EXPECT_EQ(cut.totals.guild->sources, 4u);
    // Me brings 50 and Cid 5; Fay and Gus healed nothing.
    EXPECT_EQ(cut.totals.guild->healing, 55);
    // Dora and Fay carry the alliance Pack. Me's row names no alliance, yet its 10 is counted
    // because it is the owner's own row.
    EXPECT_EQ(cut.totals.alliance->damage, 800 + 600 + 10);
    EXPECT_FALSE(cut_meter_rows(rows, {.name = "Me"}).totals.guild) << "no guild, no guild sums";
}

// The same rules as above, reached through messages and read back from the JSON, so that the way
// from the state to the snapshot is covered and not just the cutting function.
TEST(MeterCut, TheSnapshotCarriesTheCutAndTheTotalsOfEveryRow) {
    auto state = make_state();
    state->apply_message(join(0, me, "Me", safe_zone, "Guild"));
    state->apply_message(new_mob(0, 1, wolf));
    std::vector<NamedMessage> messages;
    double all = 0;
    // 250 players, each with more damage than the own character's 1.
    for (std::int64_t i = 0; i < 250; ++i) {
        // Odd numbers join the own character's guild, which makes 125 of the 250 players guild
        // members.
        messages.push_back(new_character(0, 1000 + i, "P" + std::to_string(i), i % 2 ? "Guild" : "Other"));
        // The arguments are time, target, source, change and health left. The mob is left with 1e9
        // health each time, so it outlives all the hits.
        messages.push_back(health(1000, 1, 1000 + i, -(100.0 + static_cast<double>(i)), 1e9, fireball));
        all += 100.0 + static_cast<double>(i);
    }
    // The own character deals the least damage of all, so its first place in the list can only
    // come from the rule for the own row.
    messages.push_back(health(1000, 1, me, -1, 1e9));
    apply_all(*state, messages);
    const Json s = Json::parse(take_snapshot(*state));
    // Stops the test if the list is shorter, because the rows at 1 and 199 are read next.
    ASSERT_EQ(s["damageMeter"].size(), snapshot_meter_rows);
    EXPECT_EQ(s["damageMeter"][0]["source"]["name"], "Me");
    EXPECT_EQ(s["damageMeter"][1]["source"]["name"], "P249");
    // Row 0 is the own one and row n holds P(250 - n), so the 199 places after it run from P249
    // down to P51.
    EXPECT_EQ(s["damageMeter"][199]["source"]["name"], "P51");
    // The players' damage is 250 * 100 plus the sum of 0 to 249, 25000 + 31125 = 56125, and the
    // own hit makes it 56126. P0 to P50 are in this sum though they are not listed.
    EXPECT_EQ(s["damageMeterTotals"]["damage"].get<double>(), all + 1);
    EXPECT_EQ(s["damageMeterTotals"]["sources"], 251);
    EXPECT_EQ(s["damageMeterTotals"]["guild"]["sources"], 126) << "125 players of the guild and the own row";
    // The own character joined without an alliance, so there is nothing to sum by and the field is
    // null instead of zero.
    EXPECT_TRUE(s["damageMeterTotals"]["alliance"].is_null());
    EXPECT_TRUE(s["openWorldMeterTotals"].is_null()) << "as the open-world meter, null until it diverges";
}

// Folding drops rows from the live table and keeps only their sums. The test compares the snapshot
// before and after, which must not differ, and then brings back a folded player.
TEST(MeterFold, IdleRowsBelowTheCutFoldIntoExactTotals) {
    auto state = make_state();
    state->apply_message(join(0, me, "Me", safe_zone, "Guild"));
    state->apply_message(new_mob(0, 1, wolf));
    std::vector<NamedMessage> messages;
    // 300 players with 100 to 399 damage, plus the own row, make 301 sources. The 200 largest are
    // P100 to P299, so P0 to P99 are the ones that can fold.
    for (std::int64_t i = 0; i < 300; ++i) {
        messages.push_back(new_character(0, 1000 + i, "P" + std::to_string(i), i % 2 ? "Guild" : "Other"));
        messages.push_back(health(1000, 1, 1000 + i, -(100.0 + static_cast<double>(i)), 1e9, fireball));
    }
    messages.push_back(health(1000, 1, me, -1, 1e9));
    apply_all(*state, messages);
    // Taken before any tick, as the reference for both comparisons after the fold.
    const Json before = Json::parse(take_snapshot(*state));

    // Not idle long enough: nothing folds.
    state->tick(1000 + GameState::meter_fold_idle_ms - 1);
    // The last hits were at 1000 and the tick came one millisecond short of the idle time, so all
    // 301 rows are still live.
    EXPECT_EQ(state->damage_meter.sources().size(), 301u);
    // Idle long enough: the rows below the 200 largest fold; the own row stays whatever its damage.
    state->tick(1000 + 2 * GameState::meter_fold_idle_ms);
    // 200 largest players and the own row with its damage of 1. The list shows one player fewer
    // than stays live, since the own row takes a place in the cut.
    EXPECT_EQ(state->damage_meter.sources().size(), 201u);
    EXPECT_TRUE(state->damage_meter.sources().contains(me));
    // 301 - 201 = 100 rows, now present only as sums.
    EXPECT_EQ(state->damage_meter.folded().all.rows, 100u);
    const Json after = Json::parse(take_snapshot(*state));
    EXPECT_EQ(after["damageMeter"], before["damageMeter"]) << "the listed rows are those of before";
    EXPECT_EQ(after["damageMeterTotals"], before["damageMeterTotals"]) << "the totals stay exact";

    // A folded player hits again under the same id: the damage adds, the row is not counted twice.
    state->apply_message(health(2'000'000, 1, 1000, -5, 1e9, fireball));
    const Json back = Json::parse(take_snapshot(*state));
    // Id 1000 is P0, folded with 100 damage. Its new row starts again from the new hit, so the
    // total grows by exactly 5 only if the folded 100 is still counted beside it.
    EXPECT_EQ(back["damageMeterTotals"]["damage"].get<double>(),
              before["damageMeterTotals"]["damage"].get<double>() + 5);
    // Still 301: the returning player is one source although part of it is folded and part is
    // live.
    EXPECT_EQ(back["damageMeterTotals"]["sources"], before["damageMeterTotals"]["sources"]);
    EXPECT_EQ(back["damageMeterTotals"]["guild"]["sources"], before["damageMeterTotals"]["guild"]["sources"]);
}

// The meter has to recognise an id it has folded, or a returning source would be counted as a new
// one. This test checks that memory over several rounds.
TEST(MeterFold, IdsFoldedOverManyRoundsAreAllKnownAgain) {
    DamageMeter meter;
    std::vector<std::int64_t> folded;
    // Three rounds whose ids interleave, each folded in descending order and each followed by a new source,
    // so that every round's ids join ids already in order.
    for (std::int64_t round = 0; round < 3; ++round) {
        std::vector<std::int64_t> ids;
        // Round 0 folds 147, 144 and so on down to 0, round 1 folds 148 down to 1, round 2 folds
        // 149 down to 2. Together they are the ids 0 to 149, each once.
        for (std::int64_t k = 49; k >= 0; --k)
            ids.push_back(round + 3 * k);
        for (std::int64_t id : ids)
            meter.record_action(1, id, -1, std::nullopt);
        // Folding must succeed for each id; the assertion stops at the first that fails, as the
        // later checks rely on all 150.
        for (std::int64_t id : ids)
            ASSERT_TRUE(meter.fold_source(id, std::nullopt, std::nullopt));
        // The new source acts after the fold and before the next round, so new rows and folded ids
        // alternate. Its ids 1000 to 1002 are never folded.
        meter.record_action(2, 1000 + round, -1, std::nullopt);
        folded.insert(folded.end(), ids.begin(), ids.end());
    }
    // Each folded id acts again only after the last round, so ids from the first round must have
    // survived two later rounds of merging.
    for (std::int64_t id : folded)
        meter.record_action(3, id, -2, std::nullopt);
    for (std::int64_t id : folded)
        EXPECT_TRUE(meter.sources().at(id).folded_before) << id;
    // 150 is the first id past the folded range 0 to 149, which catches a lookup that takes a
    // neighbour for a match.
    meter.record_action(3, 150, -2, std::nullopt);
    EXPECT_FALSE(meter.sources().at(150).folded_before) << "never folded";
    EXPECT_FALSE(meter.sources().at(1000).folded_before);
    // 3 rounds of 50. The count is unchanged by the ids that came back, since their earlier share
    // stays in the folded sums.
    EXPECT_EQ(meter.folded().all.rows, 150u);
}

// The return value of a recorded hit or cast asks the caller for the source's identity: true as
// long as none is remembered for the id, false afterwards.
TEST(MeterFold, AHitSaysWhetherTheSourceStillWantsItsIdentity) {
    DamageMeter meter;
    EXPECT_TRUE(meter.record_action(1, 7, -1, std::nullopt)) << "numbers, no identity yet";
    EXPECT_TRUE(meter.record_meter_cast(7, 3));
    // From here the meter holds an identity for id 7, so the same two calls as above now answer
    // false.
    meter.remember_identity(7, NamedSource{.name = "Ann"});
    EXPECT_FALSE(meter.record_action(2, 7, -1, std::nullopt));
    EXPECT_FALSE(meter.record_meter_cast(7, 3));
    ASSERT_EQ(meter.identities().count(7), 1u);
    // Dropping the source has to drop its identity too. If it stayed, the identities would outgrow
    // the sources and the next row for id 7 would not ask again.
    meter.drop_source(7);
    EXPECT_TRUE(meter.identities().empty());
    EXPECT_TRUE(meter.record_action(3, 7, -1, std::nullopt)) << "a new row wants its identity again";
}

// A cut may only shorten a text to the end of a whole character, so the result can be shorter than
// the bound by up to three bytes.
TEST(TextBounds, CutsAtACharacterBoundary) {
    const std::string two = "\xC3\xA9";           // é
    const std::string three = "\xE2\x82\xAC";     // €
    const std::string four = "\xF0\x9F\x90\xBA";  // 🐺
    struct Case {
        std::string text;
        std::size_t max;
        std::string kept;
    };
    // "ab" and é take 4 bytes: a bound of 4 keeps all, a bound of 3 would split é and gives "ab".
    // Two wolves take 8 bytes, so a bound of 7 keeps one, 4 bytes, and not 7. A bound of 0 gives
    // the empty text.
    const std::vector<Case> cases = {
        {"abcdef", 4, "abcd"},       {"abc", 4, "abc"},           {"ab" + two, 3, "ab"},
        {"ab" + two, 4, "ab" + two}, {"a" + three + "b", 3, "a"}, {"a" + three + "b", 2, "a"},
        {"a" + four, 4, "a"},        {four + four, 7, four},      {four, 0, ""},
    };
    for (const Case& c : cases) {
        // The result views the case's own text and copies nothing, so it is valid only as long as
        // `c` is.
        const std::string_view kept = bounded_view(c.text, c.max);
        EXPECT_EQ(kept, c.kept) << c.text << " at " << c.max;
        // Checked apart from the expected text, so that a case added with a wrong expectation
        // cannot hide half a character.
        EXPECT_TRUE(core::is_valid_utf8({reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()}));
    }
}

// Names, guilds, alliances and chat arrive by three kinds of message, and each way in must apply
// the bound. The last two checks read the snapshot, the others the state itself.
TEST(TextBounds, TextsFromTheTrafficAreKeptAtMostTheirBound) {
    auto state = make_state();
    // é takes the 64th and 65th byte, so a bound of 64 falls in its middle and the kept text ends
    // at 63.
    const std::string long_name = std::string(63, 'x') + "\xC3\xA9" + std::string(900, 'y');
    const std::string long_text(5000, 'z');
    apply_all(
        *state,
        {join(0, me, long_name, safe_zone, long_name), new_character(0, ann, long_name, long_name, long_name),
         named(MessageKind::Event, "ChatMessage", 10, {{1, str(long_name)}, {2, str(long_text)}})});
    EXPECT_EQ(state->own_name().value_or(""), std::string(63, 'x')) << "the é would not fit whole";
    EXPECT_EQ(state->own_guild.value_or("").size(), 63u);
    const EntityInSight* ann_seen = state->entities.find(ann);
    // Stops before the pointer is used, in case the new character was not taken up.
    ASSERT_NE(ann_seen, nullptr);
    EXPECT_EQ(ann_seen->name.value_or("").size(), 63u);
    EXPECT_EQ(ann_seen->guild.value_or("").size(), 63u);
    EXPECT_EQ(ann_seen->alliance.value_or("").size(), 63u);
    const Json chat = Json::parse(take_snapshot(*state))["chat"];
    ASSERT_EQ(chat.size(), 1u);
    // This text is all single bytes, so the cut reaches the bound exactly with nothing to round
    // down.
    EXPECT_EQ(chat[0]["text"].get<std::string>().size(), max_text_bytes);
    EXPECT_EQ(chat[0]["sender"].get<std::string>().size(), 63u);
}

// Keeps a single fight going through thousands of new targets and spells. The damage must count
// all of them, while the tables inside the fight stop growing at their bounds.
TEST(FightBounds, AFightKeptOpenForHoursStaysBounded) {
    auto state = make_state();
    state->apply_message(join(0, me, "Me", safe_zone));
    // Three hours of hits every two seconds, each on a new mob with a new spell; every other one a kill.
    double done = 0;
    std::uint64_t t = 1000;
    // 5400 hits, two seconds apart, the first at 1000. The spacing is short enough for the fight
    // to stay the same one, as the check of its start shows.
    for (std::int64_t i = 0; i < 3 * 3600 / 2; ++i, t += 2000) {
        // A fresh id per hit, so each turn asks for a new entry in the target table.
        const std::int64_t mob = 100000 + i;
        state->apply_message(new_mob(t, mob, wolf));
        // A hit that leaves 0 health is a kill, which happens for even i; the others leave 500.
        // The spell 1000 + i is new each time as well.
        state->apply_message(health(t, mob, me, -10, i % 2 == 0 ? 0 : 500, 1000 + i));
        done += 10;
    }
    ASSERT_TRUE(state->fights.current());
    // This refers into the tracker's current fight, so it is read only before the fight is closed
    // below; after that the checks go through past().
    const Fight& fight = *state->fights.current();
    EXPECT_EQ(fight.started_at, 1000u);
    // 5400 * 10 = 54000, far more than the bounded targets account for by themselves if their
    // number is smaller than the number of hits.
    EXPECT_EQ(fight.damage_done, done) << "every hit counts in the fight's damage";
    EXPECT_EQ(fight.target_damage.size(), FightTracker::max_fight_targets);
    EXPECT_LE(fight.target_info.size(), FightTracker::max_fight_targets);
    EXPECT_EQ(fight.spell_damage.size(), FightTracker::max_fight_spells);
    EXPECT_EQ(fight.killed.size(), FightTracker::max_fight_kills) << "2700 kills, counted up to the bound";
    // Once closed, only the main target stays with the fight.
    state->fights.close_current_fight();
    ASSERT_EQ(state->fights.past().size(), 1u);
    EXPECT_EQ(state->fights.past().back().target_damage.size(), 1u);
    // The kill count is taken from the bounded list, so it stays at that bound after the close.
    EXPECT_EQ(state->fight_summary(state->fights.past().back()).kills, FightTracker::max_fight_kills);
}

// A text at the byte bound that the JSON form doubles: quotes and backslashes.
std::string hostile(std::size_t bytes, std::int64_t n) {
    // The number in front makes texts with different n differ, so they do not fall together as one
    // name. It is written whole even if it is longer than `bytes`.
    std::string text = std::to_string(n);
    // Odd lengths add a quote and even ones a backslash: hostile(5, 7) is 7 followed by quote,
    // backslash, quote, backslash. JSON writes those four bytes as eight, so the text takes 9
    // bytes between its quotes instead of 5.
    while (text.size() < bytes)
        text += text.size() % 2 ? '"' : '\\';
    return text;
}

// Fills both meters and the harvest totals with texts that grow when written, then measures each
// list as JSON. A bound on rows alone would not hold the size here, so the lists must also stop by
// bytes.
TEST(SnapshotSize, TheCutListsFilledByHostileTextsStayWithinTheirShare) {
    auto state = make_state();
    state->apply_message(join(0, me, hostile(max_name_bytes, 0), safe_zone, hostile(max_name_bytes, 1)));
    // Both meters past their cut: every source a player with the longest names and many spells.
    constexpr std::int64_t sources = 400;
    for (std::int64_t i = 0; i < sources; ++i) {
        // Ids close to the smallest 64-bit value are written with 20 characters, the longest an id
        // can be.
        const std::int64_t id = INT64_MIN + 1 + i;
        state->entities.insert(id, EntityInSight{.kind = EntityKind::player,
                                                 .weapon = sword,
                                                 .guild = hostile(max_name_bytes, i),
                                                 .alliance = hostile(max_name_bytes, -i),
                                                 .name = hostile(max_name_bytes, i)});
        for (DamageMeter* meter : {&state->damage_meter, &state->open_world_meter}) {
            // A third of 1e300 needs many digits when written. The sums remain finite: 400 sources
            // times 20 hits come to about 2.7e303, below the largest double of about 1.8e308.
            for (std::int64_t k = 0; k < 20; ++k)
                meter->record_action(1, id, -1e300 / 3, INT64_MIN + k);
            meter->record_meter_cast(id, potion_heal);
        }
    }
    // Without this flag the open-world meter is null in the snapshot, and only one of the two
    // lists would be measured.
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
    // Names that JSON writes twice as long fill the meters' share of bytes before their count.
    ASSERT_GT(s["damageMeter"].size(), 40u);
    // Fewer rows than the count allows, with 400 sources waiting, means that the bytes ended the
    // list.
    EXPECT_LT(s["damageMeter"].size(), snapshot_meter_rows);
    // Both meters were fed the same calls, so the same share of bytes must hold the same number of
    // rows.
    EXPECT_EQ(s["openWorldMeter"].size(), s["damageMeter"].size());
    // All 400 sources are in the totals, whatever the number of rows listed.
    EXPECT_EQ(s["damageMeterTotals"]["sources"], sources);
    // Each source used 20 spells, and a listed row shows only its allowed number of them.
    EXPECT_EQ(s["damageMeter"][1]["spells"].size(), snapshot_row_spells);
    ASSERT_EQ(s["harvestTotals"].size(), snapshot_harvest_totals);
    // Each of the 1000 records has its own harvester and item and so a total of its own. The sum
    // counts them all, beyond the rows listed above.
    EXPECT_EQ(s["harvestTotalsSum"]["rows"], 1000);
    // The writer and nlohmann escape the same way: the dump is the size the snapshot gives each list.
    EXPECT_LE(s["damageMeter"].dump().size() + s["openWorldMeter"].dump().size(),
              2 * snapshot_meter_bytes + 8u * 1024u);
    // A limit for the harvest totals by themselves, measured on the written form with its doubled
    // characters.
    EXPECT_LE(s["harvestTotals"].dump().size(), 128u * 1024u);
}

// A text of exactly `bytes` bytes, each written as one byte in JSON.
std::string full(std::size_t bytes, std::int64_t n) {
    // resize both pads and shortens, so the length is exact even for a long number: full(5, 42) is
    // "42www". Different n give different texts as long as the digits fit into `bytes`.
    std::string text = std::to_string(n);
    text.resize(bytes, 'w');
    return text;
}

// The sides are cut by bytes in the list, while the side totals must still cover all 200 players.
// The expected sums are added up beside the calls instead of being read from any row.
TEST(SnapshotSize, ABigPvpFightCutByBytesKeepsExactTotalsPerSide) {
    auto state = make_state();
    // 100 versus 100 with the longest names: the sides pass their share of bytes long before 100 rows.
    constexpr std::int64_t per_side = 100;
    double allies_done = 0;
    double enemies_done = 0;
    std::uint64_t t = 0;
    // Allies take the even numbers and enemies the odd ones, so the 200 names are all different.
    for (std::int64_t i = 0; i < per_side; ++i) {
        const PvpRef ally{
            .name = full(max_name_bytes, 2 * i), .guild = full(max_name_bytes, 5), .ally = true};
        const PvpRef enemy{
            .name = full(max_name_bytes, 2 * i + 1), .guild = full(max_name_bytes, 6), .ally = false};
        // Five rounds per pair, with spells 500 to 504, 510 to 514 and 520 to 524 for the three
        // kinds of event. The time rises with every event.
        for (std::int64_t k = 0; k < 5; ++k) {
            // The source comes first and the target second; a negative change is damage. Pair i
            // deals i + 1 here and receives twice that in the next call.
            state->pvp.record_pvp_health_change(++t, ally, enemy, -static_cast<double>(i + 1), 500 + k,
                                                safe_zone, false, false);
            state->pvp.record_pvp_health_change(++t, enemy, ally, -2.0 * static_cast<double>(i + 1), 510 + k,
                                                safe_zone, false, false);
            // A positive change is healing, here by the ally on itself, so it adds to the allies'
            // healing and leaves both damage sums alone.
            state->pvp.record_pvp_health_change(++t, ally, ally, 3, 520 + k, safe_zone, false, false);
            allies_done += static_cast<double>(i + 1);
            enemies_done += 2.0 * static_cast<double>(i + 1);
        }
    }
    const Json s = Json::parse(take_snapshot(*state));
    ASSERT_EQ(s["pvpFights"].size(), 1u);
    const Json& fight = s["pvpFights"][0];
    // Each side must list more than 10 rows and fewer than its 100, and its totals must still say
    // 100.
    for (const char* side : {"allies", "enemies"}) {
        ASSERT_GT(fight[side].size(), 10u) << side;
        EXPECT_LT(fight[side].size(), static_cast<std::size_t>(per_side)) << side << " is cut by its bytes";
        EXPECT_EQ(fight["sideTotals"][side]["players"], per_side) << side;
    }
    const Json& allies = fight["sideTotals"]["allies"];
    const Json& enemies = fight["sideTotals"]["enemies"];
    // 5 * (1 + 2 + ... + 100) = 25250 for the allies and twice as much, 50500, for the enemies.
    // What one side deals is what the other takes.
    EXPECT_EQ(allies["damageDone"], allies_done);
    EXPECT_EQ(allies["damageTaken"], enemies_done);
    // 3 healed, 5 times, by each of 100 allies: 1500.
    EXPECT_EQ(allies["healingDone"], 3.0 * 5 * per_side);
    EXPECT_EQ(enemies["damageDone"], enemies_done);
    EXPECT_EQ(enemies["damageTaken"], allies_done);
    EXPECT_EQ(fight["damageDone"], allies_done) << "the fight's own figures are the allies' over every ally";
    // The damage of the listed allies alone, to be set against the total.
    double listed = 0;
    for (const auto& p : fight["allies"])
        listed += p["damageDone"].get<double>();
    // Strictly less, since every ally dealt damage and some are not listed. This proves that the
    // totals were not summed from the cut list.
    EXPECT_LT(listed, allies_done);
}

// Every list of the snapshot filled to its cut, every text it carries at its byte bound.
using TextOf = std::string (*)(std::size_t bytes, std::int64_t n);

// A text at the byte bound whose every other byte JSON writes as six: control characters.
std::string control(std::size_t bytes, std::int64_t n) {
    std::string text = std::to_string(n);
    while (text.size() < bytes)
        text += text.size() % 2 ? '\x01' : 'c';
    return text;
}

// Every list of the snapshot filled to its cut, every text it carries at its byte bound, each made by `text`.
std::unique_ptr<GameState> state_with_every_list_full(TextOf text = full) {
    auto state = make_state();
    // A plain reference for the many calls below; `state` keeps ownership until it is returned.
    GameState& s = *state;
    const std::string zone = text(max_zone_bytes, 9);
    // The join comes first because later steps need the own character: the farm records read its
    // name and the harvest messages act for `me`.
    s.apply_message(join(0, me, text(max_name_bytes, 0), safe_zone, text(max_name_bytes, 1)));
    s.own_alliance = text(max_name_bytes, 2);
    // One running clock for the steps below, raised with most events so that records are seldom
    // equal in time.
    std::uint64_t t = 1000;
    // Both meters: players with the longest names, many spells and consumables.
    for (std::int64_t i = 0; i < 2 * static_cast<std::int64_t>(snapshot_meter_rows); ++i) {
        const std::int64_t id = 10000 + i;
        s.entities.insert(id, EntityInSight{.kind = EntityKind::player,
                                            .weapon = sword,
                                            .guild = text(max_name_bytes, 3),
                                            .alliance = text(max_name_bytes, 4),
                                            .name = text(max_name_bytes, id)});
        // Both meters get the same 40 spells and the same five casts per player. The damage stays
        // finite, as 40 hits of a third of 1e300 are about 1.3e301 per source.
        for (DamageMeter* meter : {&s.damage_meter, &s.open_world_meter}) {
            for (std::int64_t k = 0; k < 40; ++k)
                meter->record_action(t, id, -1e300 / 3, INT64_MIN + k);
            for (std::int64_t spell : {potion_heal, potion_heal_effect, heal_spell, fireball, arena_smash})
                meter->record_meter_cast(id, spell);
        }
    }
    // A single point of damage puts the own character far below all the others, so only the rule
    // for the own row can list it. It also makes the number of sources odd: twice the listed rows,
    // plus one.
    for (DamageMeter* meter : {&s.damage_meter, &s.open_world_meter})
        meter->record_action(t, me, -1, fireball);
    // Needed for the open-world meter to appear as a list instead of null.
    s.open_world_meter_diverged = true;

    for (std::size_t n = 0; n < ChatLog::max_lines; ++n)
        s.chat.add_chat_line(
            Chat{.at = n, .sender = text(max_name_bytes, 1), .text = text(max_text_bytes, 2)});
    for (std::size_t n = 0; n < LootLog::max_entries; ++n)
        s.loot_log.push_loot(LootRecord{.at = t + n * 10000,
                                        .looter = text(max_name_bytes, static_cast<std::int64_t>(n)),
                                        .from = text(max_name_bytes, 3),
                                        .item = sword,
                                        .quantity = 1,
                                        .zone = zone});
    // The harvester's name changes with n, so each record opens a total of its own although the
    // items repeat after 50.
    for (std::size_t n = 0; n < HarvestLog::max_totals; ++n)
        s.harvest_log.record_harvest(
            HarvestRecord{.at = t + n,
                          .harvester = text(max_name_bytes, static_cast<std::int64_t>(n)),
                          .harvester_guild = text(max_name_bytes, 5),
                          .harvester_alliance = text(max_name_bytes, 6),
                          .item = static_cast<std::int64_t>(n % 50),
                          .quantity = INT64_MAX});
    // Goes through messages instead of the store, with a different quantity for each item.
    for (std::int64_t item = 0; item < static_cast<std::int64_t>(ItemStackStore::max_harvest_items); ++item)
        s.apply_message(harvest_finished(++t, me, item, 1 + item));
    // Each trade has an id of its own, so the store fills to its bound instead of updating one
    // entry.
    for (std::size_t n = 0; n < TradeStore::max_trades; ++n)
        s.trades.record_trade(TradeRecord{.id = text(max_text_bytes, static_cast<std::int64_t>(n)),
                                          .order_id = text(max_text_bytes, 8),
                                          .item_id = text(max_text_bytes, 9),
                                          .quantity = 1,
                                          .location = text(max_text_bytes, 10),
                                          .seen_at = t + n});
    // The deaths that cost the own character most: each lost its equipment, a long list of harvest and
    // as many pickups as the snapshot lists.
    ItemQuantities harvest;
    for (std::int64_t item = 0; item < 1000; ++item)
        harvest[item] = 5;
    // Every slot filled, so that each death lists as much lost equipment as it can.
    std::vector<std::int64_t> equipment(DeathTracker::max_equipment, sword);
    // Ten more deaths than the tracker keeps, so the bound itself is exercised as well.
    for (std::size_t n = 0; n < DeathTracker::max_deaths + 10; ++n) {
        // The pickups are added before the knockdown, because the knockdown is handed the carried
        // loot and can only list what is already in it.
        for (std::size_t k = 0; k < snapshot_death_rows; ++k)
            s.carried_loot.add(LootRecord{.at = ++t,
                                          .looter = text(max_name_bytes, 0),
                                          .from = text(max_name_bytes, 11),
                                          .item = static_cast<std::int64_t>(k),
                                          .quantity = 1,
                                          .zone = zone});
        // The knockdown leaves a death pending and the next call settles it in a full loss zone.
        // In the other order there would be nothing to settle.
        s.deaths.record_knockdown(++t, full_loss_zone, equipment, false, harvest, s.carried_loot);
        s.deaths.settle_pending_death(t, full_loss_zone, harvest);
    }
    // What the own character carries: more items than the session lists.
    for (std::size_t n = 0; n < CarriedLoot::max_entries; ++n)
        s.carried_loot.add(LootRecord{.at = ++t,
                                      .looter = text(max_name_bytes, 0),
                                      .from = text(max_name_bytes, 11),
                                      .item = static_cast<std::int64_t>(n),
                                      .quantity = 1,
                                      .zone = zone});
    // A market page of quotes past the cut, every item text at its bound.
    std::vector<PhotonValue> orders;
    // Each order is a JSON text inside the message. Dumping the item texts through nlohmann
    // escapes their quotes, backslashes and control characters; pasted in raw they would break the
    // order's JSON.
    for (int n = 0; n < 300; ++n)
        orders.push_back(str(
            R"({"Id":)" + std::to_string(n) + R"(,"ReferenceId":)" + Json(text(max_text_bytes, n)).dump() +
            R"(,"ItemTypeId":)" + Json(text(max_text_bytes, n)).dump() +
            R"(,"QualityLevel":1,"EnchantmentLevel":0,"UnitPriceSilver":10000,"Amount":1,"AuctionType":"offer"})"));
    s.apply_message(named(MessageKind::Response, "AuctionGetOffers", ++t,
                          {{0, PhotonValue::make_array(std::move(orders))}}));
    // PvP fights past their cut, each with full sides, many spells and items won and lost.
    for (std::size_t fight = 0; fight <= snapshot_pvp_fights; ++fight) {
        // Each turn brings two new players on opposite sides, so either side gets 2 *
        // max_side_rows + 2 of them, more than twice what it may list.
        for (std::int64_t i = 0; i < 2 * static_cast<std::int64_t>(max_side_rows) + 2; ++i) {
            const PvpRef player{.weapon = sword,
                                .name = text(max_name_bytes, 1000 + 100 * i),
                                .guild = text(max_name_bytes, 5),
                                .alliance = text(max_name_bytes, 6),
                                .ally = i % 2 == 0};
            // The number 1001 + 100 * i cannot meet any 1000 + 100 * i, so both names are new in
            // each turn, and the side is the opposite of the player's.
            const PvpRef other{.name = text(max_name_bytes, 1001 + 100 * i), .ally = i % 2 != 0};
            // 30 damaging spells, 0 to 29, and 30 healing ones, 100 to 129, so that both spell
            // lists of a participant pass their cut.
            for (std::int64_t k = 0; k < 30; ++k) {
                s.pvp.record_pvp_health_change(++t, player, other, -1e300 / 3, k, zone, false, false);
                s.pvp.record_pvp_health_change(++t, player, other, 1e300 / 3, 100 + k, zone, false, false);
                s.pvp.record_pvp_cast(++t, player, potion_heal);
            }
        }
        // The own character takes part in every fight too, with the same name it joined under.
        const PvpRef own{.name = text(max_name_bytes, 0), .ally = true, .me = true};
        s.pvp.record_pvp_health_change(++t, own, PvpRef{.name = text(max_name_bytes, 1)}, -1, fireball, zone,
                                       false, false);
        // As many items won as lost, each up to the tracker's bound.
        for (std::size_t k = 0; k < PvpFightTracker::max_items; ++k)
            for (bool gained : {true, false})
                s.pvp.record_pvp_item(gained,
                                      PvpItem{.item = sword, .counterpart = text(max_name_bytes, 7), .t = t});
        // The last fight is not finished, so the state ends with snapshot_pvp_fights closed fights
        // and one open, one more than the cut. The size test looks for the open one in first
        // place.
        if (fight < snapshot_pvp_fights) s.pvp.finish_pvp_fight(FightEnd::manual, ++t);
    }

    // Fights past their cut, each against many mobs with many spells.
    for (std::size_t fight = 0; fight < snapshot_fights + 5; ++fight) {
        // Ten mobs and ten spells per fight, and a mob id that depends on the fight, so no target
        // returns in a later one. With 1e9 health left none of them dies.
        for (std::int64_t k = 0; k < 10; ++k) {
            const std::int64_t mob = 2'000'000 + static_cast<std::int64_t>(fight) * 100 + k;
            s.apply_message(new_mob(++t, mob, wolf));
            s.apply_message(health(++t, mob, me, -10, 1e9, 3000 + k));
        }
        // Without this close the following hits would go on in the same fight.
        s.fights.close_current_fight();
    }
    // Market mails past their cut, each with the longest item id and location.
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(snapshot_market_mails) + 5; ++n) {
        // The mail is announced first and its body read afterwards under the same id, which joins
        // the location to the sale.
        s.market_mails.observe_mail_infos(
            MailInfos{.at = ++t,
                      .mails = {MailRow{.id = n,
                                        .location = text(max_text_bytes, n),
                                        .kind = "MARKETPLACE_SELLORDER_FINISHED_SUMMARY"}}});
        // The fixed parts, "5|" and "||1500000", take 11 bytes. Leaving 20 free keeps the body
        // under its bound, so the text is not cut in the middle of its fields.
        s.market_mails.observe_mail_read(MailRead{
            .at = ++t, .mail_id = n, .body = "5|" + text(MarketMails::max_body_bytes - 20, n) + "||1500000"});
    }
    // Farm sites past their cut, each of 100 plots (an island full of them) with the longest keys.
    for (std::int64_t site = 0; site < static_cast<std::int64_t>(snapshot_farm_sites) + 1; ++site) {
        // One key per site, shared by its plots, is what groups the 100 plots into a site.
        const std::string land = text(max_text_bytes, site);
        for (std::int64_t p = 0; p < 100; ++p) {
            // Steps of 1000 per site leave room for 100 plots without two sites sharing an id.
            const std::int64_t id = 3'000'000 + site * 1000 + p;
            BuildingSeen plot{.at = ++t,
                              .id = id,
                              .guid = text(max_text_bytes, id),
                              .item = "T4_HERBGARDEN",
                              .position = Position{static_cast<double>(p), static_cast<double>(site)},
                              .land = land,
                              .names = {std::string(*s.own_name())}};
            // The building is recorded before the farmable with the same id, so the plot is there
            // when its planting time arrives.
            s.farm.record_building(plot, zone, s.own_name());
            s.farm.record_farmable(FarmableSeen{.at = ++t, .id = id, .planted_at = t}, zone, s.own_name());
        }
    }
    // Crafts past their cut, each of many items and returns.
    for (std::size_t craft = 0; craft < CraftStore::max_crafts; ++craft) {
        CraftFinished made{.crafter = me, .building = 7, .items = 20};
        ++t;
        // The craft names its products only by object id. Each object is therefore shown to the
        // store first, with its item, and the craft is recorded after the loop.
        for (std::int64_t k = 0; k < 20; ++k) {
            const std::int64_t object = 4'000'000 + static_cast<std::int64_t>(craft) * 100 + k;
            s.crafts.see_equipment_item(
                EquipmentItem{.at = t, .object_id = object, .item = k, .quantity = 1, .quality = 1});
            made.made.push_back(object);
            made.returned.push_back(ItemCount{.item = 100 + k, .quantity = 1});
        }
        made.at = t;
        s.crafts.record_craft(made);
    }
    // Loot bags and item gains past the loot list's cut.
    for (std::size_t n = 0; n < DeathTracker::max_loot_bags; ++n)
        s.deaths.note_loot_bag(++t, text(max_name_bytes, static_cast<std::int64_t>(n)), Position{1, 2});

    // Unknown message codes each count under a name of their own.
    for (int code = 0; code < 2500; ++code) {
        photon::PhotonMessage m;
        m.kind = MessageKind::Event;
        // Codes 1000 to 3499, all within a 16-bit number, so the 2500 messages keep 2500 different
        // codes.
        m.parameters.set(252, PhotonValue::make_short(static_cast<std::int16_t>(1000 + code)));
        s.apply_message(name_message(*data::ids(), std::move(m), t));
    }
    return state;
}

// The budget limits the spell entries of the whole meter. Past it a hit still counts in the
// source's damage and only its breakdown by spell is left out.
TEST(MeterBudget, SpellsPastTheMeterBudgetCountInTheTotalsOnly) {
    DamageMeter meter;
    constexpr std::int64_t per_source = 200;
    constexpr auto sources = static_cast<std::int64_t>(DamageMeter::max_spell_entries) / per_source;
    for (std::int64_t id = 0; id < sources; ++id)
        for (std::int64_t k = 0; k < per_source; ++k)
            meter.record_action(1, id, -1, k);
    // Equality holds only if the budget is a multiple of 200. The test needs the meter exactly
    // full, or the next entries would still find room.
    ASSERT_EQ(meter.spell_entries(), DamageMeter::max_spell_entries);
    // A new source and a new spell of a known one are not itemised; a known spell still adds up.
    meter.record_action(2, sources, -7, 1);
    // Casts share the budget with damage, so this one leaves no entry either.
    meter.record_meter_cast(sources, 1);
    // Spell 200 is new to source 0, whose known spells are 0 to 199. It adds 5 to the damage and
    // no entry, while the hit after it falls on the known spell 0.
    meter.record_action(2, 0, -5, per_source);
    meter.record_action(2, 0, -3, 0);
    EXPECT_EQ(meter.spell_entries(), DamageMeter::max_spell_entries);
    const SourceStats& late = meter.sources().at(sources);
    EXPECT_EQ(late.damage, 7);
    EXPECT_TRUE(late.spell_damage.empty());
    EXPECT_TRUE(late.casts.empty());
    const SourceStats& first = meter.sources().at(0);
    // 200 first hits of 1, then 5 and 3: 208.
    EXPECT_EQ(first.damage, per_source + 5 + 3);
    // 1 from the first round and 3 from the later hit. The 5 of the spell without an entry is not
    // moved to another spell.
    EXPECT_EQ(first.spell_damage.at(0), 4);
    EXPECT_FALSE(first.spell_damage.contains(per_source));
    // A zone change retires the sources: the next zone's sources itemise again.
    meter.retire_sources(
        [](std::int64_t id) { return NamedSource{.name = "P" + std::to_string(id % 3), .id = id}; });
    // Retired sources no longer use the budget, or a long session would stop itemising in every
    // later zone.
    EXPECT_EQ(meter.spell_entries(), 0u);
    // The ids were named by id % 3, so all of them merged into P0, P1 and P2. Merging must respect
    // the bound per source, although many sources met under one name.
    for (const auto& [name, retired] : meter.retired())
        EXPECT_LE(retired.stats.spell_damage.size(), DamageMeter::max_spells_per_source) << name;
    // Id 1 starts as a fresh row, with one spell and nothing of its retired past.
    meter.record_action(3, 1, -1, 9);
    EXPECT_EQ(meter.sources().at(1).spell_damage.size(), 1u);
    EXPECT_EQ(meter.spell_entries(), 1u);
}

// Measures the heap around a state whose stores are all at their bounds. The limit holds for the
// state alone, which is why the shared game data has to be loaded beforehand.
TEST(StateSize, EveryCountCapFilledByTheLongestTextsStaysUnder96MB) {
    // The game data is read once, on first use: read before the measure, whichever test ran first.
    (void)data::ids();
    (void)data::catalog();
    (void)data::consumables();
    (void)data::zone_deaths();
    // Everything allocated from here until the second reading is charged to the state.
    const std::size_t before = heap_in_use();
    auto state = state_with_every_list_full();
    // The largest tables on top: every meter source with many spells and casts and a remembered identity,
    // every player name seen, every object in sight.
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(DamageMeter::max_sources) + 10; ++i) {
        // Ids apart from those already in the meters, and ten more than the source bound allows,
        // so the bound must hold while new sources keep coming.
        const std::int64_t id = 1'000'000 + i;
        for (DamageMeter* meter : {&state->damage_meter, &state->open_world_meter}) {
            // The spell id includes i, so no two of these sources share a spell and each hit asks
            // for an entry of its own.
            for (std::int64_t k = 0; k < 64; ++k) {
                meter->record_action(1, id, -1, 10'000 * i + k);
                meter->record_meter_cast(id, 10'000 * i + k);
            }
            meter->remember_identity(id, NamedSource{.name = full(max_name_bytes, i),
                                                     .guild = full(max_name_bytes, -i),
                                                     .alliance = full(max_name_bytes, 2 * i),
                                                     .id = id});
        }
    }
    // Ten names past the bound, each with a guild, an alliance and ten pieces of equipment. The
    // player is noted before the equipment, which is recorded by that name.
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(PlayersSeen::max_names) + 10; ++i) {
        const std::string name = full(max_name_bytes, 3'000'000 + i);
        state->players_seen.note_player(name, full(max_name_bytes, -i), full(max_name_bytes, i));
        state->players_seen.record_equipment_by_name(name, std::vector<std::int64_t>(10, i));
    }
    for (std::int64_t i = 0; i + 1 < static_cast<std::int64_t>(EntitiesInSight::evict_at); ++i)
        state->entities.insert(5'000'000 + i, EntityInSight{.kind = EntityKind::player,
                                                            .weapon = sword,
                                                            .guild = full(max_name_bytes, -i),
                                                            .alliance = full(max_name_bytes, i),
                                                            .name = full(max_name_bytes, i)});
    for (const DamageMeter* meter : {&state->damage_meter, &state->open_world_meter}) {
        // Exactly at the bound: new sources were taken in, and the table did not grow past it.
        EXPECT_EQ(meter->sources().size(), DamageMeter::max_sources);
        EXPECT_LE(meter->spell_entries(), DamageMeter::max_spell_entries);
        double damage = 0;
        for (const auto& [id, stats] : meter->sources())
            damage += stats.damage;
        // Each source added above hit 64 times for 1, so a full table of such sources holds at
        // least 64 times its size in damage.
        EXPECT_GE(damage, 64.0 * DamageMeter::max_sources)
            << "spells past the budget still count in the totals";
    }
    // Two limits apply, a number of names and a total of name bytes. With every name at
    // max_name_bytes the second allows total / length names, and the smaller of the two decides.
    EXPECT_EQ(state->players_seen.size(),
              std::min(PlayersSeen::max_names, PlayersSeen::max_name_bytes_total / max_name_bytes));
    // Both readings are unsigned, so the difference means something only while the state is alive
    // and the heap is larger than before.
    const std::size_t held = heap_in_use() - before;
    RecordProperty("heldBytes", std::to_string(held));
    EXPECT_LT(held, 96u * 1024u * 1024u) << held / (1024 * 1024) << " MB";
    // A lower limit as well: a heap reading that always returned the same value would otherwise
    // pass as a difference of 0.
    EXPECT_GT(held, 16u * 1024u * 1024u) << "the measure sees what the state holds";
}

// Each list of a snapshot whose stores are all full: rows, at most its cut, within its share of bytes,
// and either at its count or cut by its bytes (using at least half of them). Every farm site stays, with
// at least `plots` of its newest plots.
void check_list_cuts(const Json& s, const std::string& what, std::size_t plots) {
    // Key in the snapshot, most rows and most bytes of one list.
    struct Cut {
        const char* key;
        std::size_t rows;
        std::size_t bytes;
    };
    // The meters, the PvP fights and the farm sites are not in this table, because they follow
    // rules of their own and are checked apart.
    const Cut cuts[] = {
        {"fights", snapshot_fights, snapshot_fights_bytes},
        {"harvest", snapshot_harvest_items, snapshot_harvest_bytes},
        {"loot", snapshot_loot_rows, snapshot_loot_bytes},
        {"market", MarketQuotes::snapshot_rows, snapshot_market_bytes},
        {"chat", snapshot_chat_lines, snapshot_chat_bytes},
        {"myDeaths", snapshot_deaths, snapshot_deaths_bytes},
        {"lootLog", snapshot_loot_log_rows, snapshot_loot_log_bytes},
        {"harvestLog", snapshot_harvest_log_rows, snapshot_harvest_log_bytes},
        {"harvestTotals", snapshot_harvest_totals, snapshot_harvest_totals_bytes},
        {"marketMails", snapshot_market_mails, snapshot_market_mails_bytes},
        {"marketTrades", snapshot_market_trades, snapshot_market_trades_bytes},
        {"crafts", snapshot_crafts, snapshot_crafts_bytes},
    };
    for (const Cut& cut : cuts) {
        // The snapshot is const here, so a key must exist: nlohmann does not allow reading a
        // missing one this way.
        const Json& list = s[cut.key];
        const std::size_t bytes = list.dump().size();
        // A failed assertion leaves only this helper; the calling test goes on with its own
        // checks.
        ASSERT_FALSE(list.empty()) << what << ": " << cut.key;
        EXPECT_LE(list.size(), cut.rows) << what << ": " << cut.key;
        // nlohmann writes some numbers a little longer than the snapshot does.
        EXPECT_LE(bytes, cut.bytes + cut.bytes / 50) << what << ": " << cut.key;
        // Guards against lists cut too early. A list with fewer rows than its cut passes only if
        // it used more than half its bytes: with a share of 1000, 501 is enough and 500 is not.
        EXPECT_TRUE(list.size() == cut.rows || bytes > cut.bytes / 2)
            << what << ": " << cut.key << " " << bytes;
    }
    // The number of sites is exact, since a site too large gives up plots and not its place in the
    // list.
    ASSERT_EQ(s["farmSites"].size(), snapshot_farm_sites) << what;
    for (const auto& site : s["farmSites"])
        EXPECT_GE(site["plots"].size(), plots) << what << ": a site too large keeps its newest plots";
}

// Checks the whole snapshot against its limit, and each list against its own share, with texts
// that JSON writes byte for byte.
TEST(SnapshotSize, EveryListFullWithTheLongestTextsStaysWithin512KB) {
    const auto state = state_with_every_list_full();
    const std::string snapshot = take_snapshot(*state);
    const Json s = Json::parse(snapshot);
    // The meters and the PvP fights stop at their share of bytes, at most one row past it; the own row
    // comes first and the totals count every row.
    for (const char* meter : {"damageMeter", "openWorldMeter"}) {
        ASSERT_GT(s[meter].size(), 100u) << meter;
        EXPECT_LT(s[meter].size(), snapshot_meter_rows) << meter;
        // The size of the largest row is the unit of the slack below: one row for the last one
        // written past the share, one for the longer numbers of nlohmann.
        std::size_t largest_row = 0;
        for (const auto& row : s[meter])
            largest_row = std::max(largest_row, row.dump().size());
        // nlohmann writes some numbers a little longer than the snapshot does.
        EXPECT_LE(s[meter].dump().size(), snapshot_meter_bytes + 2 * largest_row) << meter;
        // The own row has a damage of 1 against about 1.3e301 for the others and still comes
        // first.
        EXPECT_EQ(s[meter][0]["source"]["id"], me) << meter;
    }
    // Two meters' worth of players and the own character, far more than the rows listed.
    EXPECT_EQ(s["damageMeterTotals"]["sources"], 2 * snapshot_meter_rows + 1);
    ASSERT_GE(s["pvpFights"].size(), 1u);
    EXPECT_TRUE(s["pvpFights"][0]["active"]) << "the open fight comes first";
    EXPECT_LE(s["pvpFights"].dump().size(), snapshot_pvp_bytes + 16 * 1024)
        << "one participant and the items";
    for (const auto& side : {s["pvpFights"][0]["allies"], s["pvpFights"][0]["enemies"]}) {
        ASSERT_FALSE(side.empty());
        // The first participant of either side used more spells than fit, both for damage and for
        // healing, so both of its lists must be exactly at the cut.
        EXPECT_EQ(side[0]["spells"].size(), max_participant_spells);
        EXPECT_EQ(side[0]["healSpells"].size(), max_participant_spells);
    }
    // The largest item list over all fights must equal the cut: no list goes beyond it and at
    // least one reaches it, even if others had to be shorter.
    std::size_t most_items = 0;
    for (const auto& fight : s["pvpFights"]) {
        most_items = std::max({most_items, fight["gained"].size(), fight["lost"].size()});
        // The lists are cut; their counts beside them are not.
        EXPECT_EQ(fight["itemTotals"]["gained"], PvpFightTracker::max_items);
        EXPECT_EQ(fight["itemTotals"]["lost"], PvpFightTracker::max_items);
    }
    EXPECT_EQ(most_items, max_fight_items);
    // The other lists are at their cut, in rows or in bytes.
    check_list_cuts(s, "the longest plain texts", 5);
    // From here on the counts are exact: with plain texts these lists reach their number of rows
    // before their bytes run out.
    EXPECT_EQ(s["chat"].size(), snapshot_chat_lines);
    EXPECT_EQ(s["harvestLog"].size(), snapshot_harvest_log_rows);
    EXPECT_EQ(s["harvest"].size(), snapshot_harvest_items);
    ASSERT_FALSE(s["myDeaths"].empty());
    // Each death was given as many pickups as a death may list, so none of them may be missing.
    EXPECT_EQ(s["myDeaths"][0]["lostLoot"].size(), snapshot_death_rows);
    EXPECT_EQ(s["session"]["carried"].size(), snapshot_carried_items);
    // The 2500 unknown codes each have a name, and only 30 names are shown.
    EXPECT_EQ(s["topMessages"].size(), 30u);
    EXPECT_EQ(s["fights"].size(), snapshot_fights);
    EXPECT_EQ(s["marketMails"].size(), snapshot_market_mails);
    EXPECT_EQ(s["loot"].size(), snapshot_loot_rows);
    // Size per key, printed only if the limit below fails, to show which list has grown.
    std::string sizes;
    for (const auto& [key, value] : s.items())
        sizes += key + " " + std::to_string(value.dump().size()) + "\n";
    EXPECT_LE(snapshot.size(), snapshot_max_bytes) << sizes;
}

// Texts that JSON writes longer fill fewer rows, never more bytes: every list keeps rows and the whole
// snapshot stays within 512 KB.
TEST(SnapshotSize, EveryListFullOfEscapedTextsStaysWithin512KB) {
    // The two builders share one signature with the plain one, so the same full state can be built
    // from either kind of text.
    const std::pair<const char*, TextOf> kinds[] = {{"quotes and backslashes", hostile},
                                                    {"control characters", control}};
    for (const auto& [what, text] : kinds) {
        // A new state for each kind, so that nothing of the first kind is left in the second
        // measure.
        const auto state = state_with_every_list_full(text);
        const std::string snapshot = take_snapshot(*state);
        const Json s = Json::parse(snapshot);
        // 0 asks for no minimum of plots, since the long escaped keys may leave a site fewer than
        // the plain ones do. The sites themselves must all still be there.
        check_list_cuts(s, what, 0);
        std::string sizes;
        for (const auto& [key, value] : s.items())
            sizes += key + " " + std::to_string(value.dump().size()) + "\n";
        EXPECT_LE(snapshot.size(), snapshot_max_bytes) << what << "\n" << sizes;
        // The counts depend on what was recorded and not on how it is written, so they equal those
        // of plain texts even though fewer rows are listed.
        EXPECT_EQ(s["damageMeterTotals"]["sources"], 2 * snapshot_meter_rows + 1) << what;
        EXPECT_EQ(s["harvestTotalsSum"]["rows"], HarvestLog::max_totals) << what;
    }
}

}  // namespace
}  // namespace tq::game
