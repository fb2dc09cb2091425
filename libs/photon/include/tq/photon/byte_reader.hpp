#pragma once
// The bounded cursor every part of the decoder reads its input with. A read past the end is the
// Truncated error (bytes asked, bytes left) and leaves the position unchanged.

#include <cstdint>
#include <limits>
#include <span>

#include "tq/core/byte_order.hpp"
#include "tq/core/result.hpp"
#include "tq/photon/error.hpp"

namespace tq::photon {

template <typename T>
using PhotonResult = tq::core::Result<T, PhotonError>;

class ByteReader {
  public:
    /// Starts at position 0 with a value budget of 2 x length + 1024.
    explicit ByteReader(std::span<const std::uint8_t> bytes) noexcept
        : bytes_(bytes), budget_(initial_budget(bytes.size())) {}

    std::uint64_t remaining() const noexcept { return bytes_.size() - position_; }
    std::uint64_t position() const noexcept { return position_; }
    /// Protocol-18 values that may still be decoded from this input.
    std::uint64_t budget() const noexcept { return budget_; }
    /// Takes `n` from the budget; false (and nothing taken) when fewer are left.
    bool take_budget(std::uint64_t n) noexcept {
        if (n > budget_) return false;
        budget_ -= n;
        return true;
    }

    PhotonResult<std::uint8_t> read_u8() noexcept {
        if (remaining() < 1) return tq::core::err(PhotonError::truncated(1, 0));
        return bytes_[position_++];
    }
    /// A view of the next `n` bytes, no copy.
    PhotonResult<std::span<const std::uint8_t>> read_bytes(std::uint64_t n) noexcept {
        if (remaining() < n) return tq::core::err(PhotonError::truncated(n, remaining()));
        auto view = bytes_.subspan(position_, n);
        position_ += n;
        return view;
    }
    PhotonResult<std::uint16_t> read_u16_le() noexcept { return read_fixed<std::uint16_t>(load_u16_le); }
    PhotonResult<std::uint32_t> read_u32_be() noexcept { return read_fixed<std::uint32_t>(load_u32_be); }
    PhotonResult<float> read_f32_le() noexcept { return read_fixed<float>(tq::core::load_le_f32); }
    PhotonResult<double> read_f64_le() noexcept { return read_fixed<double>(tq::core::load_le_f64); }

    static constexpr std::uint64_t initial_budget(std::uint64_t length) noexcept {
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        if (length > (max - 1024) / 2) return max;
        return 2 * length + 1024;
    }

  private:
    static std::uint16_t load_u16_le(const std::uint8_t* p) noexcept {
        return tq::core::load_le<std::uint16_t>(p);
    }
    static std::uint32_t load_u32_be(const std::uint8_t* p) noexcept {
        return tq::core::load_be<std::uint32_t>(p);
    }

    template <typename T, typename Load>
    PhotonResult<T> read_fixed(Load load) noexcept {
        if (remaining() < sizeof(T)) return tq::core::err(PhotonError::truncated(sizeof(T), remaining()));
        T v = load(bytes_.data() + position_);
        position_ += sizeof(T);
        return v;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    std::uint64_t budget_;
};

}  // namespace tq::photon
