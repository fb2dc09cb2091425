#include "tq/game/named_message.hpp"

#include <memory>
#include <string>

namespace tq::game {

namespace {

constexpr std::uint8_t event_code_key = 252;
constexpr std::uint8_t operation_code_key = 253;

std::optional<std::int64_t> integer_code(const photon::PhotonValue* v) {
    return v ? integer_of(*v) : std::nullopt;
}

}  // namespace

std::optional<std::int64_t> integer_of(const photon::PhotonValue& v) {
    switch (v.tag()) {
        case photon::PhotonTag::Byte:
            return v.as_byte();
        case photon::PhotonTag::Short:
            return v.as_short();
        case photon::PhotonTag::Int:
            return v.as_int();
        case photon::PhotonTag::Long:
            return v.as_long();
        default:
            return std::nullopt;
    }
}

NamedMessage name_message(const data::Ids& ids, photon::PhotonMessage message, std::uint64_t at) {
    const bool is_event = message.kind == photon::MessageKind::Event;
    NamedMessage named;
    named.at = at;
    named.kind = message.kind;
    named.return_code = message.return_code;
    named.code = integer_code(message.parameters.find(is_event ? event_code_key : operation_code_key))
                     .value_or(message.code);
    named.params = std::move(message.parameters);

    named.name = is_event ? ids.event_name(named.code) : ids.operation_name(named.code);
    named.known = named.name != nullptr;
    if (!named.known) {
        named.name = std::make_shared<const std::string>((is_event ? "Event#" : "Operation#") +
                                                         std::to_string(named.code));
    }
    return named;
}

}  // namespace tq::game
