// The composite payload builders and their limits.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "message_fixture.hpp"
#include "tq/game/payloads.hpp"

namespace tq::game {
namespace {

using namespace testing_fixture;

// The .NET tick count at 1970-01-01T00:00:00Z. A tick is 100 ns, so 10000 ticks make one
// millisecond.
constexpr std::int64_t epoch_ticks = 621355968000000000;

TEST(TickTime, Conversion) {
    // The epoch is subtracted first and the rest divided by 10000: 17040672000000000 / 10000 =
    // 1704067200000.
    EXPECT_EQ(tick_time_ms(tick_2024), 1704067200000U);
    EXPECT_EQ(tick_time_ms(epoch_ticks + 10000), 1U);
    EXPECT_EQ(tick_time_ms(epoch_ticks + 19999), 1U);  // rounds toward zero
    // 9999 ticks truncate to 0 ms, and a time that is not positive counts as missing. So 0 never
    // appears as a valid time here.
    EXPECT_EQ(tick_time_ms(epoch_ticks + 9999), std::nullopt);
    EXPECT_EQ(tick_time_ms(0), std::nullopt);
    EXPECT_EQ(tick_time_ms(INT64_MIN), std::nullopt);  // the subtraction would leave i64
    EXPECT_EQ(tick_time_ms(INT64_MAX), static_cast<std::uint64_t>((INT64_MAX - epoch_ticks) / 10000));
}

TEST(Mails, RowsColumnsAndExpiry) {
    // Key 3 holds the mail ids and decides the rows; the id 0 yields none. The other columns may
    // be shorter than the ids, in which case the text stays empty and the expiry is missing.
    auto rows = build_mail_rows(
        message(resp, "GetMailInfos", {{3, arr({i64(5), i64(0), i64(7)})}, {7, arr({str("A@x")})}}));
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0], (MailRow{5, "A@x", "", std::nullopt}));
    EXPECT_EQ(rows[1], (MailRow{7, "", "", std::nullopt}));

    struct Expiry {
        std::int64_t sent;
        std::optional<std::uint64_t> expected;
    };
    // The unit is derived from the size of the number: up to 1e11 it is seconds, up to 1e17
    // milliseconds, and above that ticks. So 1704067200 is multiplied by 1000, while 1704067200000
    // passes unchanged. Zero and negative input gives no expiry, and the last row is a second case
    // where the product with 1000 does not fit 64 bits.
    const Expiry expiries[] = {
        {tick_2024, 1704067200000},
        {1704067200000, 1704067200000},
        {1704067200, 1704067200000},
        {0, std::nullopt},
        {-5, std::nullopt},
        {100000000000, 100000000000000},           // the last value read as seconds
        {100000000001, 100000000001},              // the first read as milliseconds
        {100000000000000000, 100000000000000000},  // the last read as milliseconds
        {100000000000000001, std::nullopt},        // a tick count before the epoch
        {INT64_MIN, std::nullopt},                 // seconds whose product leaves i64
        {-9300000000000000, std::nullopt},
    };
    for (const auto& e : expiries) {
        // One valid id guarantees one row, so an unusable time has to show up as an empty expiry
        // and not as a lost mail.
        auto m = message(resp, "GetMailInfos", {{3, arr({i64(1)})}, {12, arr({i64(e.sent)})}});
        auto mails = build_mail_rows(m);
        ASSERT_EQ(mails.size(), 1U);
        EXPECT_EQ(mails[0].expires_at, e.expected) << e.sent;
    }
}

TEST(Islands, ZoneTextAndRows) {
    std::array<std::uint8_t, 16> guid{};
    for (std::size_t i = 0; i < 16; ++i)
        guid[i] = static_cast<std::uint8_t>(i);
    // The first three groups are little-endian, as in the byte form of a .NET Guid: bytes 0 to 3
    // print as 03020100, then 0504 and 0706. The last eight bytes keep their order.
    EXPECT_EQ(island_zone_text(guid), "@ISLAND@03020100-0504-0706-0809-0a0b0c0d0e0f");

    // 40 bytes make two guids of 16 with 8 left over, so the third name and owner below have no
    // guid to go with.
    std::vector<std::uint8_t> guids(40);
    for (std::size_t i = 0; i < guids.size(); ++i)
        guids[i] = static_cast<std::uint8_t>(i);
    auto rows = build_island_rows(message(resp, "GetIslandInfos",
                                          {{0, bytes(guids)},
                                           {1, arr({str("x@Home"), str("y@"), str("z@c")})},
                                           {3, arr({str("Ann"), str("Bob"), str("Cy")})}}));
    ASSERT_EQ(rows.size(), 2U);  // the last 8 bytes make no piece
    // The home is the part after the @ sign, so "x@Home" gives "Home".
    EXPECT_EQ(rows[0], (Island{"@ISLAND@03020100-0504-0706-0809-0a0b0c0d0e0f", "Home", "Ann"}));
    // Nothing after the @ sign is allowed and gives an empty home; the row stays.
    EXPECT_EQ(rows[1].home, "");
    EXPECT_EQ(rows[1].owner, "Bob");

    // Each of the two rows breaks a different rule: the first text has no @ sign, and the second
    // has an empty owner.
    auto filtered = build_island_rows(
        message(resp, "GetIslandInfos",
                {{0, bytes(guids)}, {1, arr({str("no at"), str("a@b")})}, {3, arr({str("A"), str("")})}}));
    EXPECT_TRUE(filtered.empty());
}

TEST(Islands, Level) {
    // The last letter is the level, counted from a = 1, so c gives 3 and f gives 6. The four
    // digits before it must be there but do not affect the result.
    EXPECT_EQ(read_island_level("ISLAND-PLAYER-ABC-0001c"), 3U);
    EXPECT_EQ(read_island_level("ISLAND-GUILD-X-1234f"), 6U);
    EXPECT_EQ(read_island_level("ISLAND-GUILD-X-1234a"), 1U);
    // Each text misses the expected shape in one place: a letter past f, an empty or lower-case
    // middle part, three or five digits, no final letter, no dash before the digits, an unknown
    // kind, or a lower-case prefix. The match is exact, so a near miss gives no level at all.
    for (const char* bad :
         {"ISLAND-PLAYER-ABC-0001g", "ISLAND-PLAYER--0001a", "ISLAND-PLAYER-Ab-0001a",
          "ISLAND-PLAYER-ABC-001a", "ISLAND-PLAYER-ABC-00012a", "ISLAND-PLAYER-ABC-0001",
          "ISLAND-PLAYER-ABC0001a", "ISLAND-OTHER-ABC-0001a", "island-player-ABC-0001a", ""})
        EXPECT_EQ(read_island_level(bad), std::nullopt) << bad;
}

TEST(Party, Members) {
    std::vector<std::uint8_t> flat(32);
    for (std::size_t i = 0; i < flat.size(); ++i)
        flat[i] = static_cast<std::uint8_t>(i);
    // A flat byte block under key 8 is cut into guids of 16 bytes, one for each name under key 9.
    // An empty name does not remove its member.
    auto two =
        build_party_members(message(evt, "PartyJoined", {{8, bytes(flat)}, {9, arr({str("A"), str("")})}}));
    ASSERT_EQ(two.size(), 2U);
    // Bytes print in plain order here, without the group swapping and dashes of the island zone
    // text.
    EXPECT_EQ(two[0].guid, "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(two[1].guid, "101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(two[1].name, "");

    // With 31 bytes the block no longer divides into two guids, and the whole party is refused.
    // The island rows differ: they ignore a leftover tail.
    flat.pop_back();
    EXPECT_TRUE(
        build_party_members(message(evt, "PartyJoined", {{8, bytes(flat)}, {9, arr({str("A"), str("B")})}}))
            .empty());
    EXPECT_TRUE(build_party_members(message(evt, "PartyJoined", {{8, bytes({1})}, {9, str("A")}})).empty());

    // Key 8 may also be a list with one guid per member, each given as bytes or as an array of
    // numbers, and the length need not be 16. Skipping the empty first guid does not shift the
    // names, so 0102 still goes with "B".
    auto per_element = build_party_members(
        message(evt, "PartyJoined",
                {{8, arr({bytes({}), arr({i32(1), i32(2)}), bytes({3})})}, {9, arr({str("A"), str("B")})}}));
    ASSERT_EQ(per_element.size(), 1U);  // the empty guid gives no member; the third guid has no name
    EXPECT_EQ(per_element[0], (PartyMember{"0102", "B"}));
}

TEST(Health, Changes) {
    // The lists are parallel columns, and key 2 with the deltas decides which entries exist.
    // Deltas of 0, NaN and 1e19 drop out, which leaves indexes 1 and 3. Index 1 reads health 40
    // and id 5, and its -1 under key 7 counts as missing. Index 3 lies past the end of the shorter
    // columns, so health falls back to 0 and the value from key 6 is missing.
    auto changes = build_health_changes(message(evt, "HealthUpdates",
                                                {{0, i32(1)},
                                                 {2, arr({f64(0), f64(-50), f64(NAN), f64(10), f64(1e19)})},
                                                 {3, arr({f64(100), f64(40)})},
                                                 {6, arr({i32(4), i32(5)})},
                                                 {7, arr({i32(9), i32(-1), i32(2), i32(3)})}}));
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[0], (HealthChange{5, -50, 40, std::nullopt}));
    EXPECT_EQ(changes[1], (HealthChange{std::nullopt, 10, 0, 3}));

    // A present but unreadable health column makes the whole batch unusable.
    EXPECT_TRUE(
        build_health_changes(message(evt, "HealthUpdates", {{2, arr({f64(5)})}, {3, str("x")}})).empty());
    // Without readable deltas there are no entries to build.
    EXPECT_TRUE(build_health_changes(message(evt, "HealthUpdates", {{2, str("x")}})).empty());
    // A NaN health skips its entry only.
    auto skipped = build_health_changes(
        message(evt, "HealthUpdates", {{2, arr({f64(5), f64(6)})}, {3, arr({f64(NAN), f64(1)})}}));
    ASSERT_EQ(skipped.size(), 1U);
    EXPECT_EQ(skipped[0].delta, 6);
}

Params festival_params(std::size_t n, const std::string& name = "SPRING") {
    // Five columns of equal length n, returned in key order, so params[i] is the pair for key i.
    // The tests below rely on that when they overwrite a column by index. Each end lies 10000
    // ticks, or 1 ms, after its start, the shortest span that still counts as later.
    std::vector<photon::PhotonValue> kinds, categories, names, starts, ends;
    for (std::size_t i = 0; i < n; ++i) {
        kinds.push_back(i32(1));
        categories.push_back(str(""));
        names.push_back(str(name));
        starts.push_back(i64(tick_2024));
        ends.push_back(i64(tick_2024 + 10000));
    }
    return {{0, arr(kinds)}, {1, arr(categories)}, {2, arr(names)}, {3, arr(starts)}, {4, arr(ends)}};
}

TEST(Festivals, Limits) {
    // The braces stand for an absent return code so that the arrival time, 9, can be passed after
    // it.
    auto one = build_festivities(message(evt, "FestivitiesUpdate", festival_params(1), {}, 9));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->at, 9U);
    EXPECT_EQ(one->events[0], (Festival{1, "", "SPRING", 1704067200000, 1704067200001}));

    // An event may hold 1 to 256 festivals. Both an empty list and a list of 257 give no result,
    // so nothing is cut to fit.
    EXPECT_TRUE(build_festivities(message(evt, "FestivitiesUpdate", festival_params(256))));
    EXPECT_FALSE(build_festivities(message(evt, "FestivitiesUpdate", festival_params(257))));
    EXPECT_FALSE(build_festivities(message(evt, "FestivitiesUpdate", festival_params(0))));
    // Names must be upper case, and the checks after this one allow 128 characters but not 129.
    EXPECT_FALSE(build_festivities(message(evt, "FestivitiesUpdate", festival_params(1, "Spring"))));
    EXPECT_FALSE(
        build_festivities(message(evt, "FestivitiesUpdate", festival_params(1, std::string(129, 'A')))));
    EXPECT_TRUE(
        build_festivities(message(evt, "FestivitiesUpdate", festival_params(1, std::string(128, 'A')))));

    auto params = festival_params(2);
    // Columns of unequal length void the event, unlike the mail rows, where missing cells are
    // filled in.
    params[0] = {0, arr({i32(1)})};  // one kind fewer than names
    EXPECT_FALSE(build_festivities(message(evt, "FestivitiesUpdate", params)));
    params = festival_params(1);
    // One kind of 256 is out of range and voids the complete event, not just its own festival.
    params[0] = {0, arr({i32(256)})};
    EXPECT_FALSE(build_festivities(message(evt, "FestivitiesUpdate", params)));
    params = festival_params(1);
    // Start and end are compared after conversion: 9999 ticks truncate to 0 ms, so the end is no
    // longer later than the start.
    params[4] = {4, arr({i64(tick_2024 + 9999)})};  // the same millisecond as the start
    EXPECT_FALSE(build_festivities(message(evt, "FestivitiesUpdate", params)));
    params = festival_params(1);
    // An empty category is fine, as the default columns show, but a lower-case one is refused.
    params[1] = {1, arr({str("lower")})};
    EXPECT_FALSE(build_festivities(message(evt, "FestivitiesUpdate", params)));
}

TEST(Farm, PlantingTimeAndFood) {
    // With key 5 absent, key 2 holds the planting time in ticks.
    auto plain = build_farmable_seen(message(evt, "FarmableObjectInfo", {{0, i32(5)}, {2, i64(tick_2024)}}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->planted_at, 1704067200000U);
    EXPECT_FALSE(plain->food);

    // When key 5 is present it takes over with the offset from key 4, and the text under key 2 is
    // not looked at. The offset is multiplied by 1000 to get ticks and then subtracted: 10000 *
    // 1000 = 10000000 ticks, or 1 s, so the time ends in 199000 instead of 200000.
    auto offset = build_farmable_seen(message(
        evt, "FarmableObjectInfo", {{0, i32(5)}, {5, i64(tick_2024)}, {4, i32(10000)}, {2, str("ignored")}}));
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->planted_at, 1704067199000U);

    // A negative offset, or one of a floating type, voids the event; it is not treated as 0.
    EXPECT_FALSE(build_farmable_seen(
        message(evt, "FarmableObjectInfo", {{0, i32(5)}, {5, i64(tick_2024)}, {4, i32(-1)}})));
    EXPECT_FALSE(build_farmable_seen(
        message(evt, "FarmableObjectInfo", {{0, i32(5)}, {5, i64(tick_2024)}, {4, f64(1)}})));
    EXPECT_FALSE(
        build_farmable_seen(message(evt, "FarmableObjectInfo", {{0, str("5")}, {2, i64(tick_2024)}})));
    // Times need an integer type, so the double 1e18 is refused although it is whole.
    EXPECT_FALSE(build_farmable_seen(message(evt, "FarmableObjectInfo", {{0, i32(5)}, {2, f64(1e18)}})));
    // An offset whose product with 1000 leaves i64, or a planting time below i64: no event, no overflow.
    EXPECT_FALSE(build_farmable_seen(
        message(evt, "FarmableObjectInfo", {{0, i32(5)}, {5, i64(tick_2024)}, {4, i64(INT64_MAX / 100)}})));
    // This product just fits 64 bits, so it is the subtraction from INT64_MIN that has to be
    // checked. The case before it fails earlier, at the multiplication.
    EXPECT_FALSE(build_farmable_seen(
        message(evt, "FarmableObjectInfo", {{0, i32(5)}, {5, i64(INT64_MIN)}, {4, i64(INT64_MAX / 1000)}})));

    // Starts from a valid object and appends the extra parameters, so a failed check below
    // concerns the food or boost alone.
    auto fed = [&](Params extra) {
        Params params{{0, i32(5)}, {2, i64(tick_2024)}};
        for (auto& p : extra)
            params.push_back(std::move(p));
        return build_farmable_seen(message(evt, "FarmableObjectInfo", params));
    };
    // Key 8 holds the amount in ten-thousandths (25000 gives 2.5), key 9 a time in ticks (20000
    // more gives 2 ms more), key 12 a plain factor and key 13 the boost time.
    auto food = fed(
        {{8, arr({i32(25000)})}, {9, arr({i64(tick_2024 + 20000)})}, {12, f32(0.5F)}, {13, i64(tick_2024)}});
    ASSERT_TRUE(food && food->food);
    EXPECT_EQ(*food->food, (FoodRow{2.5, 1704067200002, 0.5}));
    EXPECT_EQ(food->boosted_at, 1704067200000U);
    // Each of these five inputs spoils one part of the food: a factor of 0, no amount, a negative
    // amount, a time before the Unix epoch, and a NaN factor. The food row is left out as a whole
    // while the object itself is still reported.
    EXPECT_FALSE(fed({{8, arr({i32(25000)})}, {9, arr({i64(tick_2024)})}, {12, i32(0)}})->food);
    EXPECT_FALSE(fed({{8, arr({})}, {9, arr({i64(tick_2024)})}, {12, i32(1)}})->food);
    EXPECT_FALSE(fed({{8, arr({i32(-1)})}, {9, arr({i64(tick_2024)})}, {12, i32(1)}})->food);
    EXPECT_FALSE(fed({{8, arr({i32(1)})}, {9, arr({i64(5)})}, {12, i32(1)}})->food);
    EXPECT_FALSE(fed({{8, arr({i32(1)})}, {9, arr({i64(tick_2024)})}, {12, f64(NAN)}})->food);
    // Three ticks lie long before the Unix epoch, so the boost time is missing and the object
    // remains.
    EXPECT_FALSE(fed({{13, i64(3)}})->boosted_at);
}

TEST(SpecBoard, Checks) {
    auto board = [](Params params) { return build_spec_board(message(evt, "FullAchievementInfo", params)); };
    std::vector<photon::PhotonValue> ten(10, b(1));
    std::vector<photon::PhotonValue> nine(9, i32(3));
    // Key 3 holds the levels and key 2 the matching indexes. With ten levels and nine indexes the
    // pairing is unknown, so the indexes are left out but the board survives.
    auto unequal = board({{3, arr(ten)}, {2, arr(nine)}, {0, i64(42)}});
    ASSERT_TRUE(unequal);
    EXPECT_FALSE(unequal->indexes);
    EXPECT_EQ(unequal->player_id, 42);
    EXPECT_TRUE(unequal->completed.empty());

    // Tests the upper limits, 120 for a level and 65535 for an index. The index given as the
    // double 7 is accepted because it is whole.
    auto equal = board({{3, arr({b(120), b(0)})}, {2, arr({i32(65535), f64(7)})}, {1, arr({i32(1)})}});
    ASSERT_TRUE(equal);
    EXPECT_EQ(equal->indexes, (std::vector<std::uint16_t>{65535, 7}));
    EXPECT_EQ(equal->levels, (std::vector<std::uint8_t>{120, 0}));

    // The levels are the one required column: a value above 120, a fraction, text or a missing key
    // means no board.
    EXPECT_FALSE(board({{3, arr({i32(121)})}}));
    EXPECT_FALSE(board({{3, arr({f64(1.5)})}}));
    EXPECT_FALSE(board({{3, str("x")}}));
    EXPECT_FALSE(board({}));
    // The lengths match here, so the index is checked against its range, and 65536 voids the board
    // instead of just the indexes.
    EXPECT_FALSE(board({{3, arr({i32(1)})}, {2, arr({i32(65536)})}}));
    EXPECT_FALSE(board({{3, arr({i32(1)})}, {1, arr({i32(-1)})}}));
    // Text in place of the completed list is tolerated, whereas a list with -1 in it, one check
    // earlier, is not.
    EXPECT_TRUE(board({{3, arr({i32(1)})}, {1, str("not a list")}}));
    // The level count is limited to 20000; one more gives no board.
    EXPECT_TRUE(board({{3, bytes(std::vector<std::uint8_t>(20000, 1))}}));
    EXPECT_FALSE(board({{3, bytes(std::vector<std::uint8_t>(20001, 1))}}));
}

TEST(Journal, Checks) {
    auto journal = [](Params params) { return build_journal_state(message(resp, "X", params)); };
    // Key 0 is the character name, key 1 the completed entries, key 4 the steps and key 5 the
    // claimed ones. Keys 2 and 3 form the progress pairs: the empty text list without counts is
    // valid and gives no progress.
    auto full = journal({{0, str("Ann")},
                         {1, arr({str("A")})},
                         {2, arr({})},
                         {4, arr({str("S.1")})},
                         {5, arr({str("C_2")})}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->completed, std::vector<std::string>{"A"});
    EXPECT_EQ(full->steps, std::vector<std::string>{"S.1"});
    EXPECT_EQ(full->claimed, std::vector<std::string>{"C_2"});
    EXPECT_TRUE(full->progress.empty());

    EXPECT_FALSE(journal({{0, str("Ann")}}));  // the progress texts must be present

    EXPECT_FALSE(journal({{0, str("")}}));
    EXPECT_FALSE(journal({{0, str("Ann")}, {1, arr({str("a b")})}}));
    EXPECT_FALSE(journal({{0, str("Ann")}, {1, str("A")}}));
    // Key 2 is set to an empty list so that the 5001 claimed entries are the sole reason for the
    // failure; the same message with 5000 passes next.
    EXPECT_FALSE(
        journal({{0, str("Ann")}, {2, arr({})}, {5, arr(std::vector<photon::PhotonValue>(5001, str("A")))}}));
    EXPECT_TRUE(
        journal({{0, str("Ann")}, {2, arr({})}, {5, arr(std::vector<photon::PhotonValue>(5000, str("A")))}}));
    // One text with two counts cannot be paired, and a failed progress list voids the whole
    // journal.
    EXPECT_FALSE(journal({{0, str("Ann")}, {2, arr({str("A")})}, {3, arr({i32(1), i32(2)})}}));
}

TEST(ExtraSlots, OnlyForTheTwoCharacterEvents) {
    // Index 12 is the first extra slot and index 13 the second, so a list of 13 can fill just the
    // first one.
    std::vector<photon::PhotonValue> thirteen(13, i32(0));
    thirteen[12] = i32(77);
    // NewCharacter carries its equipment under key 43, while CharacterEquipmentChanged below uses
    // key 7.
    auto slots = equipment_extra_slots(message(evt, "NewCharacter", {{0, i32(4)}, {43, arr(thirteen)}}));
    ASSERT_TRUE(slots);
    EXPECT_EQ(*slots, (ExtraEquipmentSlots{4, 77, std::nullopt}));

    std::vector<photon::PhotonValue> fourteen(14, i32(0));
    // Neither a negative item nor one beyond the integer range fills its slot; 1e300 is not
    // saturated here as it is in read_first_positive. The result still exists, with both slots
    // empty.
    fourteen[12] = f64(-1);
    fourteen[13] = f64(1e300);
    EXPECT_EQ(
        equipment_extra_slots(message(evt, "CharacterEquipmentChanged", {{0, i32(4)}, {7, arr(fourteen)}})),
        (ExtraEquipmentSlots{4, std::nullopt, std::nullopt}));
    // Each of these four messages breaks one condition: the kind must be an event, the list must
    // be under the key for that event, key 0 must hold the id, and the name must be one of the
    // two.
    EXPECT_FALSE(equipment_extra_slots(
        message(photon::MessageKind::Request, "NewCharacter", {{0, i32(4)}, {43, arr(thirteen)}})));
    EXPECT_FALSE(equipment_extra_slots(message(evt, "NewCharacter", {{0, i32(4)}, {40, arr(thirteen)}})));
    EXPECT_FALSE(equipment_extra_slots(message(evt, "NewCharacter", {{43, arr(thirteen)}})));
    EXPECT_FALSE(equipment_extra_slots(message(evt, "Leave", {{0, i32(4)}, {43, arr(thirteen)}})));
}

TEST(Identifier, Rules) {
    // Allowed are 1 to 160 ASCII letters, digits, dots and underscores. The last text tried is a
    // single accented letter in UTF-8, whose two bytes lie outside ASCII, so the check does not
    // depend on a locale's idea of a letter.
    EXPECT_EQ(value_as_identifier(str("Ab.9_")), "Ab.9_");
    EXPECT_EQ(value_as_identifier(str(std::string(160, 'x'))).has_value(), true);
    EXPECT_FALSE(value_as_identifier(str(std::string(161, 'x'))));
    EXPECT_FALSE(value_as_identifier(str("")));
    EXPECT_FALSE(value_as_identifier(str("a-b")));
    EXPECT_FALSE(value_as_identifier(str("\xc3\xa9")));
    EXPECT_FALSE(value_as_identifier(i32(1)));
}

}  // namespace
}  // namespace tq::game
