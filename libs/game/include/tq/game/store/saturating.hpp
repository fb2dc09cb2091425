#pragma once
// Integer sums and differences that stop at the type's limits instead of overflowing.

#include <concepts>
#include <limits>
#include <type_traits>

namespace tq::game {

template <std::integral T>
constexpr T saturating_add(T a, T b) noexcept {
    T result{};
    if (!__builtin_add_overflow(a, b, &result)) return result;
    if constexpr (std::is_signed_v<T>)
        return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return std::numeric_limits<T>::max();
}

template <std::integral T>
constexpr T saturating_sub(T a, T b) noexcept {
    T result{};
    if (!__builtin_sub_overflow(a, b, &result)) return result;
    if constexpr (std::is_signed_v<T>)
        return b > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    return T{0};
}

}  // namespace tq::game
