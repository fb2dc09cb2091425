// A long, realistic combat stream applied to one game state: 1,000,000 health changes between 50 players
// and 200 mobs, with casts, kills, mobs coming back and fame. The stream is named once from the embedded
// id tables; the timed part is `apply_message` (counting, classifying, dispatching). The run checks the
// meter's total damage against the damage the stream was built with, and prints the heap the state holds
// at 10%, 50% and 100% of the stream: it must stay flat once the bounds are reached.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tq/data/ids.hpp"
#include "tq/game/game_state.hpp"

namespace {

using tq::game::GameState;
using tq::game::NamedMessage;
using tq::photon::MessageKind;
using tq::photon::PhotonValue;

// Replays one prepared round of combat 100 times into a fresh GameState per iteration and checks
// what the state has counted. build_stream makes the set-up messages, which introduce players and
// mobs, and then the round, with make finding each code and naming the message before any timing.
// BM_CombatStream applies the set-up with the clock stopped, moves the round's times forward on
// each pass, and at the end compares the damage meter with the sum that build_stream kept.
constexpr std::int64_t own_id = 1;
constexpr std::int64_t players = 50;
// Mob ids run from 1000 to 1199, clear of the player ids 1 to 50.
constexpr std::int64_t first_mob = 1000;
constexpr std::int64_t mobs = 200;
constexpr int health_changes_per_round = 10000;
constexpr int rounds = 100;
constexpr std::uint64_t step_ms = 7;

// Scans the table, which is keyed by code and not by name; gives -1 when no entry has the name. It
// runs only while the stream is built.
std::int64_t code_of(const tq::data::Ids::Table& table, std::string_view name) {
    for (const auto& [code, text] : table)
        if (*text == name) return code;
    return -1;
}

NamedMessage make(MessageKind kind, std::string_view name,
                  std::vector<std::pair<std::uint8_t, PhotonValue>> params) {
    const auto& ids = *tq::data::ids();
    const bool event = kind == MessageKind::Event;
    tq::photon::PhotonMessage m;
    m.kind = kind;
    // An event carries its code in parameter 252, other kinds in 253, and the table searched for
    // the name switches along with it.
    m.parameters.set(event ? 252 : 253, PhotonValue::make_short(static_cast<std::int16_t>(
                                            code_of(event ? ids.events() : ids.operations(), name))));
    for (auto& [key, value] : params)
        m.parameters.set(key, std::move(value));
    return tq::game::name_message(ids, std::move(m), 0);
}

PhotonValue i(std::int64_t v) {
    return PhotonValue::make_int(static_cast<std::int32_t>(v));
}
PhotonValue f(double v) {
    return PhotonValue::make_float(static_cast<float>(v));
}
PhotonValue text(std::string v) {
    return PhotonValue::make_string(std::move(v));
}

struct Stream {
    std::vector<NamedMessage> setup;
    /// One round; its times are offsets within the round.
    std::vector<NamedMessage> round;
    std::uint64_t round_ms = 0;
    std::uint64_t health_changes = 0;
    /// Damage that the players deal to mobs in one round: what the meter must add up.
    double meter_damage = 0;
};

Stream build_stream() {
    Stream s;
    s.setup.push_back(
        make(MessageKind::Response, "Join", {{0, i(own_id)}, {2, text("Me")}, {8, text("1000")}}));
    for (std::int64_t p = 2; p <= players; ++p)
        s.setup.push_back(make(
            MessageKind::Event, "NewCharacter",
            {{0, i(p)}, {1, text("Player" + std::to_string(p))}, {8, text(p % 3 ? "Guild" : "Rivals")}}));
    for (std::int64_t m = 0; m < mobs; ++m)
        s.setup.push_back(make(MessageKind::Event, "NewMob", {{0, i(first_mob + m)}, {1, i(m % 40)}}));

    std::uint64_t t = 0;
    auto push = [&](NamedMessage m) {
        m.at = t;
        t += step_ms;
        s.round.push_back(std::move(m));
    };
    for (int n = 0; n < health_changes_per_round; ++n) {
        // Players take turns, and steps of 7 reach all 200 mobs because 7 and 200 share no factor.
        // For n = 51 this gives player 2 and mob 1157.
        const std::int64_t player = 1 + n % players;
        const std::int64_t mob = first_mob + (n * 7) % mobs;
        const int kind = n % 20;
        if (kind < 15) {
            // A player hits a mob; every hundredth hit kills it and the mob comes back.
            const double damage = 50 + n % 200;
            const bool kill = n % 100 == 0;
            // Only this branch adds to the sum, as the final check expects the meter to leave out
            // mob hits, heals and fights between players. One round comes to 1,102,500.
            s.meter_damage += damage;
            push(make(
                MessageKind::Event, "HealthUpdate",
                {{0, i(mob)}, {2, f(-damage)}, {3, f(kill ? 0 : 1000)}, {6, i(player)}, {7, i(n % 60)}}));
            if (kill) {
                // The mob returns with the type it had at set-up, since first_mob is a multiple of
                // 40.
                push(make(MessageKind::Event, "NewMob", {{0, i(mob)}, {1, i(mob % 40)}}));
                // Kills fall on multiples of 100, where the player is 1 + n % 50 = 1, so each of
                // the 100 kills in a round brings fame.
                if (player == own_id)
                    push(make(MessageKind::Event, "UpdateFame",
                              {{0, i(own_id)}, {2, PhotonValue::make_long(1500000)}}));
            }
        } else if (kind < 18) {
            push(make(MessageKind::Event, "HealthUpdate",
                      {{0, i(player)}, {2, f(-30)}, {3, f(800)}, {6, i(mob)}}));
        } else if (kind == 18) {
            const std::int64_t healed = 1 + (n + 1) % players;
            push(make(MessageKind::Event, "HealthUpdate",
                      {{0, i(healed)}, {2, f(40)}, {3, f(900)}, {6, i(player)}, {7, i(61)}}));
        } else {
            // Rival players fight each other now and then.
            const std::int64_t foe = 3 + 3 * (n % 16);
            // The foe is a multiple of three from 3 to 48, so it belongs to Rivals. For n = 19,
            // player 20 hits foe 12.
            push(make(MessageKind::Event, "HealthUpdate",
                      {{0, i(foe)}, {2, f(-20)}, {3, f(700)}, {6, i(player)}, {7, i(n % 60)}}));
        }
        ++s.health_changes;
        if (n % 10 == 0) push(make(MessageKind::Event, "CastSpell", {{0, i(player)}, {3, i(n % 60)}}));
    }
    // One step past the last message, so the spacing holds where rounds meet: 11,200 messages give
    // 78,400 ms.
    s.round_ms = t;
    return s;
}

// Counts for the whole process, so only the difference between two readings says something about
// the state.
double heap_bytes() {
    return static_cast<double>(mallinfo2().uordblks);
}

void BM_CombatStream(benchmark::State& state) {
    Stream stream = build_stream();
    std::uint64_t applied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double heap_before = heap_bytes();
        auto game = std::make_unique<GameState>();
        for (const auto& m : stream.setup)
            game->apply_message(m);
        state.ResumeTiming();
        std::uint64_t base = 1;
        for (int r = 0; r < rounds; ++r) {
            for (auto& m : stream.round) {
                // The same messages serve every round, so the offset is put back after the call;
                // otherwise the bases would add up. In the second round, offset 7 becomes 78,408.
                const std::uint64_t offset = m.at;
                m.at = base + offset;
                benchmark::DoNotOptimize(game->apply_message(m));
                m.at = offset;
            }
            base += stream.round_ms;
            applied += stream.round.size();
            if (r + 1 == rounds / 10 || r + 1 == rounds / 2 || r + 1 == rounds) {
                state.PauseTiming();
                const char* key = r + 1 == rounds / 10  ? "heap@10%"
                                  : r + 1 == rounds / 2 ? "heap@50%"
                                                        : "heap@100%";
                state.counters[key] = heap_bytes() - heap_before;
                state.ResumeTiming();
            }
        }
        state.PauseTiming();
        double damage = 0;
        for (const auto& [id, stats] : game->damage_meter.sources())
            damage += stats.damage;
        const double expected = stream.meter_damage * rounds;
        // The tolerance is about 0.11 on a total of 110,250,000, far below the smallest hit of 50,
        // so a single lost hit shows.
        if (std::fabs(damage - expected) > expected * 1e-9) state.SkipWithError("the meter lost damage");
        if (!game->pvp.current() && game->pvp.finished().empty())
            state.SkipWithError("no PvP fight was fought");
        state.counters["health changes"] = static_cast<double>(stream.health_changes * rounds);
        state.counters["pvp log"] =
            static_cast<double>(game->pvp.current() ? game->pvp.current()->log.events().size() : 0);
        // Freed while the clock is stopped, so tearing down the state is not timed.
        game.reset();
        state.ResumeTiming();
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(applied), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(applied));
}
BENCHMARK(BM_CombatStream)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
