// Writes the sample recording shipped with tq-inspect: a short exchange between a client and a game server,
// made with the fixture encoder. It holds requests, responses and events with every kind of value, a
// checksummed datagram, a message in three fragments (one of them resent), a resent reliable command, an
// encrypted datagram, an encrypted response and one message that fails to decode.
//
//   tq-inspect-sample > sample-recording.jsonl

#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/photon/testing/encoder.hpp"

namespace {

using namespace tq::photon;
using namespace tq::photon::testing;
using V = PhotonValue;

constexpr std::string_view client = "10.0.0.2:51000";
constexpr std::string_view server = "192.0.2.7:5056";
constexpr std::uint16_t game_port = 5056;

void write_line(std::uint64_t at, bool inbound, const Bytes& payload) {
    std::string line;
    tq::core::JsonWriter json(line);
    std::string connection = inbound ? std::string(server) + ">" + std::string(client)
                                     : std::string(client) + ">" + std::string(server);
    json.begin_object();
    json.field("at", at);
    json.field("direction", inbound ? "in" : "out");
    json.field("port", game_port);
    json.field("connection", connection);
    json.field("hex", to_hex(payload));
    json.end_object();
    std::cout << line << '\n';
}

std::vector<V> ints(std::initializer_list<std::int32_t> values) {
    std::vector<V> out;
    for (std::int32_t v : values)
        out.push_back(V::make_int(v));
    return out;
}

}  // namespace

int main() {
    std::uint64_t at = 1765843200000;
    DatagramOptions to_server;
    to_server.peer_id = 0x0042;
    to_server.challenge = 0x5EED0001;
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
    return 0;
}
