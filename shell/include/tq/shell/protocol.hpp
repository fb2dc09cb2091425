#pragma once
// The page's wire protocol (docs/shell-protocol.md): call envelopes from the page, and the reply, channel
// and event messages back, each delivered as a JSON text passed to the page's receive function as a string
// argument, so a payload is always data the page parses and never script source.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tq/core/command_error.hpp"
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

/// Why a call text could not be taken, and the call's id when it could still be read: such a call is
/// answered with `error` as its error reply, so the page's promise does not wait forever.
struct CallError {
    std::optional<std::uint64_t> id;
    tq::core::CommandError error;
};

/// Reads one call text. A text without a positive integer id cannot be answered: its error has no id.
tq::core::Result<CallEnvelope, CallError> parse_call(std::string_view text);

/// The top-level "id" of a call text that is not valid JSON as a whole (a string with an unpaired UTF-16
/// surrogate, say) but still an object whose "id" member is a positive integer; nothing otherwise.
std::optional<std::uint64_t> readable_call_id(std::string_view text);

/// {"kind":"reply","id":..,"ok":true,"payload":<payload_json>}
std::string reply_ok(std::uint64_t id, std::string_view payload_json);
/// {"kind":"reply","id":..,"ok":false,"error":{"code":"<code>" or null,"message":"<text>"}}
std::string reply_error(std::uint64_t id, const tq::core::CommandError& error);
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
