#include "tq/photon/datagram.hpp"

#include <array>
#include <optional>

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

// Where the walk is among a datagram's commands.
struct Cursor {
    std::span<const std::uint8_t> payload;
    std::uint64_t position;
    unsigned index;  // of the command last read
    unsigned count;
};

// Takes the fragment commands of `channel` that follow a held fragment (thousands in a hostile flood of
// one-byte slices) with their window and partial message at hand. Returns the payload of one that the
// filter let through and the run could not store, for the general way; nothing when the run stops before a
// command it leaves to the walk, framing errors included. Apart from the walk, so that its loop keeps its
// state in registers.
[[gnu::noinline]] std::optional<std::span<const std::uint8_t>> continue_run(
    Cursor& cursor, std::uint8_t channel, ReliableFilter::ChannelRun window,
    FragmentAssembler::MessageRun message, std::uint64_t at) {
    if (!window || !message) return std::nullopt;
    const std::uint8_t* const begin = cursor.payload.data();
    const std::uint8_t* const end = begin + cursor.payload.size();
    const std::uint8_t* command = begin + cursor.position;
    unsigned left_commands = cursor.count - 1 - cursor.index;
    std::optional<std::span<const std::uint8_t>> left_over;
    for (; left_commands > 0; --left_commands) {
        const std::uint64_t left = static_cast<std::uint64_t>(end - command);
        if (left < command_header_size) break;
        const std::uint64_t length = wire::load_u32_be(command + 4);
        if (command[0] != static_cast<std::uint8_t>(CommandType::Fragment) || command[1] != channel ||
            length < command_header_size || length > left)
            break;
        const std::span<const std::uint8_t> fragment(command + command_header_size,
                                                     length - command_header_size);
        const std::uint32_t sequence = wire::load_u32_be(command + 8);
        command += length;
        if (!window.accept(sequence, at) || message.store(fragment, at)) continue;
        left_over = fragment;
        --left_commands;
        break;
    }
    cursor.position = static_cast<std::uint64_t>(command - begin);
    cursor.index = cursor.count - 1 - left_commands;
    return left_over;
}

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
    auto decode_body = [&](std::span<const std::uint8_t> body) {
        if (auto error = decode_message(body, deliver, walk.outcome.encrypted_responses)) walk.raise(*error);
    };
    // True when the fragment, let through by the filter, is held.
    auto store_fragment = [&](std::span<const std::uint8_t> fragment, std::uint8_t channel) {
        switch (assembler.store(fragment, channel, at)) {
            case FragmentAssembler::Stored::held:
                return true;
            case FragmentAssembler::Stored::complete:
                decode_body(assembler.take_body());
                break;
            case FragmentAssembler::Stored::failed:
                walk.raise(assembler.error());
                break;
        }
        return false;
    };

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

        switch (static_cast<CommandType>(type)) {
            case CommandType::Reliable:
                if (!filter.accept(channel, sequence, at)) break;
                decode_body(command_payload);
                break;
            case CommandType::Fragment: {
                if (!filter.accept(channel, sequence, at)) break;
                std::span<const std::uint8_t> fragment = command_payload;
                while (store_fragment(fragment, channel)) {
                    Cursor cursor{payload, position, i, command_count};
                    auto left_over =
                        continue_run(cursor, channel, filter.run(channel), assembler.run(channel), at);
                    position = cursor.position;
                    i = cursor.index;
                    if (!left_over) break;
                    fragment = *left_over;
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
