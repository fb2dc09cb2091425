/*
 * Builds the parts of made-up recordings: datagram options with a fixed peer and challenge, event
 * and response messages, and one JSON object per datagram with its bytes as hex text.
 */
#include "tq/photon/testing/recording.hpp"

#include "tq/core/json_writer.hpp"

namespace tq::photon::testing {

DatagramOptions recording_datagram_options() {
    DatagramOptions options;
    options.peer_id = 0x0042;
    options.challenge = 0x5EED0001;
    return options;
}

PhotonMessage game_event(std::int16_t code, std::vector<Parameter> parameters) {
    // Parameter 252 carries the code, because the message's own code is 1 for every event built
    // here.
    parameters.push_back({252, PhotonValue::make_short(code)});
    return make_message(MessageKind::Event, 1, std::move(parameters));
}

PhotonMessage game_answer(std::uint8_t code, std::vector<Parameter> parameters) {
    parameters.push_back({253, PhotonValue::make_short(code)});
    return make_message(MessageKind::Response, code, std::move(parameters), 0, "");
}

std::string recording_line(std::uint64_t at, bool inbound, const Bytes& datagram) {
    const std::string client(recording_client);
    const std::string server(recording_server);
    std::string line;
    core::JsonWriter json(line);
    // The connection text runs from sender to receiver, so an inbound line names the server first.
    json.begin_object()
        .field("at", at)
        .field("direction", inbound ? "in" : "out")
        .field("port", recording_port)
        .field("connection", inbound ? server + ">" + client : client + ">" + server)
        .field("hex", to_hex(datagram))
        .end_object();
    return line;
}

}  // namespace tq::photon::testing
