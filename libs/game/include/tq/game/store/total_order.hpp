#pragma once
// The IEEE 754 total order of doubles (-NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN), so that sorts
// and best-price choices stay well defined when a value is not a number.

#include <bit>
#include <cstdint>

namespace tq::game {

constexpr std::int64_t total_order_key(double v) noexcept {
    const auto bits = std::bit_cast<std::int64_t>(v);
    // Negative numbers order by their inverted magnitude bits.
    return bits < 0 ? bits ^ INT64_MAX : bits;
}

/// Negative, zero or positive as `a` orders before, with or after `b`.
constexpr int total_order_compare(double a, double b) noexcept {
    const auto ka = total_order_key(a);
    const auto kb = total_order_key(b);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

}  // namespace tq::game
