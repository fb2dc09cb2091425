/*
 * Checks the proof-of-work search from the hash up. A challenge is a string of bits that must
 * begin the digest's hex text, itself read as ASCII bits; pow_target turns it into the hex digits
 * allowed at each position, and solve_pow tries 128-bit candidates until one fits. The tests
 * compare solutions with a slow check of their own, then cover malformed, impossible and too hard
 * challenges, the deadline and the two stop flags. The uuid test at the end covers the upload
 * identifier's format.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "tq/core/hex.hpp"
#include "tq/tqdp/crypto.hpp"
#include "tq/tqdp/pow.hpp"

namespace tq::tqdp {
namespace {

// Uses a new context for each call, unlike the test below, so that reference digests can't depend
// on an earlier one.
std::string hex_digest(const std::string& text) {
    Sha256Digest digest;
    Sha256().digest(text, digest);
    return core::hex_encode(std::span<const std::uint8_t>(digest));
}

// The system's SHA-256 behind the search (and behind the reference check below) gives the standard's
// digests, also when one context hashes several messages in turn.
TEST(Sha256, KnownDigestsFromOneReusedContext) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    // One context for both rounds: anything left over from a message would change the next digest.
    // The second round hashes the empty text right after the longest one.
    Sha256 sha256;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [text, expected] : cases) {
            Sha256Digest digest;
            sha256.digest(text, digest);
            EXPECT_EQ(core::hex_encode(std::span<const std::uint8_t>(digest)), expected) << text;
        }
    }
}

// Eight bits per character with the highest first, so the digit 0 (0x30) gives 00110000 and the
// letter a (0x61) gives 01100001.
std::string bits_of(const std::string& text) {
    std::string bits;
    for (char c : text)
        for (int b = 7; b >= 0; --b)
            bits += ((static_cast<unsigned char>(c) >> b) & 1) ? '1' : '0';
    return bits;
}

// The reference check, written from the definition: the digest's hex text as bits begins with wanted.
bool meets(const std::string& wanted, const std::string& key, const std::string& solution) {
    // A prefix comparison, so an empty challenge is met by any solution and the length need not be
    // a multiple of eight.
    return bits_of(hex_digest("tqd^" + solution + "^" + key)).starts_with(wanted);
}

TEST(SolvePow, SolutionsMeetTheChallenge) {
    // Several lengths end inside a character. 0011000000110 asks for the digit 0 and then one from
    // 0 to 7; 0110011 leaves f as the only hex digit that fits.
    for (const std::string wanted : {"", "0011", "0110", "00110000", "0011000000110", "0110011"}) {
        auto solution = solve_pow(wanted, "challenge-key");
        ASSERT_TRUE(solution) << wanted << ": " << solution.error().text;
        // Thirty-two lower-case hex digits: the 16 bytes of the search counter.
        EXPECT_EQ(solution->size(), 32u);
        EXPECT_EQ(solution->find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_TRUE(meets(wanted, "challenge-key", *solution)) << wanted;
    }
}

TEST(SolvePow, CheckedChallenges) {
    // One bit past the limit of 512. These zeros could not be solved either, but the length is
    // checked first, so the text says invalid.
    EXPECT_EQ(solve_pow(std::string(513, '0'), "k").error().text,
              "Invalid TQDP challenge: " + std::string(513, '0'));
    EXPECT_EQ(solve_pow("0012", "k").error().text, "Invalid TQDP challenge: 0012");
    // Well formed but impossible: hex digits are ASCII 0x30 to 0x39 and 0x61 to 0x66, and none of
    // them has its top bit set. The next case has the same fault in its second character.
    EXPECT_EQ(solve_pow("1", "k").error().text, "Unsolvable TQDP challenge: 1");
    EXPECT_EQ(solve_pow("00110001"
                        "1",
                        "k")
                  .error()
                  .text,
              "Unsolvable TQDP challenge: 001100011");
    // 512 characters are read (and then refused by the difficulty bound, not as invalid).
    const std::string zeros_512 = [] {
        std::string s;
        for (int i = 0; i < 64; ++i)
            s += "00110000";
        return s;
    }();
    auto target = pow_target(zeros_512);
    ASSERT_TRUE(target);
    // 512 bits are 64 characters, the full hex length of a SHA-256 digest. Each is fixed to the
    // digit 0, one in sixteen or 4 bits of work, hence 256 in total.
    EXPECT_EQ(target->positions, 64u);
    EXPECT_DOUBLE_EQ(target->difficulty_bits, 256.0);
}

TEST(PowTarget, AllowedDigitsPerGroup) {
    auto digits_of = [](const std::string& wanted) {
        auto target = pow_target(wanted);
        std::string out;
        // Bit d of a position's mask says whether the hex digit with value d may stand there.
        for (std::size_t d = 0; d < 16; ++d)
            if ((static_cast<unsigned>(target->allowed[0]) >> d) & 1u) out += "0123456789abcdef"[d];
        return out;
    };
    // The high half 0011 covers 0x30 to 0x3f, of which only 0 to 9 are hex digits. Likewise 0110
    // leaves a to f.
    EXPECT_EQ(digits_of("0011"), "0123456789");
    EXPECT_EQ(digits_of("0110"), "abcdef");
    EXPECT_EQ(digits_of("01100001"), "a");
    EXPECT_EQ(digits_of("0"), "0123456789abcdef");
    // One digit of sixteen costs log2(16) = 4 bits. Ten of sixteen cost log2(16 / 10), about 0.68.
    EXPECT_NEAR(pow_target("00110000")->difficulty_bits, 4.0, 1e-9);
    EXPECT_NEAR(pow_target("0011")->difficulty_bits, std::log2(1.6), 1e-9);
}

TEST(SolvePow, RefusesATooHardChallengeAtOnce) {
    std::string wanted;
    for (int i = 0; i < 9; ++i)
        wanted += "00110000";  // nine "0" digits: 36 bits
    // Nine fixed digits make 36 bits, above the bound of 32. The time limit shows that the
    // challenge is refused from its estimated difficulty, without a search.
    const auto started = std::chrono::steady_clock::now();
    auto failure = solve_pow(wanted, "k");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(failure.error().text,
              "Unsolvable TQDP challenge: too hard (36.0 bits of work, at most 32.0): " + wanted);
    // Abandoned is reserved for a search that was called off, so a refusal or a missed deadline
    // must leave it false.
    EXPECT_FALSE(failure.error().abandoned);
}

TEST(SolvePow, StopsAtTheDeadlineAndWhenCalledOff) {
    std::string wanted;
    for (int i = 0; i < 7; ++i)
        wanted += "00110000";  // 28 bits: far longer than these tests wait
    auto now = std::chrono::steady_clock::now();
    SolveLimits limits;
    limits.deadline = now + std::chrono::milliseconds(50);
    auto late = solve_pow(wanted, "k", limits);
    ASSERT_FALSE(late);
    // Only the start is compared, because the text goes on with details that vary from run to run.
    EXPECT_TRUE(late.error().text.starts_with("Unsolvable TQDP challenge: not solved in time ("))
        << late.error().text;
    EXPECT_FALSE(late.error().abandoned);

    // Runs once for each flag, as either one alone must end the search.
    for (bool use_private : {false, true}) {
        std::atomic<bool> flag{false};
        SolveLimits called_off;
        (use_private ? called_off.private_mode : called_off.stop) = &flag;
        // Sets the flag about 30 ms into the search, so it is seen in the middle of the work and
        // not just before the start.
        std::thread flip([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            flag.store(true);
        });
        auto stopped = solve_pow(wanted, "k", called_off);
        // Joined before the assertions: ASSERT leaves the function on failure, and destroying a
        // thread that is still joinable ends the program.
        flip.join();
        ASSERT_FALSE(stopped);
        EXPECT_TRUE(stopped.error().abandoned);
    }
}

TEST(PowSearch, CounterWrapsAt128Bits) {
    // The highest possible counter value, so the very next step has to carry through all 16 bytes.
    std::array<std::uint8_t, 16> start;
    start.fill(0xFF);
    PowSearch search(*pow_target("01100001"
                                 "01100001"),
                     "k", start);  // "aa": almost never in two tries
    EXPECT_EQ(search.candidate(), std::string(32, 'f'));
    // A single try succeeds with a chance of 1 in 256. Only after a miss is the next candidate
    // known to be zero, so the check is skipped on a hit to keep the test from failing at random.
    if (!search.search(1)) {
        EXPECT_EQ(search.candidate(), std::string(32, '0'));
    }
}

TEST(Uuid, VersionFourText) {
    const std::string text = uuid_text(random_uuid_bytes());
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[13], '-');
    // The first digit of the third group is the version, 4. The first digit of the fourth group
    // holds the variant, which limits it to 8, 9, a or b.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
    // Fixed bytes show the layout: bytes in order, two lower-case digits each, with small values
    // padded, so 1 becomes 01.
    EXPECT_EQ(uuid_text({0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x4d, 0xef, 0x80, 1, 2, 3, 4, 5, 6, 0xff}),
              "12345678-9abc-4def-8001-0203040506ff");
}

}  // namespace
}  // namespace tq::tqdp
