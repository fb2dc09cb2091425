#pragma once
// SHA-256 and the system's random source, from the system's own crypto library: OpenSSL on Linux, BCrypt
// (Cryptography API: Next Generation) on Windows. The build picks one.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tq::tqdp {

using Sha256Digest = std::array<std::uint8_t, 32>;

/// One reusable SHA-256 context: the algorithm is looked up once, so a digest allocates nothing.
class Sha256 {
  public:
    /// Throws std::runtime_error when the system offers no SHA-256.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void digest(std::string_view message, Sha256Digest& out);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Fills `out` from the system's cryptographic random source; false when it failed.
bool system_random_bytes(std::span<std::uint8_t> out) noexcept;

}  // namespace tq::tqdp
