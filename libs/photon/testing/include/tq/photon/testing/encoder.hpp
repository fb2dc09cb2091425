#pragma once
// Writes the game protocol from logical pieces, so test cases read as messages rather than hex: values,
// message bodies, commands, fragments and whole datagrams.

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tq/photon/value.hpp"

namespace tq::photon::testing {

using Bytes = std::vector<std::uint8_t>;

/// Appends wire pieces: fixed-width numbers, compressed integers, counts and strings.
class Writer {
  public:
    Writer& u8(std::uint8_t v);
    Writer& u16_le(std::uint16_t v);
    Writer& u16_be(std::uint16_t v);
    Writer& u32_le(std::uint32_t v);
    Writer& u32_be(std::uint32_t v);
    Writer& u64_le(std::uint64_t v);
    Writer& f32_le(float v);
    Writer& f64_le(double v);
    Writer& raw(std::span<const std::uint8_t> bytes);
    Writer& varint32(std::uint32_t v);
    Writer& varint64(std::uint64_t v);
    Writer& zigzag32(std::int32_t v);
    Writer& zigzag64(std::int64_t v);
    /// A protocol-18 count (string length, element count).
    Writer& count(std::uint32_t n) { return varint32(n); }
    /// Count, then the bytes of the text.
    Writer& string(std::string_view text);

    Bytes bytes;
};

/// How values are written. Without a generator every kind has one fixed encoding; with one, each value
/// picks at random among the encodings that decode back to it (short integer forms, zero constants,
/// typed arrays, dictionaries with and without key and value types, custom types ...).
struct EncodeOptions {
    std::mt19937_64* random = nullptr;
};

/// Type code, then the value.
void write_value(Writer& out, const PhotonValue& value, const EncodeOptions& options = {});
/// Count, then key, type code and value per entry.
void write_parameter_table(Writer& out, const ParameterMap& table, const EncodeOptions& options = {});

/// A whole message body: signature 0xF3, type (2 request, 3 response, 4 event), then the body proper.
Bytes encode_body(const PhotonMessage& message, const EncodeOptions& options = {});
/// Message building for cases: kind, code and parameters (a response gets return code and debug text).
PhotonMessage make_message(MessageKind kind, std::uint8_t code, std::vector<Parameter> parameters,
                           std::int16_t return_code = 0, std::string debug_message = {});

inline constexpr std::uint8_t command_reliable = 6;
inline constexpr std::uint8_t command_unreliable = 7;
inline constexpr std::uint8_t command_fragment = 8;

/// A command: 12-byte header (type, channel, flags 0, reserved 0, length, reliable sequence), payload.
Bytes command(std::uint8_t type, std::uint8_t channel, std::uint32_t sequence,
              std::span<const std::uint8_t> payload);
Bytes reliable_command(std::uint8_t channel, std::uint32_t sequence, std::span<const std::uint8_t> body);
Bytes unreliable_command(std::uint8_t channel, std::uint32_t sequence, std::uint32_t unreliable_sequence,
                         std::span<const std::uint8_t> body);

struct FragmentHeader {
    std::uint32_t start_sequence = 0;
    std::uint32_t count = 1;
    std::uint32_t number = 0;
    std::uint32_t total = 0;
    std::uint32_t offset = 0;
};

/// A type-8 command payload: the 20-byte fragment header, then the data.
Bytes fragment_payload(const FragmentHeader& header, std::span<const std::uint8_t> data);
/// A type-8 command carrying one fragment.
Bytes fragment_command(std::uint8_t channel, std::uint32_t sequence, const FragmentHeader& header,
                       std::span<const std::uint8_t> data);
/// Cuts `body` into slices of at most `slice` bytes, as type-8 commands with reliable sequence numbers
/// start_sequence, start_sequence + 1, ... (the first is also the message's start sequence number).
std::vector<Bytes> fragment_commands(std::uint8_t channel, std::uint32_t start_sequence,
                                     std::span<const std::uint8_t> body, std::size_t slice);

struct DatagramOptions {
    std::uint16_t peer_id = 1;
    std::uint32_t challenge = 0x01020304;
    std::uint32_t timestamp = 0;
    /// Flags 0xCC with a correct checksum at offset 12.
    bool with_crc = false;
    /// Overrides the flags byte (after with_crc has chosen); 1 marks the datagram as encrypted.
    std::optional<std::uint8_t> flags;
    /// Overrides the announced command count.
    std::optional<std::uint8_t> command_count;
};

/// A datagram: 12-byte header (with the checksum when asked), then the commands as given.
Bytes datagram(const std::vector<Bytes>& commands, const DatagramOptions& options = {});

/// Lower-case hex of the bytes, and back (from_hex accepts only pairs of hex digits).
std::string to_hex(std::span<const std::uint8_t> bytes);
std::optional<Bytes> from_hex(std::string_view hex);

/// A random value tree that survives encoding and decoding unchanged: at most `depth` levels of
/// containers, valid UTF-8 strings, responses with return code and debug text, requests and events
/// without.
PhotonValue random_value(std::mt19937_64& random, int depth);
PhotonMessage random_message(std::mt19937_64& random, int depth);

}  // namespace tq::photon::testing
