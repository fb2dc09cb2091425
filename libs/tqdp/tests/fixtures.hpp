/*
 * Lets a test write a game message as a short list of keyed values: small builders wrap a number,
 * text or list as a Photon value, and message puts them under their parameter keys. The regions
 * and from_server helpers belong together, since the addresses of the one must start with the
 * prefixes of the other. The order_text helper writes an order's JSON as the game would send it,
 * with one slot for a member of the test's choice.
 */
#pragma once
// Builders of named messages, region tables and uploads for the market-data tests.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tq/game/named_message.hpp"
#include "tq/tqdp/region.hpp"
#include "tq/tqdp/upload.hpp"

namespace tq::tqdp::fixtures {

using photon::MessageKind;
using photon::PhotonValue;
using Params = std::vector<std::pair<std::uint8_t, PhotonValue>>;

// The builders fix the value's type, not just its number, so a test can send the same number as a
// byte, short, int or long.
inline PhotonValue byte(std::uint8_t v) {
    return PhotonValue::make_byte(v);
}
inline PhotonValue i16(std::int16_t v) {
    return PhotonValue::make_short(v);
}
inline PhotonValue i32(std::int32_t v) {
    return PhotonValue::make_int(v);
}
inline PhotonValue i64(std::int64_t v) {
    return PhotonValue::make_long(v);
}
inline PhotonValue real(double v) {
    return PhotonValue::make_double(v);
}
inline PhotonValue str(const std::string& v) {
    return PhotonValue::make_string(v);
}
inline PhotonValue arr(std::vector<PhotonValue> items) {
    return PhotonValue::make_array(std::move(items));
}
inline PhotonValue bytes(const std::vector<std::uint8_t>& v) {
    return PhotonValue::make_bytes(v);
}

// Makes a general array whose items are long values, not a typed block like the one from bytes.
inline PhotonValue longs(const std::vector<std::int64_t>& values) {
    std::vector<PhotonValue> items;
    for (auto v : values)
        items.push_back(i64(v));
    return arr(std::move(items));
}
inline PhotonValue texts(const std::vector<std::string>& values) {
    std::vector<PhotonValue> items;
    for (const auto& v : values)
        items.push_back(str(v));
    return arr(std::move(items));
}

// The default time is the same for every message, so tests that depend on elapsed time must pass
// their own.
inline game::NamedMessage message(MessageKind kind, const std::string& name, const Params& params,
                                  std::uint64_t at = 1'700'000'000'000) {
    game::NamedMessage m;
    m.name = std::make_shared<const std::string>(name);
    m.at = at;
    m.kind = kind;
    m.known = true;
    for (const auto& [key, value] : params)
        m.params.set(key, value);
    return m;
}

/// Game servers: america "10.1.", asia "10.2.", europe "10.30.4."; uploads to `pow`, reads from `api`
/// (the same base for every region unless given).
inline RegionTable regions(const std::string& pow = "https://pow.example",
                           const std::string& api = "https://api.example") {
    // Entries are filled in the order address prefix, upload base, read base. A test may change
    // its own copy, as the table is returned by value.
    RegionTable table;
    table.regions[0] = {"10.1.", pow, api};
    table.regions[1] = {"10.2.", pow, api};
    table.regions[2] = {"10.30.4.", pow, api};
    return table;
}

/// From a game server of the given region to the client.
inline std::string from_server(int region) {
    // The region must be 0, 1 or 2, as it indexes this array directly. Each address begins with
    // the prefix at the same index in regions(), and the sender stands before the ">".
    static const char* addresses[] = {"10.1.7.9", "10.2.0.1", "10.30.4.200"};
    return std::string(addresses[region]) + ":5056>192.168.1.20:50123";
}

// The location_member text is inserted as it stands, so it must be empty or a complete member with
// its trailing comma, such as "LocationId":"4002", and the item and type are not escaped either.
inline std::string order_text(std::int64_t id, const std::string& item, std::int64_t price,
                              const std::string& type = "offer", const std::string& location_member = "",
                              std::int64_t quality = 1) {
    // The members are in a different order from the upload's, and Extra is a nested member the
    // upload does not keep, so tests notice if the text is merely passed through.
    return R"({"Id":)" + std::to_string(id) + R"(,"UnitPriceSilver":)" + std::to_string(price) +
           R"(,"ItemTypeId":")" + item + R"(","ItemGroupTypeId":")" + item + R"(",)" + location_member +
           R"("QualityLevel":)" + std::to_string(quality) +
           R"(,"EnchantmentLevel":0,"Amount":3,"AuctionType":")" + type +
           R"(","Expires":"2026-12-30T10:00:00","Extra":[1,{"x":2}]})";
}

}  // namespace tq::tqdp::fixtures
