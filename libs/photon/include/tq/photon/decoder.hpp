#pragma once
// The decoder of one capture run: feed it each captured UDP payload of the game, in capture order, and
// it hands on every game message the payload carries.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tq/photon/datagram.hpp"
#include "tq/photon/error.hpp"
#include "tq/photon/fragment_assembler.hpp"
#include "tq/photon/message_handler.hpp"
#include "tq/photon/reliable_filter.hpp"
#include "tq/photon/value.hpp"

namespace tq::photon {

/// One captured UDP payload as the decoder reads it.
struct PacketView {
    /// Source address and port, ">", destination address and port ("10.0.0.2:51000>192.0.2.7:5056").
    std::string_view connection;
    std::span<const std::uint8_t> payload;
    /// Capture time in milliseconds since the Unix epoch; the decoder's only clock.
    std::uint64_t at = 0;
};

struct DecoderCounters {
    /// Datagrams fed.
    std::uint64_t packets = 0;
    /// Datagrams longer than 2 bytes whose flags byte (offset 2) is 1.
    std::uint64_t encrypted = 0;
    /// Encrypted responses met inside walked datagrams.
    std::uint64_t encrypted_responses = 0;
    /// Decode errors raised.
    std::uint64_t errors = 0;
    /// Messages handed on.
    std::uint64_t messages = 0;
};

class PhotonDecoder {
  public:
    PhotonDecoder() = default;

    /// Counts the datagram, expires stale reassembly and duplicate-filter state by `packet.at`, walks the
    /// datagram and calls `handler` once per decoded message, in datagram order, inside the walk. Each
    /// message is counted in `messages` just before the handler receives it, so handlers do not count.
    /// Decode errors are counted and the last one kept; nothing fails.
    /// Returns the encrypted items met: 1 when the datagram itself is encrypted, plus the encrypted
    /// responses met while walking it.
    std::uint64_t feed_datagram(const PacketView& packet, MessageHandler handler);

    const DecoderCounters& counters() const noexcept { return counters_; }
    /// The last error of the most recent datagram that had any.
    const std::optional<PhotonError>& last_error() const noexcept { return last_error_; }
    /// Its text, as the status shows it.
    std::optional<std::string> last_error_text() const;

    const FragmentAssembler& fragments() const noexcept { return fragments_; }
    const ReliableFilter& reliable() const noexcept { return reliable_; }

  private:
    std::optional<PhotonError> last_error_;
    FragmentAssembler fragments_;
    ReliableFilter reliable_;
    DecoderCounters counters_;
};

}  // namespace tq::photon
