/*
 * Runs each packet through expiry, the datagram walk and the caller's handler, then folds the
 * walk's outcome into running counters and a last error that can be asked for as text.
 */
#include "tq/photon/decoder.hpp"

namespace tq::photon {

// Returns how many encrypted items this packet added: one when its flags byte is flags_encrypted,
// plus the encrypted responses the walk counted.
std::uint64_t PhotonDecoder::feed_datagram(const PacketView& packet, MessageHandler handler) {
    const std::uint64_t before = counters_.encrypted + counters_.encrypted_responses;
    ++counters_.packets;
    if (packet.payload.size() > 2 && packet.payload[2] == flags_encrypted) ++counters_.encrypted;

    // Expire first, so the walk sees nothing that is stale by this packet's own time.
    fragments_.expire_fragments(packet.at);
    reliable_.expire_windows(packet.at);

    auto count_and_hand_on = [&](PhotonMessage&& message) {
        ++counters_.messages;
        handler(std::move(message));
    };
    DatagramOutcome outcome = decode_datagram(fragments_, reliable_, packet.payload, packet.connection,
                                              packet.at, count_and_hand_on);

    counters_.encrypted_responses += outcome.encrypted_responses;
    // A packet without errors leaves the last error of an earlier one in place.
    if (outcome.last_error) {
        counters_.errors += outcome.error_count;
        last_error_ = outcome.last_error;
    }
    const std::uint64_t after = counters_.encrypted + counters_.encrypted_responses;
    return after > before ? after - before : 0;
}

std::optional<std::string> PhotonDecoder::last_error_text() const {
    if (!last_error_) return std::nullopt;
    return photon_error_text(*last_error_);
}

}  // namespace tq::photon
