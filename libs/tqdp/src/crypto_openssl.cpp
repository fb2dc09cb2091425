/*
 * Provides SHA-256 and system random bytes through OpenSSL, fetching the digest once and reusing
 * one context for each message.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "tq/tqdp/crypto.hpp"

namespace tq::tqdp {

struct Sha256::State {
    EVP_MD* md = nullptr;
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    state_->ctx = EVP_MD_CTX_new();
    // Both free functions accept null, so this cleans up whichever half was obtained.
    if (!state_->md || !state_->ctx) {
        EVP_MD_CTX_free(state_->ctx);
        EVP_MD_free(state_->md);
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(state_->ctx);
    EVP_MD_free(state_->md);
}

void Sha256::digest(std::string_view message, Sha256Digest& out) {
    unsigned int length = 0;
    // Initialising again resets the context, so nothing carries over from the previous message.
    EVP_DigestInit_ex2(state_->ctx, state_->md, nullptr);
    EVP_DigestUpdate(state_->ctx, message.data(), message.size());
    EVP_DigestFinal_ex(state_->ctx, out.data(), &length);
}

bool system_random_bytes(std::span<std::uint8_t> out) noexcept {
    // RAND_bytes returns 1 only on success.
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

}  // namespace tq::tqdp
