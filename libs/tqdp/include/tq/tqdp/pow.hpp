#pragma once
// The service's proof of work: find a candidate whose SHA-256 digest, written as lower-case hex, has a
// bit string (the character codes, most significant bit first) that begins with the challenge's `wanted`.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tq/core/clock.hpp"
#include "tq/core/result.hpp"

namespace tq::tqdp {

using core::MonotonicClock;

/// The search is bounded: the remote side chooses the difficulty, so a challenge above the limit is
/// refused at once, and a search that runs out of time or is called off stops.
struct SolveLimits {
    /// Expected work, in bits (log2 of the expected number of attempts), above which a challenge is refused.
    double max_difficulty_bits = 32;
    /// Give up at this instant of `clock` (none: no deadline).
    std::optional<std::chrono::steady_clock::time_point> deadline;
    MonotonicClock clock;
    /// When either flag becomes true the search is abandoned (the owner stops, or private mode came on).
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* private_mode = nullptr;
};

/// A failure text, or an abandoned search (nothing to count or to report).
struct PowFailure {
    std::string text;
    bool abandoned = false;
};

/// A checked challenge: the allowed hex digits per digest position.
struct PowTarget {
    /// Bit i of allowed[p] is set when hex digit i may stand at position p of the digest's hex text.
    std::array<std::uint16_t, 64> allowed{};
    std::size_t positions = 0;
    /// log2 of the expected number of attempts.
    double difficulty_bits = 0;
};

/// Checks `wanted`: "Invalid TQDP challenge: {wanted}" for more than 512 characters or one that is not
/// "0" or "1"; "Unsolvable TQDP challenge: {wanted}" when no hex digit can meet a group.
core::Result<PowTarget, std::string> pow_target(std::string_view wanted);

/// A running search from a given counter, in fixed buffers (no allocation per attempt).
class PowSearch {
  public:
    /// `start`: the 16 bytes of the first counter, big-endian.
    PowSearch(const PowTarget& target, std::string_view key, const std::array<std::uint8_t, 16>& start);
    ~PowSearch();
    PowSearch(const PowSearch&) = delete;
    PowSearch& operator=(const PowSearch&) = delete;

    /// Tries up to `attempts` candidates; true when the current candidate is a solution.
    bool search(std::uint64_t attempts);
    /// The current candidate: 32 lower-case hex digits.
    std::string_view candidate() const noexcept;

  private:
    struct Hasher;
    std::unique_ptr<Hasher> hasher_;
    PowTarget target_;
    std::string message_;  // "tqd^", the candidate, "^", the key
};

/// Solves a challenge from a random start (a fresh version-4 UUID). Failures: the two texts of
/// `pow_target`, "Unsolvable TQDP challenge: too hard (...)" above the limit, "Unsolvable TQDP challenge:
/// not solved in time (...)" past the deadline, or an abandoned search.
core::Result<std::string, PowFailure> solve_pow(std::string_view wanted, std::string_view key,
                                                const SolveLimits& limits = {});

/// 16 random bytes shaped as a version-4 UUID.
std::array<std::uint8_t, 16> random_uuid_bytes();
/// The hyphenated lower-case text of a UUID (8-4-4-4-12 hex digits).
std::string uuid_text(const std::array<std::uint8_t, 16>& bytes);

}  // namespace tq::tqdp
