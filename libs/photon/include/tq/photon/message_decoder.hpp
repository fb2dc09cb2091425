#pragma once
// One message body (signature, type, then the body proper) into a delivered PhotonMessage.

#include <cstdint>
#include <optional>
#include <span>

#include "tq/photon/error.hpp"
#include "tq/photon/message_handler.hpp"

namespace tq::photon {

inline constexpr std::uint8_t message_signature = 0xF3;

/// Decodes a request, response or event and hands it to `deliver` before returning. An encrypted body
/// delivers nothing and, when it is a response, adds 1 to `encrypted_responses`; other types are skipped.
/// Errors: IncompleteHeader, InvalidSignature, UnreadPayload and every value error; nothing is delivered
/// for a body with an error.
std::optional<PhotonError> decode_message(std::span<const std::uint8_t> body, MessageHandler deliver,
                                          std::uint64_t& encrypted_responses);

}  // namespace tq::photon
