#include "tq/photon/datagram.hpp"

#include <array>

#include "tq/photon/byte_reader.hpp"
#include "tq/photon/message_decoder.hpp"

namespace tq::photon {

namespace {

constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crc_table = make_crc_table();
constexpr std::size_t crc_offset = 12;

struct Walk {
    DatagramOutcome outcome;
    void raise(const PhotonError& error) {
        ++outcome.error_count;
        outcome.last_error = error;
    }
};

}  // namespace

std::uint32_t crc_register(std::span<const std::uint8_t> bytes, std::uint32_t reg) noexcept {
    for (std::uint8_t b : bytes)
        reg = (reg >> 8) ^ crc_table[(reg ^ b) & 0xFFu];
    return reg;
}

std::uint32_t datagram_checksum(std::span<const std::uint8_t> datagram) noexcept {
    static constexpr std::uint8_t zeros[4] = {0, 0, 0, 0};
    std::uint32_t reg = crc_register(datagram.first(crc_offset));
    reg = crc_register(zeros, reg);
    return crc_register(datagram.subspan(crc_offset + 4), reg);
}

DatagramOutcome decode_datagram(FragmentAssembler& fragments, ReliableFilter& reliable,
                                std::span<const std::uint8_t> payload, std::string_view connection,
                                std::uint64_t at, MessageHandler deliver) {
    Walk walk;
    if (payload.size() < datagram_header_size) return walk.outcome;
    const std::uint8_t* p = payload.data();
    auto peer_id = wire::load_u16_be(p);
    std::uint8_t flags = p[2];
    std::uint8_t command_count = p[3];
    auto challenge = wire::load_u32_be(p + 8);

    std::uint64_t position = datagram_header_size;
    if (flags == flags_crc) {
        if (payload.size() < crc_offset + 4) return walk.outcome;
        // A mismatch is line noise or another protocol: dropped without an error.
        if (wire::load_u32_be(p + crc_offset) != datagram_checksum(payload)) return walk.outcome;
        position = crc_offset + 4;
    } else if (flags == flags_encrypted) {
        return walk.outcome;
    }

    // The commands share connection, peer id and challenge: both stages resolve them once per datagram.
    auto filter = reliable.for_datagram(connection, peer_id, challenge);
    auto assembler = fragments.for_datagram(connection, challenge, peer_id);
    for (unsigned i = 0; i < command_count; ++i) {
        std::uint64_t left = payload.size() - position;
        if (left < command_header_size) {
            walk.raise(PhotonError::truncated(command_header_size, left));
            break;
        }
        const std::uint8_t* command = p + position;
        std::uint8_t type = command[0];
        std::uint8_t channel = command[1];
        std::uint64_t length = wire::load_u32_be(command + 4);
        std::uint32_t sequence = wire::load_u32_be(command + 8);
        if (length < command_header_size || length > left) {
            walk.raise(PhotonError::plain(PhotonErrorKind::InvalidCommandLength));
            break;
        }
        auto command_payload = payload.subspan(position + command_header_size, length - command_header_size);
        position += length;

        auto decode_body = [&](std::span<const std::uint8_t> body) {
            if (auto error = decode_message(body, deliver, walk.outcome.encrypted_responses))
                walk.raise(*error);
        };
        switch (static_cast<CommandType>(type)) {
            case CommandType::Reliable:
                if (!filter.accept(channel, sequence, at)) break;
                decode_body(command_payload);
                break;
            case CommandType::Fragment: {
                if (!filter.accept(channel, sequence, at)) break;
                switch (assembler.store(command_payload, channel, at)) {
                    case FragmentAssembler::Stored::held:
                        break;
                    case FragmentAssembler::Stored::complete:
                        decode_body(assembler.take_body());
                        break;
                    case FragmentAssembler::Stored::failed:
                        walk.raise(assembler.error());
                        break;
                }
                break;
            }
            case CommandType::Unreliable:
                // The payload starts with the unreliable sequence number.
                if (command_payload.size() >= 4) decode_body(command_payload.subspan(4));
                break;
            default:
                break;  // acknowledgements, pings and the like carry no message
        }
    }
    return walk.outcome;
}

}  // namespace tq::photon
