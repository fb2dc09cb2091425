#pragma once
// The walk over one datagram: header, optional checksum, then the commands it announces.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tq/photon/error.hpp"
#include "tq/photon/fragment_assembler.hpp"
#include "tq/photon/message_handler.hpp"
#include "tq/photon/reliable_filter.hpp"

namespace tq::photon {

inline constexpr std::size_t datagram_header_size = 12;
inline constexpr std::size_t command_header_size = 12;
inline constexpr std::uint8_t flags_crc = 0xCC;
inline constexpr std::uint8_t flags_encrypted = 1;

enum class CommandType : std::uint8_t { Reliable = 6, Unreliable = 7, Fragment = 8 };

/// What one walk met.
struct DatagramOutcome {
    /// The last error raised in this datagram.
    std::optional<PhotonError> last_error;
    /// Errors raised in this datagram (0 exactly when last_error is empty).
    std::uint64_t error_count = 0;
    /// Encrypted responses met in this datagram.
    std::uint64_t encrypted_responses = 0;
};

/// Walks one datagram and hands each decoded message to `deliver`, in order. A datagram that is too short,
/// encrypted or fails its checksum yields an empty outcome. Truncated and InvalidCommandLength stop the
/// walk; fragment and message errors are counted and the walk goes on.
DatagramOutcome decode_datagram(FragmentAssembler& fragments, ReliableFilter& reliable,
                                std::span<const std::uint8_t> payload, std::string_view connection,
                                std::uint64_t at, MessageHandler deliver);

/// CRC-32 register arithmetic (reflected polynomial 0xEDB88320, register starting at 0xFFFFFFFF) over
/// `bytes`, without the final inversion.
std::uint32_t crc_register(std::span<const std::uint8_t> bytes, std::uint32_t reg = 0xFFFFFFFFu) noexcept;

/// The checksum a datagram with flags 0xCC carries at offset 12: the register over the whole datagram
/// with bytes 12 to 15 taken as zero. `datagram` must hold at least 16 bytes.
std::uint32_t datagram_checksum(std::span<const std::uint8_t> datagram) noexcept;

}  // namespace tq::photon
