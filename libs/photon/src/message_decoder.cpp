/*
 * Checks a message body's signature and type, decodes requests, events and responses into a
 * PhotonMessage and hands it to `deliver`. A returned error means nothing was delivered; an empty
 * result also covers bodies passed over, namely encrypted ones and unknown types.
 */
#include "tq/photon/message_decoder.hpp"

#include "tq/photon/protocol18.hpp"

namespace tq::photon {

namespace {
constexpr std::uint8_t encrypted_bit = 0x80;
constexpr std::uint8_t type_request = 2;
constexpr std::uint8_t type_response = 3;
constexpr std::uint8_t type_event = 4;
}  // namespace

std::optional<PhotonError> decode_message(std::span<const std::uint8_t> body, MessageHandler deliver,
                                          std::uint64_t& encrypted_responses) {
    if (body.size() < 2) return PhotonError::plain(PhotonErrorKind::IncompleteHeader);
    if (body[0] != message_signature) return PhotonError::plain(PhotonErrorKind::InvalidSignature);
    std::uint8_t type = body[1];
    // The top bit marks encryption and the low seven keep the type: 0x83 is an encrypted response
    // and is counted, 0x82 an encrypted request and is not.
    if (type & encrypted_bit) {
        // Only counted: the game encrypts some answers, and their requests are marked as answered.
        if ((type & 0x7F) == type_response) ++encrypted_responses;
        return std::nullopt;
    }

    ByteReader reader(body.subspan(2));
    PhotonMessage message;
    switch (type) {
        case type_request:
        case type_event: {
            auto code = reader.read_u8();
            if (!code) return code.error();
            auto table = read_parameter_table(reader, 0);
            if (!table) return table.error();
            message.kind = type == type_request ? MessageKind::Request : MessageKind::Event;
            message.code = *code;
            message.parameters = std::move(*table);
            break;
        }
        // Only responses carry a return code and a debug message, so they have their own reader.
        case type_response: {
            auto response = read_response_body(reader, 0);
            if (!response) return response.error();
            message.kind = MessageKind::Response;
            message.code = response->code;
            message.return_code = response->return_code;
            message.debug_message = std::move(response->debug_message);
            message.parameters = std::move(response->parameters);
            break;
        }
        default:
            return std::nullopt;
    }
    // A message must use up its body. Checking before delivery keeps a body with bytes left over
    // from reaching the handler.
    if (reader.remaining() > 0) return PhotonError::unread_payload(reader.remaining());
    deliver(std::move(message));
    return std::nullopt;
}

}  // namespace tq::photon
