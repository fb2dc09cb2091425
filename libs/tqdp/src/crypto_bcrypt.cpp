// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <stdexcept>
#include <vector>

#include "tq/tqdp/crypto.hpp"

namespace tq::tqdp {

// A reusable hash object: BCryptFinishHash leaves it ready for the next message.
struct Sha256::State {
    // Owned by this struct's user, not by the struct: the Sha256 destructor closes both handles.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Memory the hash object lives in. It must not move or be freed until BCryptDestroyHash has
    // run.
    std::vector<UCHAR> object;
};

namespace {
// NTSTATUS success and informational codes are zero or positive; warnings and errors are negative.
bool succeeded(NTSTATUS status) {
    return status >= 0;
}
}  // namespace

// Each step runs only if the one before succeeded, because the buffer size must be known before
// the hash can be created.
Sha256::Sha256() : state_(std::make_unique<State>()) {
    State& s = *state_;
    DWORD object_size = 0;
    DWORD written = 0;
    bool ok =
        succeeded(BCryptOpenAlgorithmProvider(&s.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                              BCRYPT_HASH_REUSABLE_FLAG)) &&
        succeeded(BCryptGetProperty(s.algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_size),
                                    sizeof object_size, &written, 0));
    if (ok) {
        s.object.resize(object_size);
        ok = succeeded(BCryptCreateHash(s.algorithm, &s.hash, s.object.data(), object_size, nullptr, 0,
                                        BCRYPT_HASH_REUSABLE_FLAG));
    }
    // The destructor does not run when a constructor throws, so the provider is closed here; no
    // hash handle exists on this path.
    if (!ok) {
        if (s.algorithm) BCryptCloseAlgorithmProvider(s.algorithm, 0);
        throw std::runtime_error("SHA-256 is not available");
    }
}

// The hash goes before its provider, and state_ frees the object buffer only after this body ends.
Sha256::~Sha256() {
    BCryptDestroyHash(state_->hash);
    BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::digest(std::string_view message, Sha256Digest& out) {
    // BCrypt takes a non-const pointer for input it only reads.
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(message.data()));
    BCryptHashData(state_->hash, bytes, static_cast<ULONG>(message.size()), 0);
    BCryptFinishHash(state_->hash, out.data(), static_cast<ULONG>(out.size()), 0);
}

// The system-preferred flag requires a null algorithm handle.
bool system_random_bytes(std::span<std::uint8_t> out) noexcept {
    return succeeded(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace tq::tqdp
