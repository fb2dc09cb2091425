/*
 * Turns recording lines into JSON lines, one per decoded message. A line is parsed into a packet,
 * the packet goes to the decoder, and the decoder's callback writes the object, letting the
 * optional hook add keys before it is closed. The decoder is kept between lines, so its counters
 * cover the whole run and are printed once at the end.
 */
#include "inspector.hpp"

#include "value_json.hpp"

namespace tq::inspect {

std::optional<RecordLine> read_record_line(std::string_view line, std::uint64_t line_number,
                                           std::ostream& diagnostics) {
    // Accepts recordings with CRLF line ends: the caller strips only the line feed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto record = parse_record_line(line);
    if (!record) {
        diagnostics << "tq-inspect: line " << line_number << ": not a recording line: " << record.error()
                    << '\n';
        return std::nullopt;
    }
    return std::move(*record);
}

void Inspector::feed_line(std::string_view line, std::uint64_t line_number) {
    auto record = read_record_line(line, line_number, diagnostics_);
    if (!record) return;
    const RecordLine& packet = *record;
    // The view borrows the payload from the local record, which lives until this call returns.
    decoder_.feed_datagram(tq::photon::PacketView{packet.connection, packet.payload, packet.at},
                           [&](tq::photon::PhotonMessage&& message) {
                               // The buffer is a member reused for each message, so it has to be
                               // emptied before the new writer starts on it.
                               line_.clear();
                               tq::core::JsonWriter json(line_);
                               json.spill_into([this](std::string_view part) { out_ << part; });
                               json.begin_object();
                               json.field("at", packet.at);
                               json.field("connection", packet.connection);
                               write_message_fields(json, message);
                               if (hook_) hook_(json, message, packet);
                               json.end_object();
                               line_ += '\n';
                               // Writes what is still in the buffer, the line feed included;
                               // longer lines have already sent earlier parts to the same stream
                               // through the spill callback.
                               out_ << line_;
                           });
}

void Inspector::finish() {
    write_closing_line(out_, decoder_);
}

void write_closing_line(std::ostream& out, const tq::photon::PhotonDecoder& decoder) {
    const auto& counters = decoder.counters();
    std::string line;
    tq::core::JsonWriter json(line);
    json.begin_object();
    json.key("counters").begin_object();
    json.field("packets", counters.packets);
    json.field("encrypted", counters.encrypted);
    json.field("encryptedResponses", counters.encrypted_responses);
    json.field("errors", counters.errors);
    json.field("messages", counters.messages);
    json.end_object();
    json.key("lastError");
    if (auto text = decoder.last_error_text()) {
        json.string(*text);
    } else {
        json.null();
    }
    json.end_object();
    line += '\n';
    out << line;
    // Flushed here because this is the last line of the output.
    out.flush();
}

}  // namespace tq::inspect
