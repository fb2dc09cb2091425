/*
 * Solves the proof of work that must accompany an upload. pow_target turns the wanted bit string
 * into a set of allowed hex digits for each leading digest position, and PowSearch hashes one
 * message over and over, counting up the candidate inside it until the digest fits. solve_pow runs
 * that search in batches, looking at the stop flags and the deadline between them. The random
 * bytes that start the counter also serve, through uuid_text, as upload identifiers.
 */
#include "tq/tqdp/pow.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "tq/tqdp/crypto.hpp"

namespace tq::tqdp {

namespace {

// 512 bits make 64 groups of eight, exactly the number of hex digits in a SHA-256 digest, so
// search cannot read past its end.
constexpr std::size_t max_wanted = 512;
constexpr std::string_view prefix = "tqd^";
constexpr std::size_t candidate_length = 32;
constexpr std::string_view hex_digits = "0123456789abcdef";
// Attempts between two looks at the clock and the flags: cheap next to the hashing, quick to react.
constexpr std::uint64_t attempts_per_look = 4096;

std::string fixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

// SHA-256 through one reused context, so no attempt allocates or looks the digest up.
struct PowSearch::Hasher {
    Sha256 sha256;
};

// The wanted bits are matched against the ASCII codes of the digest's hex text, eight bits per
// digit. "00110000" is 0x30 and allows only '0', which costs 4 bits of work. A short last group
// fixes only its leading bits: "0011" allows 0x30 to 0x3F, so '0' to '9', costing log2(16/10),
// about 0.68 bits. Empty text sets no condition, and the first candidate then wins.
core::Result<PowTarget, std::string> pow_target(std::string_view wanted) {
    const bool binary = wanted.find_first_not_of("01") == std::string_view::npos;
    if (wanted.size() > max_wanted || !binary)
        return core::err("Invalid TQDP challenge: " + std::string(wanted));
    PowTarget target;
    for (std::size_t start = 0; start < wanted.size(); start += 8) {
        const std::string_view group = wanted.substr(start, 8);
        unsigned bits = 0;
        for (char c : group)
            bits = (bits << 1) | (c == '1' ? 1u : 0u);
        const unsigned shift = static_cast<unsigned>(8 - group.size());
        bits <<= shift;
        const unsigned mask = (0xFFu << shift) & 0xFFu;
        std::uint16_t allowed = 0;
        for (std::size_t digit = 0; digit < hex_digits.size(); ++digit)
            if ((static_cast<unsigned char>(hex_digits[digit]) & mask) == bits)
                allowed = static_cast<std::uint16_t>(allowed | (1u << digit));
        // No hex digit has such a code, for instance any group starting with 1, so searching would
        // never end.
        if (allowed == 0) return core::err("Unsolvable TQDP challenge: " + std::string(wanted));
        target.allowed[target.positions++] = allowed;
        target.difficulty_bits += std::log2(16.0 / std::popcount(allowed));
    }
    return target;
}

// Lays out prefix, 32 hex digits, '^' and key once. The length never changes afterwards, which
// lets search overwrite the digits in place.
PowSearch::PowSearch(const PowTarget& target, std::string_view key, const std::array<std::uint8_t, 16>& start)
    : hasher_(std::make_unique<Hasher>()), target_(target) {
    message_.reserve(prefix.size() + candidate_length + 1 + key.size());
    message_ += prefix;
    for (std::uint8_t byte : start) {
        message_ += hex_digits[byte >> 4];
        message_ += hex_digits[byte & 0xF];
    }
    message_ += '^';
    message_ += key;
}

// Defined here because Hasher must be a complete type when its unique_ptr is destroyed.
PowSearch::~PowSearch() = default;

std::string_view PowSearch::candidate() const noexcept {
    return std::string_view(message_).substr(prefix.size(), candidate_length);
}

// On success the message still holds the winning digits, so candidate() returns the solution. On
// failure the counter already stands at the next untried value, so another call carries on without
// repeating work.
bool PowSearch::search(std::uint64_t attempts) {
    Sha256Digest digest;
    char* const first = message_.data() + prefix.size();
    for (std::uint64_t n = 0; n < attempts; ++n) {
        hasher_->sha256.digest(message_, digest);
        std::size_t p = 0;
        for (; p < target_.positions; ++p) {
            const unsigned byte = digest[p / 2];
            // Even positions are the high half of a byte, matching the order of hex text.
            const unsigned nibble = (p % 2 == 0) ? byte >> 4 : byte & 0xFu;
            if (((static_cast<unsigned>(target_.allowed[p]) >> nibble) & 1u) == 0) break;
        }
        if (p == target_.positions) return true;
        // Next counter, in its hex text: add one to the last digit and carry (wrapping at 2^128).
        for (char* digit = first + candidate_length; digit-- != first;) {
            // An 'f' turns to '0' and the carry moves left, so a counter ending in "0ff" goes on
            // to "100". The step from '9' to 'a' is explicit because the two are not neighbours in
            // ASCII.
            if (*digit == 'f') {
                *digit = '0';
                continue;
            }
            *digit = *digit == '9' ? 'a' : static_cast<char>(*digit + 1);
            break;
        }
    }
    return false;
}

core::Result<std::string, PowFailure> solve_pow(std::string_view wanted, std::string_view key,
                                                const SolveLimits& limits) {
    auto target = pow_target(wanted);
    if (!target) return core::err(PowFailure{target.error()});
    // Refused before any hashing, as the expected effort doubles with each bit.
    if (target->difficulty_bits > limits.max_difficulty_bits)
        return core::err(PowFailure{"Unsolvable TQDP challenge: too hard (" + fixed(target->difficulty_bits) +
                                    " bits of work, at most " + fixed(limits.max_difficulty_bits) +
                                    "): " + std::string(wanted)});
    const MonotonicClock clock = limits.clock ? limits.clock : MonotonicClock(std::chrono::steady_clock::now);
    // Held in an optional so that construction, which throws when SHA-256 is unavailable, can sit
    // inside the try while the search outlives it.
    std::optional<PowSearch> made;
    try {
        made.emplace(*target, key, random_uuid_bytes());
    } catch (const std::exception& e) {
        return core::err(PowFailure{"Unsolvable TQDP challenge: " + std::string(e.what())});
    }
    PowSearch& search = *made;
    std::uint64_t attempts = 0;
    for (;;) {
        // Tested ahead of the deadline, so a cancelled search is reported as called off even when
        // time has also run out.
        if ((limits.stop && limits.stop->load()) || (limits.private_mode && limits.private_mode->load()))
            return core::err(PowFailure{"The proof of work was called off", true});
        if (limits.deadline && clock() >= *limits.deadline)
            return core::err(PowFailure{
                "Unsolvable TQDP challenge: not solved in time (" + std::to_string(attempts) + " attempts, " +
                fixed(target->difficulty_bits) + " bits of work): " + std::string(wanted)});
        if (search.search(attempts_per_look)) return std::string(search.candidate());
        attempts += attempts_per_look;
    }
}

std::array<std::uint8_t, 16> random_uuid_bytes() {
    std::array<std::uint8_t, 16> bytes{};
    if (!system_random_bytes(bytes)) {
        // The system's random source failed; a random device still keeps clients apart.
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(device());
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return bytes;
}

// Sixteen bytes give 32 digits, and four dashes make the 36 characters reserved, grouped
// 8-4-4-4-12.
std::string uuid_text(const std::array<std::uint8_t, 16>& bytes) {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex_digits[bytes[i] >> 4];
        out += hex_digits[bytes[i] & 0xF];
    }
    return out;
}

}  // namespace tq::tqdp
