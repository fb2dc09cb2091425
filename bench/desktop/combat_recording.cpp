// Writes a recording of open-world combat for the live-page benchmark: the own character joins a red zone,
// nineteen other players come into sight and join its party, ten boars appear, and then every datagram
// carries two hits of two players on the boars (the boars never fall, so it stays one long fight). tq-traffic
// plays it at the rate the benchmark asks. The recording goes to standard output; the damage each player
// dealt goes to standard error as one JSON object, so that the benchmark can check the meter against what was
// sent.
//
//   tq-combat-recording DATAGRAMS > combat.jsonl 2> totals.json

#include <charconv>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/photon/testing/encoder.hpp"
#include "tq/photon/testing/recording.hpp"

namespace {

using namespace tq::photon;
using namespace tq::photon::testing;
using V = PhotonValue;

using namespace sample_world;

constexpr int players = 20;
constexpr int boars = 10;
constexpr std::int32_t first_player = 100;
constexpr std::int32_t first_boar = 5000;

std::string player_name(int index) {
    return "Fighter" + std::to_string(index + 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t count = 0;
    if (argc != 2 ||
        std::from_chars(argv[1], argv[1] + std::string_view(argv[1]).size(), count).ec != std::errc()) {
        std::cerr << "usage: tq-combat-recording DATAGRAMS\n";
        return 2;
    }
    const DatagramOptions to_client = recording_datagram_options();
    std::uint64_t at = 1765843200000;
    std::uint32_t sequence = 1;
    auto send = [&](std::vector<PhotonMessage> messages) {
        std::vector<Bytes> commands;
        for (const PhotonMessage& m : messages)
            commands.push_back(reliable_command(0, sequence++, encode_body(m)));
        std::cout << recording_line(at++, true, datagram(commands, to_client)) << '\n';
    };

    send({game_answer(op_get_game_server_by_cluster, {{0, V::make_string(std::string(upper_elderford))}})});
    send({game_answer(op_join, {{0, V::make_int(first_player)},
                                {2, V::make_string(player_name(0))},
                                {8, V::make_string(std::string(upper_elderford))},
                                {58, V::make_string("Emberwatch")}})});
    for (int p = 1; p < players; ++p)
        send({game_event(ev_new_character, {{0, V::make_int(first_player + p)},
                                            {1, V::make_string(player_name(p))},
                                            {8, V::make_string("Emberwatch")}})});
    for (int p = 1; p < players; ++p) {
        const std::vector<std::uint8_t> guid(16, static_cast<std::uint8_t>(p));
        send({game_event(ev_party_player_joined,
                         {{1, V::make_bytes(guid)}, {2, V::make_string(player_name(p))}})});
    }
    for (int b = 0; b < boars; ++b)
        send({game_event(ev_new_mob, {{0, V::make_int(first_boar + b)}, {1, V::make_short(boar_minion)}})});

    std::map<std::string, std::int64_t> dealt;
    std::vector<double> health(static_cast<std::size_t>(boars), 1e12);
    std::uint64_t hit = 0;
    for (std::uint64_t d = 0; d < count; ++d) {
        std::vector<PhotonMessage> hits;
        for (int h = 0; h < 2; ++h, ++hit) {
            const int player = static_cast<int>(hit % players);
            const auto boar = static_cast<std::size_t>((hit / players) % boars);
            const std::int32_t damage = 40 + static_cast<std::int32_t>(hit % 97);
            health[boar] -= damage;
            dealt[player_name(player)] += damage;
            hits.push_back(
                game_event(ev_health_update, {{0, V::make_int(first_boar + static_cast<std::int32_t>(boar))},
                                              {2, V::make_float(static_cast<float>(-damage))},
                                              {3, V::make_float(static_cast<float>(health[boar]))},
                                              {6, V::make_int(first_player + player)},
                                              {7, V::make_int(static_cast<std::int32_t>(hit % 6))}}));
        }
        send(std::move(hits));
    }

    std::string totals;
    tq::core::JsonWriter json(totals);
    json.begin_object();
    for (const auto& [name, damage] : dealt)
        json.field(name, damage);
    json.end_object();
    std::cerr << totals << '\n';
    return 0;
}
