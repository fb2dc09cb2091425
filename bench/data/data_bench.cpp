// The embedded game data at the full size of the game's own files: parsing each document, building the
// item name index, and the look-ups, with a plain nlohmann DOM parse of the same catalog bytes as the
// baseline. Each benchmark checks its answer against the generated world, and the look-ups check that
// they allocate nothing.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "native_writer.hpp"
#include "tq/core/testing/allocation_counter.hpp"
#include "tq/data/catalog.hpp"
#include "tq/data/consumables.hpp"
#include "tq/data/ids.hpp"
#include "tq/data/zones.hpp"
#include "world.hpp"

namespace {

using namespace tq::data;

// Times the parsers, the item name index and the look-ups on one generated world, which the first
// call of full() builds and every benchmark then shares. The parse benchmarks hand one of its four
// texts to run_parse, which parses it anew in each iteration and checks the counts. The look-up
// benchmarks parse once through must, prepare their keys, and only then enter run_lookups, which
// reads the allocation count on both sides of the loop. Failures are reported through
// SkipWithError.
struct FullWorld {
    // Must stay the first member: members are initialised in declaration order, and the four texts
    // below are written from it.
    tq::sample_world::World world = tq::sample_world::build_world(tq::sample_world::full_size(), 1);
    std::string ids = tq::sample_world::write_ids(world);
    std::string catalog = tq::sample_world::write_catalog(world);
    std::string zones = tq::sample_world::write_zone_deaths(world);
    std::string consumables = tq::sample_world::write_consumables(world);
};

// The static is built once, on the first call. Each benchmark calls this before its timed loop, so
// the building does not count towards a result.
const FullWorld& full() {
    static const FullWorld w;
    return w;
}

// Unwraps a parse result. On failure it marks the run as skipped and gives null, so a caller has
// to test the pointer and leave before using it.
template <typename T>
std::shared_ptr<const T> must(tq::core::Result<std::shared_ptr<const T>, std::string> r,
                              benchmark::State& state) {
    if (!r.ok()) {
        state.SkipWithError(r.error().c_str());
        return nullptr;
    }
    return std::move(r).value();
}

/// Parses `text` on every iteration and checks each result with `right`.
template <typename Parse, typename Check>
void run_parse(benchmark::State& state, const std::string& text, Parse parse, Check right) {
    for (auto _ : state) {
        auto parsed = parse(text);
        // The check and the destruction of the parsed value at the end of the body both fall
        // inside the timed loop, for the nlohmann baseline as well.
        if (!right(parsed)) {
            state.SkipWithError("wrong result");
            break;
        }
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ParseCatalog(benchmark::State& state) {
    const auto& w = full();
    run_parse(state, w.catalog, parse_catalog, [&](const auto& c) {
        // ok() comes first because the result may only be dereferenced when it holds a catalog.
        // The item count follows the world, while the 854 maps are fixed here and have to change
        // with the generated data.
        return c.ok() && (*c)->items().size() == w.world.items.size() && (*c)->maps().size() == 854;
    });
}
BENCHMARK(BM_ParseCatalog)->Unit(benchmark::kMillisecond);

void BM_ParseCatalogNlohmannDom(benchmark::State& state) {
    const auto& w = full();
    run_parse(
        state, w.catalog, [](const std::string& text) { return nlohmann::json::parse(text); },
        [&](const nlohmann::json& doc) { return doc["items"].size() == w.world.items.size(); });
}
BENCHMARK(BM_ParseCatalogNlohmannDom)->Unit(benchmark::kMillisecond);

void BM_ParseIds(benchmark::State& state) {
    run_parse(state, full().ids, parse_ids, [](const auto& ids) {
        return ids.ok() && (*ids)->events().size() == 711 && (*ids)->operations().size() == 556;
    });
}
BENCHMARK(BM_ParseIds)->Unit(benchmark::kMicrosecond);

void BM_ParseZoneDeaths(benchmark::State& state) {
    run_parse(state, full().zones, parse_zone_deaths, [](const auto& z) {
        return z.ok() && (*z)->zones().size() == 1427 && (*z)->cluster_types().size() == 135;
    });
}
BENCHMARK(BM_ParseZoneDeaths)->Unit(benchmark::kMicrosecond);

void BM_ParseConsumables(benchmark::State& state) {
    const auto& w = full();
    run_parse(state, w.consumables, parse_consumables,
              [&](const auto& c) { return c.ok() && (*c)->table().size() == w.world.consumables.size(); });
}
BENCHMARK(BM_ParseConsumables)->Unit(benchmark::kMicrosecond);

void BM_BuildNameIndex(benchmark::State& state) {
    const auto& w = full();
    const std::string& last = w.world.items.back()->id;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh catalog: the first item_index_by_name call builds the
        // index, so a reused catalog would time a mere look-up.
        auto c = must(parse_catalog(w.catalog), state);
        state.ResumeTiming();
        if (!c || c->item_index_by_name(last) != static_cast<std::int64_t>(w.world.items.size() - 1)) {
            state.SkipWithError("wrong index");
            break;
        }
        state.PauseTiming();
        c.reset();  // freeing the catalog is not part of the build
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildNameIndex)->Unit(benchmark::kMillisecond);

/// Runs `lookup` once per iteration over a fixed set of keys and fails when it allocated.
template <typename Lookup>
void run_lookups(benchmark::State& state, Lookup lookup) {
    // Callers create their keys before this point, so that only the look-ups are counted. The
    // count is a total over the run: one allocation in any iteration is enough to fail.
    const std::size_t before = tq::core::testing::allocation_count();
    for (auto _ : state)
        lookup();
    const std::size_t made = tq::core::testing::allocation_count() - before;
    state.counters["allocs"] = static_cast<double>(made);
    if (made != 0) state.SkipWithError("a look-up allocated");
}

void BM_ItemName(benchmark::State& state) {
    auto c = must(parse_catalog(full().catalog), state);
    if (!c) return;
    const auto n = static_cast<std::int64_t>(c->items().size());
    std::int64_t i = 0;
    run_lookups(state, [&] {
        // The index climbs by seven to at most n + 2, then returns to 0. With n = 12 it runs 7,
        // 14, 0, 7, where 14 lies past the last index, 11.
        i = i + 7 < n + 3 ? i + 7 : 0;  // now and then one past the end
        benchmark::DoNotOptimize(c->item_name(i, "FR-FR"));
    });
}
BENCHMARK(BM_ItemName);

void BM_ItemIndexByName(benchmark::State& state) {
    auto c = must(parse_catalog(full().catalog), state);
    if (!c) return;
    std::vector<std::string> keys;
    for (std::size_t i = 1; i < c->items().size(); i += 97)
        keys.push_back(c->items()[i]->id);
    keys.push_back("T9_NOT_AN_ITEM");
    (void)c->item_index_by_name(keys[0]);  // the index is built before the timing starts
    std::size_t k = 0;
    run_lookups(state, [&] {
        benchmark::DoNotOptimize(c->item_index_by_name(keys[k]));
        k = k + 1 == keys.size() ? 0 : k + 1;
    });
}
BENCHMARK(BM_ItemIndexByName);

void BM_EventName(benchmark::State& state) {
    auto ids = must(parse_ids(full().ids), state);
    if (!ids) return;
    std::int64_t code = 0;
    run_lookups(state, [&] {
        // Walks the codes 1 to 720 and then 0. These are 721 codes against the 711 events that
        // BM_ParseIds expects, so at least ten of them find no name.
        code = code == 720 ? 0 : code + 1;
        benchmark::DoNotOptimize(ids->event_name(code));
    });
}
BENCHMARK(BM_EventName);

void BM_MapAndDeathRule(benchmark::State& state) {
    const auto& w = full();
    auto c = must(parse_catalog(w.catalog), state);
    auto z = must(parse_zone_deaths(w.zones), state);
    if (!c || !z) return;
    std::vector<std::string> locations;
    for (std::size_t i = 0; i < w.world.zones.size(); i += 13)
        locations.push_back(w.world.zones[i].id);
    locations.push_back("@RANDOMDUNGEON@0a1b2c3d");
    locations.push_back("@ISLAND@0a1b2c3d");
    std::size_t k = 0;
    run_lookups(state, [&] {
        // A reference, because copying a long location string could allocate and so fail
        // run_lookups.
        const std::string& at = locations[k];
        benchmark::DoNotOptimize(c->map_info(at));
        benchmark::DoNotOptimize(z->death_rule(at, z->zone_cluster_type(at), z->instance_flag(at)));
        k = k + 1 == locations.size() ? 0 : k + 1;
    });
}
BENCHMARK(BM_MapAndDeathRule);

void BM_ConsumableItem(benchmark::State& state) {
    auto c = must(parse_consumables(full().consumables), state);
    if (!c) return;
    std::vector<std::string> keys;
    // The keys come from the parsed table itself, so this times hits only.
    for (const auto& [effect, items] : c->table())
        keys.push_back(effect);
    std::size_t k = 0;
    run_lookups(state, [&] {
        benchmark::DoNotOptimize(c->consumable_item(keys[k]));
        k = k + 1 == keys.size() ? 0 : k + 1;
    });
}
BENCHMARK(BM_ConsumableItem);

}  // namespace

BENCHMARK_MAIN();
