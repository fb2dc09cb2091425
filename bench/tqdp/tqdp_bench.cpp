// Hashes per second of the proof-of-work search, side by side with OpenSSL's SHA-256 alone over messages
// of the same sizes ("tqd^", 32 hex digits, "^" and a key of 16, 36 or 100 bytes). The baseline hashes
// one fixed buffer through a reused context, the way the search does, and also through the one-shot
// EVP_Digest call; the search additionally steps its counter and checks each digest. Before timing, a
// solution of an easy challenge is checked against a reference built from the definition.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tq/tqdp/pow.hpp"

namespace {

std::string key_of(std::int64_t length) {
    return std::string(static_cast<std::size_t>(length), 'k');
}

// The message size the search hashes for a key of this length.
std::string message_of(std::int64_t key_length) {
    return "tqd^" + std::string(32, '0') + "^" + key_of(key_length);
}

// A challenge no candidate meets in practice (sixteen "0" digits), so every attempt runs to the end.
const std::string never_met = [] {
    std::string wanted;
    for (int i = 0; i < 16; ++i)
        wanted += "00110000";
    return wanted;
}();

void check_reference() {
    const std::string wanted = "0011000000110";  // one "0" digit, then a digit 0-7
    auto solution = tq::tqdp::solve_pow(wanted, "key");
    if (!solution) std::abort();
    const std::string message = "tqd^" + *solution + "^key";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha256(), nullptr);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[0]);
    const unsigned second = digest[1] >> 4;
    if (hex[0] != '0' || hex[1] < '0' || hex[1] > '9' || second > 7) std::abort();
}

void BM_Sha256ReusedContext(benchmark::State& state) {
    const std::string message = message_of(state.range(0));
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, message.data(), message.size());
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest[0]);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.counters["hashes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(message.size()) + " bytes");
}

void BM_Sha256OneShot(benchmark::State& state) {
    const std::string message = message_of(state.range(0));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest[0]);
    }
    state.counters["hashes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(message.size()) + " bytes");
}

void BM_PowSearch(benchmark::State& state) {
    static const bool checked = (check_reference(), true);
    benchmark::DoNotOptimize(checked);
    const std::string key = key_of(state.range(0));
    tq::tqdp::PowSearch search(*tq::tqdp::pow_target(never_met), key, tq::tqdp::random_uuid_bytes());
    constexpr std::uint64_t batch = 1024;
    for (auto _ : state) {
        if (search.search(batch)) std::abort();  // 2^-64 per attempt: a find means a broken check
    }
    state.counters["hashes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * batch, benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(message_of(state.range(0)).size()) + " bytes");
}

}  // namespace

BENCHMARK(BM_Sha256ReusedContext)->Arg(16)->Arg(36)->Arg(100);
BENCHMARK(BM_Sha256OneShot)->Arg(16)->Arg(36)->Arg(100);
BENCHMARK(BM_PowSearch)->Arg(16)->Arg(36)->Arg(100);

BENCHMARK_MAIN();
