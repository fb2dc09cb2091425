/*
 * Lets a test spell out a message as key and value pairs. The one-line helpers each wrap a C++
 * value in a PhotonValue of one fixed type, and message() stores such pairs in a NamedMessage. The
 * chosen helper is part of the test input, since i32(5) and f64(5.0) reach a reader as different
 * types.
 */
#pragma once
// Small builders of protocol values and named messages for the tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tq/game/named_message.hpp"

namespace tq::game::testing_fixture {

using photon::PhotonValue;
using Params = std::vector<std::pair<std::uint8_t, PhotonValue>>;

inline constexpr auto req = photon::MessageKind::Request;
inline constexpr auto resp = photon::MessageKind::Response;
inline constexpr auto evt = photon::MessageKind::Event;
/// 2024-01-01T00:00:00Z in the game's .NET ticks (1704067200000 ms).
inline constexpr std::int64_t tick_2024 = 638396640000000000;

// The argument converts to the parameter type before it is wrapped, so b(300) would become 44
// rather than fail.
inline PhotonValue b(std::uint8_t v) {
    return PhotonValue::make_byte(v);
}
inline PhotonValue s16(std::int16_t v) {
    return PhotonValue::make_short(v);
}
inline PhotonValue i32(std::int32_t v) {
    return PhotonValue::make_int(v);
}
inline PhotonValue i64(std::int64_t v) {
    return PhotonValue::make_long(v);
}
inline PhotonValue f32(float v) {
    return PhotonValue::make_float(v);
}
inline PhotonValue f64(double v) {
    return PhotonValue::make_double(v);
}
inline PhotonValue flag(bool v) {
    return PhotonValue::make_bool(v);
}
inline PhotonValue str(const std::string& v) {
    return PhotonValue::make_string(v);
}
inline PhotonValue bytes(const std::vector<std::uint8_t>& v) {
    return PhotonValue::make_bytes(v);
}
// Items may be of different types, which is how the tests build mixed arrays.
inline PhotonValue arr(std::vector<PhotonValue> items) {
    return PhotonValue::make_array(std::move(items));
}

/// A named message as the engine hands it on (the name counts as known).
inline NamedMessage message(photon::MessageKind kind, const std::string& name, const Params& params,
                            std::optional<std::int16_t> return_code = std::nullopt, std::uint64_t at = 1) {
    // The numeric code is not assigned here, so tests built on this helper should select by name
    // and kind.
    NamedMessage m;
    m.name = std::make_shared<const std::string>(name);
    m.at = at;
    m.kind = kind;
    m.return_code = return_code;
    m.known = true;
    for (const auto& [key, value] : params)
        m.params.set(key, value);
    return m;
}

}  // namespace tq::game::testing_fixture
