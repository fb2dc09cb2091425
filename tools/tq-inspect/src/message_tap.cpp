#include "message_tap.hpp"

#include "value_json.hpp"

namespace tq::inspect {
namespace {

struct TapState {
    std::ostream& out;
    Inspector::MessageHook hook;
    std::shared_ptr<std::mutex> mutex;
    /// The hook's view of the datagram in hand (its payload is not needed).
    RecordLine record;
    std::string line;
};

}  // namespace

tq::session::MessageTap message_line_tap(std::ostream& out, Inspector::MessageHook hook,
                                         std::shared_ptr<std::mutex> out_mutex) {
    auto state = std::make_shared<TapState>(TapState{out, std::move(hook), std::move(out_mutex), {}, {}});
    return [state](const tq::photon::PhotonMessage& message, const tq::capture::CapturedPacket& packet) {
        TapState& s = *state;
        if (s.hook) {
            s.record.at = packet.at;
            s.record.inbound = packet.direction == tq::capture::Direction::in;
            s.record.port = packet.port;
            s.record.connection = packet.connection;
        }
        s.line.clear();
        tq::core::JsonWriter json(s.line);
        json.begin_object().field("at", packet.at).field("connection", packet.connection);
        write_message_fields(json, message);
        if (s.hook) {
            // The hook may take the message over; the tap's message still belongs to the worker.
            tq::photon::PhotonMessage own = message;
            s.hook(json, own, s.record);
        }
        json.end_object();
        s.line += '\n';
        if (s.mutex) {
            std::lock_guard lock(*s.mutex);
            s.out << s.line;
        } else {
            s.out << s.line;
        }
    };
}

}  // namespace tq::inspect
