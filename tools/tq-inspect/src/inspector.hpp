#pragma once
// Feeds recording lines to one decoder and writes each decoded message as a JSON line, then a closing
// line with the decoder's counters.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

#include "recording_line.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/photon/decoder.hpp"

namespace tq::inspect {

/// The recording line without its line feed, or nothing after reporting it with its number.
std::optional<RecordLine> read_record_line(std::string_view line, std::uint64_t line_number,
                                           std::ostream& diagnostics);
/// The closing line with the decoder's counters and last error.
void write_closing_line(std::ostream& out, const tq::photon::PhotonDecoder& decoder);

class Inspector {
  public:
    /// Called for every message line after its standard keys, with the object still open, so that a
    /// later mode can add keys of its own. The message is not used after the hook, which may take it over.
    using MessageHook =
        std::function<void(tq::core::JsonWriter&, tq::photon::PhotonMessage&, const RecordLine&)>;

    Inspector(std::ostream& out, std::ostream& diagnostics) : out_(out), diagnostics_(diagnostics) {}

    void set_message_hook(MessageHook hook) { hook_ = std::move(hook); }

    /// One input line (without its line feed); an unreadable one is reported with its number and skipped.
    /// Message lines are streamed out as they are written, so a huge message needs no copy of its line.
    void feed_line(std::string_view line, std::uint64_t line_number);
    /// Writes the closing counters line.
    void finish();

    const tq::photon::PhotonDecoder& decoder() const noexcept { return decoder_; }

  private:
    std::ostream& out_;
    std::ostream& diagnostics_;
    tq::photon::PhotonDecoder decoder_;
    MessageHook hook_;
    std::string line_;
};

}  // namespace tq::inspect
