/*
 * Works byte by byte with shifts, so neither the host's byte order nor the pointer's alignment
 * matters. The integer templates calculate in the unsigned type of the same width and convert at
 * the edges, which keeps sign bits out of the shifts. The float readers reuse the integer loads.
 */
#pragma once
// Fixed-width reads and writes in network (big-endian) and little-endian byte order.
// Callers check bounds; these only assemble bytes.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tq::core {

template <typename T>
requires std::is_integral_v<T>
constexpr T load_be(const std::uint8_t* p) noexcept {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    // The first byte ends up highest: 12 34 gives 0x12, then 0x1234.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v = static_cast<U>((v << 8) | p[i]);
    return static_cast<T>(v);
}

template <typename T>
requires std::is_integral_v<T>
constexpr T load_le(const std::uint8_t* p) noexcept {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    // Runs from the last byte down to index 0; testing before decrementing keeps the unsigned
    // index from wrapping.
    for (std::size_t i = sizeof(T); i-- > 0;)
        v = static_cast<U>((v << 8) | p[i]);
    return static_cast<T>(v);
}

template <typename T>
requires std::is_integral_v<T>
constexpr void store_be(std::uint8_t* p, T value) noexcept {
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    // Fills from the end, lowest byte first: 0x1234 puts 34 at p[1], then 12 at p[0].
    for (std::size_t i = sizeof(T); i-- > 0;) {
        p[i] = static_cast<std::uint8_t>(v & 0xFFu);
        // A one-byte value has nothing left to shift.
        if constexpr (sizeof(T) > 1) v = static_cast<U>(v >> 8);
    }
}

template <typename T>
requires std::is_integral_v<T>
constexpr void store_le(std::uint8_t* p, T value) noexcept {
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        p[i] = static_cast<std::uint8_t>(v & 0xFFu);
        if constexpr (sizeof(T) > 1) v = static_cast<U>(v >> 8);
    }
}

inline float load_be_f32(const std::uint8_t* p) noexcept {
    // Keeps the bit pattern instead of converting the number: 3F 80 00 00 reads as 1.0.
    return std::bit_cast<float>(load_be<std::uint32_t>(p));
}
inline double load_be_f64(const std::uint8_t* p) noexcept {
    return std::bit_cast<double>(load_be<std::uint64_t>(p));
}
inline float load_le_f32(const std::uint8_t* p) noexcept {
    return std::bit_cast<float>(load_le<std::uint32_t>(p));
}
inline double load_le_f64(const std::uint8_t* p) noexcept {
    return std::bit_cast<double>(load_le<std::uint64_t>(p));
}

}  // namespace tq::core
