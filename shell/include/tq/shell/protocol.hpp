#pragma once
// The page's wire protocol (docs/shell-protocol.md): call envelopes from the page, and the reply, channel
// and event messages back, each delivered as a JSON text passed to the page's receive function as a string
// argument, so a payload is always data the page parses and never script source.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tq/core/result.hpp"

namespace tq::shell {

/// The raw byte body of a call (save_png_file) with its request headers.
struct RawBody {
    std::string bytes;
    std::map<std::string, std::string> headers;
};

struct CallEnvelope {
    std::uint64_t id = 0;
    std::string command;
    nlohmann::json args = nlohmann::json::object();
    std::optional<RawBody> raw;
};

/// Reads one call text. A text without a usable id cannot be answered and is an error; the texts say why.
tq::core::Result<CallEnvelope, std::string> parse_call(std::string_view text);

/// {"kind":"reply","id":..,"ok":true,"payload":<payload_json>}
std::string reply_ok(std::uint64_t id, std::string_view payload_json);
/// {"kind":"reply","id":..,"ok":false,"error":"<text>"}
std::string reply_error(std::uint64_t id, std::string_view error);
/// {"kind":"channel","channel":..,"index":..,"payload":<payload_json>}
std::string channel_message(std::uint64_t channel, std::uint64_t index, std::string_view payload_json);
/// {"kind":"channel","channel":..,"index":..,"end":true}
std::string channel_end(std::uint64_t channel, std::uint64_t index);
/// {"kind":"event","event":"<name>","payload":<payload_json>}
std::string event_message(std::string_view event, std::string_view payload_json);

/// The channel number of a "tq-channel:<n>" reference, or nothing.
std::optional<std::uint64_t> channel_reference(std::string_view text);

/// Standard base64 with padding, and its strict reverse (nothing on any other character or bad padding).
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace tq::shell
