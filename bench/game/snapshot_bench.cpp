// The snapshot of a busy state: the meters full, past fights and PvP fights beyond their cuts, a long
// chat, a loot log past its cut, a market of many quotes and the message counts at their bound. The timed
// part is `take_snapshot` (building and writing the whole object); the run prints its size and checks
// that every cut list came out at its cut. At one snapshot a second, the time per snapshot divided by
// 10 ms is the share of a core in percent.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tq/data/ids.hpp"
#include "tq/game/game_state.hpp"
#include "tq/game/snapshot.hpp"
#include "tq/game/text_bounds.hpp"

namespace {

using tq::game::GameState;
using tq::game::NamedMessage;
using tq::photon::MessageKind;
using tq::photon::PhotonValue;
using Params = std::vector<std::pair<std::uint8_t, PhotonValue>>;

NamedMessage make(MessageKind kind, std::string_view name, std::uint64_t at, Params params) {
    const auto& ids = *tq::data::ids();
    const bool event = kind == MessageKind::Event;
    std::int64_t code = -1;
    for (const auto& [c, text] : event ? ids.events() : ids.operations())
        if (*text == name) code = c;
    tq::photon::PhotonMessage m;
    m.kind = kind;
    m.parameters.set(event ? 252 : 253, PhotonValue::make_short(static_cast<std::int16_t>(code)));
    for (auto& [key, value] : params)
        m.parameters.set(key, std::move(value));
    return tq::game::name_message(ids, std::move(m), at);
}

PhotonValue i(std::int64_t v) {
    return PhotonValue::make_long(v);
}
PhotonValue f(double v) {
    return PhotonValue::make_double(v);
}
PhotonValue text(std::string v) {
    return PhotonValue::make_string(std::move(v));
}

std::unique_ptr<GameState> busy_state() {
    auto s = std::make_unique<GameState>();
    std::uint64_t t = 1'765'843'200'000;
    auto apply = [&](MessageKind kind, std::string_view name, Params p) {
        s->apply_message(make(kind, name, t, std::move(p)));
    };
    apply(MessageKind::Response, "Join",
          {{0, i(1)}, {2, text("Me")}, {8, text("0754")}, {58, text("Guild")}});
    for (std::int64_t p = 2; p <= 300; ++p)
        apply(MessageKind::Event, "NewCharacter",
              {{0, i(p)}, {1, text("Player" + std::to_string(p))}, {8, text(p % 2 ? "Guild" : "Rivals")}});
    for (std::int64_t m = 0; m < 200; ++m)
        apply(MessageKind::Event, "NewMob", {{0, i(1000 + m)}, {1, i(m % 40)}});
    // 40 fights against mobs and 40 PvP fights, each with every player hitting.
    for (int fight = 0; fight < 40; ++fight) {
        for (std::int64_t p = 1; p <= 300; ++p) {
            t += 3;
            apply(MessageKind::Event, "HealthUpdate",
                  {{0, i(1000 + p % 200)},
                   {2, f(-50.0 - static_cast<double>(p))},
                   {3, f(1000)},
                   {6, i(p)},
                   {7, i(p % 60)}});
            apply(MessageKind::Event, "HealthUpdate",
                  {{0, i(2 + (p + 1) % 299)}, {2, f(-20)}, {3, f(700)}, {6, i(p)}, {7, i(p % 60)}});
        }
        t += 130000;
        s->tick(t);
    }
    for (int n = 0; n < 600; ++n) {
        t += 10;
        apply(
            MessageKind::Event, "ChatMessage",
            {{1, text("Player" + std::to_string(n % 50))}, {2, text("a line of chat " + std::to_string(n))}});
        apply(MessageKind::Event, "OtherGrabbedLoot",
              {{0, i(1)},
               {1, text("Player" + std::to_string(n % 50))},
               {2, text("Player" + std::to_string(n % 40))},
               {3, PhotonValue::make_bool(false)},
               {4, i(200 + n % 300)},
               {5, i(1 + n % 5)}});
    }
    std::vector<PhotonValue> orders;
    for (int n = 0; n < 300; ++n)
        orders.push_back(text(R"({"Id":)" + std::to_string(n) +
                              R"(,"ReferenceId":"r","ItemTypeId":"T4_ITEM_)" + std::to_string(n) +
                              R"(","QualityLevel":1,"EnchantmentLevel":0,"UnitPriceSilver":)" +
                              std::to_string(10000 + n) + R"(,"Amount":1,"AuctionType":"offer"})"));
    apply(MessageKind::Response, "AuctionGetOffers", {{0, PhotonValue::make_array(std::move(orders))}});
    // Message names at their bound: unknown codes each count under a name of their own.
    const auto& ids = *tq::data::ids();
    for (int code = 0; code < 2500; ++code) {
        tq::photon::PhotonMessage m;
        m.kind = MessageKind::Event;
        m.parameters.set(252, PhotonValue::make_short(static_cast<std::int16_t>(code + 1000)));
        s->apply_message(tq::game::name_message(ids, std::move(m), t));
    }
    return s;
}

/// Times `take_snapshot` of the state; gives the size of the snapshot.
std::size_t time_snapshots(benchmark::State& state, const GameState& game) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string snapshot = tq::game::take_snapshot(game);
        bytes = snapshot.size();
        benchmark::DoNotOptimize(snapshot);
    }
    return bytes;
}

void BM_Snapshot(benchmark::State& state) {
    const auto game = busy_state();
    const std::size_t bytes = time_snapshots(state, *game);
    const auto json = nlohmann::json::parse(tq::game::take_snapshot(*game));
    using namespace tq::game;
    for (const auto& [key, cut] :
         std::vector<std::pair<const char*, std::size_t>>{{"fights", snapshot_fights},
                                                          {"chat", snapshot_chat_lines},
                                                          {"topMessages", 30},
                                                          {"lootLog", snapshot_loot_log_rows},
                                                          {"market", 100}}) {
        if (json[key].size() != cut) state.SkipWithError((std::string(key) + " is not at its cut").c_str());
    }
    // Fights of 300 players each fill the PvP fights' share of bytes before their count.
    if (json["pvpFights"].empty() || json["pvpFights"].size() > snapshot_pvp_fights)
        state.SkipWithError("pvpFights is not within its cut");
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

// A text at a byte bound that the JSON form doubles.
std::string hostile(std::size_t bytes, std::int64_t n) {
    std::string out = std::to_string(n);
    while (out.size() < bytes)
        out += out.size() % 2 ? '"' : '\\';
    return out;
}

/// Every list the snapshot cuts filled past its cut: both meters at their 10000 sources with the longest
/// names (the largest with many spells), the chat, the loot log and the harvest totals at their bounds.
std::unique_ptr<GameState> state_at_all_caps() {
    using namespace tq::game;
    auto s = std::make_unique<GameState>();
    s->apply_message(make(MessageKind::Response, "Join", 1,
                          {{0, i(1)},
                           {2, text(hostile(max_name_bytes, 0))},
                           {8, text("0754")},
                           {58, text(hostile(max_name_bytes, 1))}}));
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(DamageMeter::max_sources); ++n) {
        const std::int64_t id = 100000 + n;
        s->entities.insert(id, EntityInSight{.kind = EntityKind::player,
                                             .weapon = 1,
                                             .guild = hostile(max_name_bytes, n),
                                             .alliance = hostile(max_name_bytes, -n),
                                             .name = hostile(max_name_bytes, n)});
        for (DamageMeter* meter : {&s->damage_meter, &s->open_world_meter})
            for (std::int64_t k = 0; k < (n < 300 ? 40 : 2); ++k)
                meter->record_action(1, id, -1.0 - static_cast<double>(n + k), k);
    }
    s->open_world_meter_diverged = true;
    for (std::size_t n = 0; n < ChatLog::max_lines; ++n)
        s->chat.add_chat_line(
            Chat{.at = n, .sender = hostile(max_name_bytes, 1), .text = hostile(max_text_bytes, 2)});
    for (std::size_t n = 0; n < LootLog::max_entries; ++n)
        s->loot_log.push_loot(LootRecord{.at = n * 10000,
                                         .looter = hostile(max_name_bytes, static_cast<std::int64_t>(n)),
                                         .from = hostile(max_name_bytes, 3),
                                         .item = 1,
                                         .quantity = 1,
                                         .zone = hostile(max_text_bytes, 4)});
    for (std::size_t n = 0; n < HarvestLog::max_totals; ++n)
        s->harvest_log.record_harvest(
            HarvestRecord{.at = n,
                          .harvester = hostile(max_name_bytes, static_cast<std::int64_t>(n)),
                          .harvester_guild = std::nullopt,
                          .harvester_alliance = std::nullopt,
                          .own = false,
                          .item = static_cast<std::int64_t>(n % 400),
                          .quantity = 1});
    return s;
}

void BM_SnapshotAtAllCaps(benchmark::State& state) {
    const auto game = state_at_all_caps();
    const std::size_t bytes = time_snapshots(state, *game);
    // The goal is at most 512 KB; the counters show where the bytes go.
    state.counters["bytes"] = static_cast<double>(bytes);
    const auto json = nlohmann::json::parse(tq::game::take_snapshot(*game));
    for (const char* key : {"damageMeter", "openWorldMeter", "lootLog", "harvestTotals", "chat"})
        state.counters[key] = static_cast<double>(json[key].dump().size());
}
BENCHMARK(BM_SnapshotAtAllCaps)->Unit(benchmark::kMillisecond);

/// A crowded zone after some minutes: the own character, 20 steady players and `passers` passers-by who
/// each dealt damage with a few spells and went on, in the open-world meter only.
std::unique_ptr<GameState> crowd_state(std::int64_t passers) {
    using namespace tq::game;
    auto s = std::make_unique<GameState>();
    s->apply_message(
        make(MessageKind::Response, "Join", 1, {{0, i(1)}, {2, text("Warden")}, {8, text("0754")}}));
    for (std::int64_t n = 0; n < 20 + passers; ++n) {
        const std::int64_t id = 100 + n;
        s->entities.insert(id, EntityInSight{.kind = EntityKind::player,
                                             .weapon = 1,
                                             .guild = "Guild " + std::to_string(n % 400),
                                             .alliance = std::nullopt,
                                             .name = "Passer" + std::to_string(n)});
        for (std::int64_t k = 0; k < 4; ++k)
            s->damage_meter.record_action(1, id, -40.0 - static_cast<double>((n * 7 + k) % 200),
                                          (n % 40) * 4 + k);
    }
    s->damage_meter.record_action(1, 1, -500, 1);
    return s;
}

void BM_SnapshotOfACrowd(benchmark::State& state) {
    const auto game = crowd_state(state.range(0));
    const std::size_t bytes = time_snapshots(state, *game);
    state.counters["bytes"] = static_cast<double>(bytes);
}
// The passers-by of the generated crowded hour after its first ten minutes and at its end.
BENCHMARK(BM_SnapshotOfACrowd)->Arg(1667)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
