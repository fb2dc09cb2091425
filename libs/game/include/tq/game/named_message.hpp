#pragma once
// A decoded message with its effective code and its name from the id tables: the common input of the
// classifier, the game state and the market-data collector.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tq/data/ids.hpp"
#include "tq/photon/value.hpp"

namespace tq::game {

struct NamedMessage {
    /// The id tables' own shared text for a known code, else a fallback such as "Event#-5".
    data::SharedText name;
    /// Capture time of the message's datagram, milliseconds since the Unix epoch.
    std::uint64_t at = 0;
    /// Parameter 252 (events) or 253 (requests, responses) when it is an integer, else the header code.
    std::int64_t code = 0;
    photon::ParameterMap params;
    /// Responses only.
    std::optional<std::int16_t> return_code;
    /// Whether the id tables hold a name for the code.
    bool known = false;
    photon::MessageKind kind = photon::MessageKind::Request;

    std::string_view name_text() const noexcept {
        return name ? std::string_view(*name) : std::string_view();
    }
};

/// Names a decoded message, taking over its parameters. A known name shares the table's text and
/// allocates nothing; only an unknown code allocates its fallback name. The debug text is dropped.
NamedMessage name_message(const data::Ids& ids, photon::PhotonMessage message, std::uint64_t at);

/// The parameter under `key`, without copying; nullptr when absent.
inline const photon::PhotonValue* message_param(const NamedMessage& message, std::uint8_t key) noexcept {
    return message.params.find(key);
}

/// A Byte (as 0..255), Short, Int or Long value widened to i64; none for every other kind.
std::optional<std::int64_t> integer_of(const photon::PhotonValue& v);

}  // namespace tq::game
