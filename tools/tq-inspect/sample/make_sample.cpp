// Writes the sample recording shipped with tq-inspect: a short exchange between a client and a game server,
// made with the fixture encoder. It holds requests, responses and events with every kind of value, a
// checksummed datagram, a message in three fragments (one of them resent), a resent reliable command, an
// encrypted datagram, an encrypted response and one message that fails to decode. A short stretch of play
// follows, made of messages that name game events with the codes and catalog ids of the embedded sample
// world, so that `--events` shows an event and an activity line for each of them, and `--snapshot` a
// picture with a fight, loot, a harvest, a market page, a sale mail and a zone change.
//
//   tq-inspect-sample > sample-recording.jsonl
//   tq-inspect sample-recording.jsonl > expected-output.jsonl
//   tq-inspect --events sample-recording.jsonl > expected-events.jsonl
//   tq-inspect --snapshot sample-recording.jsonl > expected-snapshot.jsonl
//
// Four tests keep the files in step with this generator and with tq-inspect.

#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "system_io.hpp"
#include "tq/photon/testing/encoder.hpp"
#include "tq/photon/testing/recording.hpp"

namespace {

using namespace tq::photon;
using namespace tq::photon::testing;
using V = PhotonValue;

void write_line(std::uint64_t at, bool inbound, const Bytes& payload) {
    std::cout << recording_line(at, inbound, payload) << '\n';
}

std::vector<V> ints(std::initializer_list<std::int32_t> values) {
    std::vector<V> out;
    for (std::int32_t v : values)
        out.push_back(V::make_int(v));
    return out;
}

using namespace sample_world;
// More of the sample world's zones and catalog.
constexpr std::string_view town = "0000";       // the first zone of the sample world
constexpr std::int32_t adept_logs = 273;        // T4_WOOD
constexpr std::int32_t adept_broadsword = 760;  // T4_MAIN_SWORD

// Amounts of fame and silver travel as fixed-point numbers with four decimals.
V amount(std::int64_t whole, std::int64_t ten_thousandths = 0) {
    return V::make_long(whole * 10000 + ten_thousandths);
}

// Ardent (#42) travels to a red zone, cuts logs, kills a boar, hears a warning in the chat, wins a
// fight against another player and takes his sword; back in town he looks at a market page and reads the
// mail of a sale.
void write_play(std::uint64_t at, const DatagramOptions& to_client) {
    constexpr std::int32_t ardent = 42;
    constexpr std::int32_t boar = 3001;
    constexpr std::int32_t corvin = 57;
    std::uint32_t sequence = 30;
    auto send = [&](std::uint64_t after, std::vector<PhotonMessage> messages) {
        std::vector<Bytes> commands;
        for (const PhotonMessage& m : messages)
            commands.push_back(reliable_command(0, sequence++, encode_body(m)));
        write_line(at += after, true, datagram(commands, to_client));
    };

    send(0,
         {game_answer(op_get_game_server_by_cluster, {{0, V::make_string(std::string(upper_elderford))}})});
    send(1800, {game_answer(op_join, {{0, V::make_int(ardent)},
                                      {2, V::make_string("Ardent")},
                                      {8, V::make_string(std::string(upper_elderford))},
                                      {35, amount(1284310)},
                                      {43, V::make_array({V::make_long(0), amount(3, 5000)})},
                                      {58, V::make_string("Emberwatch")}})});
    send(42000, {game_event(ev_harvest_finished, {{0, V::make_int(ardent)},
                                                  {3, V::make_int(8812)},
                                                  {4, V::make_short(adept_logs)},
                                                  {5, V::make_byte(4)},
                                                  {6, V::make_byte(1)}})});
    send(15000, {game_event(ev_new_mob, {{0, V::make_int(boar)}, {1, V::make_short(boar_minion)}})});
    send(3500, {game_event(ev_health_update, {{0, V::make_int(boar)},
                                              {2, V::make_float(-246.0f)},
                                              {3, V::make_float(0.0f)},
                                              {6, V::make_int(ardent)}}),
                game_event(ev_update_fame,
                           {{0, V::make_int(ardent)}, {1, amount(1284332, 5000)}, {2, amount(22, 5000)}}),
                game_event(ev_take_silver, {{0, V::make_int(ardent)}, {3, amount(312)}})});
    send(20000, {game_event(ev_chat_message, {{0, V::make_byte(2)},
                                              {1, V::make_string("Brannoc")},
                                              {2, V::make_string("red skull coming down the north road")}})});
    send(9000, {game_event(ev_new_character, {{0, V::make_int(corvin)},
                                              {1, V::make_string("Corvin")},
                                              {8, V::make_string("Ashen Hand")}})});
    send(31000, {game_event(ev_died, {{1, V::make_int(corvin)},
                                      {2, V::make_string("Corvin")},
                                      {3, V::make_string("Ashen Hand")},
                                      {9, V::make_int(ardent)},
                                      {10, V::make_string("Ardent")},
                                      {11, V::make_string("Emberwatch")}})});
    send(6000, {game_event(ev_other_grabbed_loot, {{0, V::make_int(ardent)},
                                                   {1, V::make_string("Corvin")},
                                                   {2, V::make_string("Ardent")},
                                                   {3, V::make_bool(false)},
                                                   {4, V::make_short(adept_broadsword)},
                                                   {5, V::make_short(1)}})});
    send(50000, {game_answer(op_get_game_server_by_cluster, {{0, V::make_string(std::string(town))}})});
    send(2000, {game_answer(op_join, {{0, V::make_int(ardent)},
                                      {2, V::make_string("Ardent")},
                                      {8, V::make_string(std::string(town))},
                                      {58, V::make_string("Emberwatch")}})});
    const std::string offer = R"({"Id":9001,"ReferenceId":"a-9001","ItemTypeId":"T4_MAIN_SWORD",)"
                              R"("QualityLevel":1,"EnchantmentLevel":0,"UnitPriceSilver":52000000,)"
                              R"("Amount":2,"AuctionType":"offer"})";
    send(12000, {game_answer(op_auction_get_offers, {{0, V::make_array({V::make_string(offer)})}})});
    send(8000, {game_answer(op_get_mail_infos,
                            {{3, V::make_array({V::make_long(77)})},
                             {7, V::make_array({V::make_string(std::string(town))})},
                             {11, V::make_array({V::make_string("MARKETPLACE_SELLORDER_FINISHED_SUMMARY")})},
                             {12, V::make_array({V::make_long(1766448000)})}})});
    send(3000,
         {game_answer(op_read_mail, {{0, V::make_long(77)}, {1, V::make_string("5|T4_WOOD|0|1800000")}})});
}

}  // namespace

int main() {
    tq::inspect::use_binary_standard_streams();  // the same bytes on every system
    std::uint64_t at = 1765843200000;
    const DatagramOptions to_server = recording_datagram_options();
    DatagramOptions to_client = to_server;

    // The client asks; the server answers with one value of nearly every kind.
    PhotonMessage request =
        make_message(MessageKind::Request, 2,
                     {{0, V::make_string("Ardent")}, {1, V::make_int(7)}, {253, V::make_short(2)}});
    write_line(at, false, datagram({reliable_command(0, 1, encode_body(request))}, to_server));

    const std::uint8_t token[] = {0x01, 0xAB};
    PhotonMessage response = make_message(
        MessageKind::Response, 2,
        {{0, V::make_long(std::numeric_limits<std::int64_t>::min())},
         {1, V::make_float(1.5f)},
         {2, V::make_double(-0.1)},
         {3, V::make_bytes(token)},
         {4, V::make_array(ints({1, -2, 300}))},
         {5, V::make_map({{V::make_string("zone"), V::make_string("Fort Sterling \xC3\xA9t\xC3\xA9")},
                          {V::make_byte(3), V::make_bool(true)}})},
         {6, V::make_null()},
         {253, V::make_short(2)}},
        0, "");
    Bytes response_command = reliable_command(0, 1, encode_body(response));
    write_line(at += 40, true, datagram({response_command}, to_client));

    // A checksummed datagram with a reliable and an unreliable event.
    PhotonMessage health =
        make_message(MessageKind::Event, 1,
                     {{0, V::make_int(42)},
                      {1, V::make_array({V::make_string("a"), V::make_string("\"quoted\"\n")})},
                      {2, V::make_float(std::numeric_limits<float>::infinity())},
                      {3, V::make_double(std::numeric_limits<double>::quiet_NaN())},
                      {252, V::make_short(29)}});
    PhotonMessage move = make_message(MessageKind::Event, 3, {{0, V::make_int(42)}, {1, V::make_byte(255)}});
    DatagramOptions checked = to_client;
    checked.with_crc = true;
    write_line(at += 25, true,
               datagram({reliable_command(0, 2, encode_body(health)),
                         unreliable_command(0, 2, 1, encode_body(move))},
                        checked));

    // A large event in three fragments; fragment 2 arrives twice.
    std::vector<V> many;
    for (std::int32_t i = 0; i < 300; ++i)
        many.push_back(V::make_int(i * 1000 - 150000));
    PhotonMessage nested = make_message(MessageKind::Event, 9, {{0, V::make_string("inner")}});
    PhotonMessage large = make_message(MessageKind::Event, 5,
                                       {{0, V::make_array(std::move(many))},
                                        {1, V::make_string(std::string(600, 'x'))},
                                        {2, V::make_message(nested)},
                                        {252, V::make_short(77)}});
    Bytes large_body = encode_body(large);
    std::vector<Bytes> fragments = fragment_commands(0, 10, large_body, (large_body.size() + 2) / 3);
    write_line(at += 30, true, datagram({fragments[0], fragments[2]}, to_client));
    write_line(at += 5, true, datagram({fragments[2], fragments[1]}, to_client));

    // The server resends the response: the duplicate filter skips it.
    write_line(at += 200, true, datagram({response_command}, to_client));

    // An encrypted datagram, and an encrypted response inside a plain one.
    DatagramOptions encrypted = to_client;
    encrypted.flags = 1;
    write_line(at += 10, true, datagram({reliable_command(0, 20, encode_body(move))}, encrypted));
    const Bytes sealed = {0xF3, 0x83, 0x9C, 0x41, 0x07, 0xE2};
    write_line(at += 10, true, datagram({reliable_command(0, 21, sealed)}, to_client));

    // A message with a type code that has no meaning: counted as an error, the next one still arrives.
    Bytes broken = {0xF3, 0x04, 0x01, 0x01, 0x00, 0x48};
    write_line(
        at += 10, true,
        datagram({reliable_command(0, 22, broken), reliable_command(0, 23, encode_body(move))}, to_client));

    write_play(at + 1000, to_client);
    return 0;
}
