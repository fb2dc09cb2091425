// Naming plus classifying a realistic mixed stream of decoded messages (most of which classify to
// nothing), and classifying a market answer of 50 order texts. Each run checks its answer (the number of
// events) against the count the stream was built for, and reports allocations per message.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tq/core/testing/allocation_counter.hpp"
#include "tq/game/classifier.hpp"
#include "tq/game/named_message.hpp"

namespace {

using tq::photon::MessageKind;
using tq::photon::PhotonMessage;
using tq::photon::PhotonValue;

// Event names of a small id table: what the stream is built from. Most of a real stream is movement,
// combat bookkeeping and objects the classifier has no kind for.
const char* const ignored_events[] = {"Move",
                                      "ActiveSpellEffectsUpdate",
                                      "InCombatStateUpdate",
                                      "CharacterStats",
                                      "RegenerationHealthChanged",
                                      "NewSpellEffectArea",
                                      "ChangeFlaggingFinished",
                                      "AttackBuilding"};

tq::data::Ids make_ids() {
    tq::data::Ids::Table events;
    tq::data::Ids::Table operations;
    std::int64_t code = 1;
    for (const char* name : ignored_events)
        events.emplace(code++, std::make_shared<const std::string>(name));
    for (const char* name : {"HealthUpdate", "CastSpell", "Leave", "NewMob", "UpdateFame", "ChatMessage"})
        events.emplace(code++, std::make_shared<const std::string>(name));
    operations.emplace(1, std::make_shared<const std::string>("AuctionGetOffers"));
    operations.emplace(2, std::make_shared<const std::string>("Move"));
    return tq::data::Ids("bench", std::move(events), std::move(operations));
}

PhotonMessage event_with(std::int64_t code, std::vector<std::pair<std::uint8_t, PhotonValue>> params) {
    PhotonMessage m;
    m.kind = MessageKind::Event;
    m.code = 1;
    m.parameters.set(252, PhotonValue::make_short(static_cast<std::int16_t>(code)));
    for (auto& [key, value] : params)
        m.parameters.set(key, std::move(value));
    return m;
}

struct Stream {
    std::vector<PhotonMessage> messages;
    std::size_t expected_events = 0;
};

// 100 messages: 80 that name to one of the ignored events (with movement-like parameters) and 20 that
// classify (health, casts, objects leaving, mobs, fame).
Stream mixed_stream() {
    Stream s;
    const PhotonValue position =
        PhotonValue::make_array({PhotonValue::make_float(12.5F), PhotonValue::make_float(-40.25F)});
    for (int i = 0; i < 100; ++i) {
        if (i % 5 != 0) {
            s.messages.push_back(event_with(1 + i % 8, {{0, PhotonValue::make_int(1000 + i)},
                                                        {1, PhotonValue::make_long(638396640000000000)},
                                                        {2, position},
                                                        {3, PhotonValue::make_float(3.5F)}}));
            continue;
        }
        switch ((i / 5) % 5) {
            case 0:
                s.messages.push_back(event_with(9, {{0, PhotonValue::make_int(7)},
                                                    {2, PhotonValue::make_float(-120.0F)},
                                                    {3, PhotonValue::make_float(880.0F)},
                                                    {6, PhotonValue::make_int(9)},
                                                    {7, PhotonValue::make_short(44)}}));
                break;
            case 1:
                s.messages.push_back(
                    event_with(10, {{0, PhotonValue::make_int(7)}, {3, PhotonValue::make_short(120)}}));
                break;
            case 2:
                s.messages.push_back(event_with(11, {{0, PhotonValue::make_int(8)}}));
                break;
            case 3:
                s.messages.push_back(
                    event_with(12, {{0, PhotonValue::make_int(8)}, {1, PhotonValue::make_short(3)}}));
                break;
            default:
                s.messages.push_back(event_with(13, {{0, PhotonValue::make_int(7)},
                                                     {1, PhotonValue::make_long(1234560000)},
                                                     {2, PhotonValue::make_long(250000)}}));
        }
        ++s.expected_events;
    }
    return s;
}

void report_allocations(benchmark::State& state, std::uint64_t before, std::uint64_t messages) {
    state.counters["allocs/msg"] = benchmark::Counter(
        static_cast<double>(tq::core::testing::allocation_count() - before) / static_cast<double>(messages));
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
}

// Naming and classifying; the copies that naming consumes are made outside the timed part, for batches
// of 100 rounds of the stream so that pausing the clock does not weigh on the figure.
void run_stream(benchmark::State& state, const Stream& one_round) {
    constexpr int rounds = 100;
    Stream stream;
    for (int r = 0; r < rounds; ++r)
        stream.messages.insert(stream.messages.end(), one_round.messages.begin(), one_round.messages.end());
    stream.expected_events = one_round.expected_events * rounds;
    const auto ids = make_ids();
    std::vector<PhotonMessage> batch;
    std::uint64_t messages = 0;
    std::uint64_t counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        batch = stream.messages;
        const std::uint64_t before = tq::core::testing::allocation_count();
        state.ResumeTiming();
        std::size_t events = 0;
        for (auto& m : batch) {
            auto named = tq::game::name_message(ids, std::move(m), 1);
            auto event = tq::game::classify_message(named);
            events += event.has_value();
            benchmark::DoNotOptimize(event);
        }
        state.PauseTiming();
        counted += tq::core::testing::allocation_count() - before;
        if (events != stream.expected_events) state.SkipWithError("wrong number of events");
        messages += batch.size();
        batch.clear();
        state.ResumeTiming();
    }
    state.counters["allocs/msg"] =
        benchmark::Counter(static_cast<double>(counted) / static_cast<double>(messages));
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
}

void BM_MixedStream(benchmark::State& state) {
    run_stream(state, mixed_stream());
}
BENCHMARK(BM_MixedStream);

// Only the messages that classify to nothing: naming them and finding no kind must not allocate.
void BM_UnclassifiedOnly(benchmark::State& state) {
    Stream all = mixed_stream();
    Stream s;
    for (std::size_t i = 0; i < all.messages.size(); ++i)
        if (i % 5 != 0) s.messages.push_back(std::move(all.messages[i]));
    run_stream(state, s);
}
BENCHMARK(BM_UnclassifiedOnly);

// A market page answer: 50 order texts in parameter 0.
void BM_MarketAnswer50(benchmark::State& state) {
    std::vector<PhotonValue> orders;
    for (int i = 0; i < 50; ++i) {
        orders.push_back(PhotonValue::make_string(
            R"({"Id":)" + std::to_string(10000000 + i) + R"(,"UnitPriceSilver":)" +
            std::to_string(1234560000 + i) +
            R"(,"TotalPriceSilver":2469120000,"Amount":2,"Tier":4,"IsFinished":false,"AuctionType":"offer",)"
            R"("HasBuyerFetched":false,"HasSellerFetched":false,"SellerCharacterId":"ab12cd34",)"
            R"("SellerName":null,"BuyerName":null,"ItemTypeId":"T4_BAG","ItemGroupTypeId":"T4_BAG",)"
            R"("EnchantmentLevel":1,"QualityLevel":2,"Expires":"2026-01-01T00:00:00.000000","ReferenceId":"r-)" +
            std::to_string(i) + R"("})"));
    }
    tq::game::NamedMessage answer;
    answer.name = std::make_shared<const std::string>("AuctionGetOffers");
    answer.kind = MessageKind::Response;
    answer.known = true;
    answer.params.set(0, PhotonValue::make_array(std::move(orders)));

    const std::uint64_t before = tq::core::testing::allocation_count();
    std::uint64_t answers = 0;
    for (auto _ : state) {
        auto event = tq::game::classify_message(answer);
        if (!event || std::get<tq::game::MarketOrders>(*event).orders.size() != 50) {
            state.SkipWithError("wrong number of orders");
            break;
        }
        benchmark::DoNotOptimize(event);
        ++answers;
    }
    report_allocations(state, before, answers);
    state.counters["orders/s"] =
        benchmark::Counter(static_cast<double>(answers * 50), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MarketAnswer50);

}  // namespace

BENCHMARK_MAIN();
