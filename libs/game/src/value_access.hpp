#pragma once
// Typed access to one protocol value for the readers: each accessor answers for exactly one group of
// kinds and gives none for every other kind. Nothing here copies or allocates.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/hex.hpp"
#include "tq/photon/value.hpp"

namespace tq::game::detail {

using tq::core::append_hex;

/// The six numeric kinds as a double (integers converted, float widened).
std::optional<double> number_of(const photon::PhotonValue& v);
std::optional<bool> bool_of(const photon::PhotonValue& v);
std::optional<std::string_view> text_of(const photon::PhotonValue& v);
std::optional<std::span<const std::uint8_t>> bytes_of(const photon::PhotonValue& v);
std::optional<std::span<const photon::PhotonValue>> array_of(const photon::PhotonValue& v);

/// A value read as a list of numbers, without building the list: bytes give one number per byte, an
/// array one per element when every element is numeric. `of` gives none for anything else.
class NumberList {
  public:
    static std::optional<NumberList> of(const photon::PhotonValue* v);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    double operator[](std::size_t i) const;

  private:
    std::span<const std::uint8_t> bytes_;
    std::span<const photon::PhotonValue> array_;
    std::size_t size_ = 0;
    bool is_bytes_ = false;
};

/// Lowercase hex text of a number list, each number clamped to a byte; none when absent, unreadable or
/// empty.
std::optional<std::string> hex_of_value(const photon::PhotonValue* v);
/// A value read as a list of integers: one per byte of Bytes, one per element of an Array (a
/// non-integer element gives 0); no entries for anything else, or for no value.
std::size_t int_list_size(const photon::PhotonValue* v);
/// Entry i of that list; none past its end.
std::optional<std::int64_t> int_entry(const photon::PhotonValue* v, std::size_t i);
/// The whole list.
std::vector<std::int64_t> int_list_of_value(const photon::PhotonValue* v);

inline constexpr double two_pow_63 = 9223372036854775808.0;

/// Not NaN and at most 2^63 in magnitude: a number the readers accept.
inline bool usable_number(double x) {
    return !std::isnan(x) && std::fabs(x) <= two_pow_63;
}

/// Finite and equal to its truncation.
inline bool is_whole(double x) {
    return std::isfinite(x) && x == std::trunc(x);
}

/// Truncates toward zero into i64: at or above 2^63 gives the maximum, at or below -2^63 the minimum,
/// NaN gives 0. Never an out-of-range cast.
inline std::int64_t saturate_to_i64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= two_pow_63) return INT64_MAX;
    if (x <= -two_pow_63) return INT64_MIN;
    return static_cast<std::int64_t>(x);
}

/// A number clamped into 0..255 and truncated to a byte (NaN gives 0).
inline std::uint8_t clamp_to_byte(double x) {
    if (!(x > 0)) return 0;  // NaN, zero and negatives
    if (x >= 255) return 255;
    return static_cast<std::uint8_t>(x);
}

}  // namespace tq::game::detail
