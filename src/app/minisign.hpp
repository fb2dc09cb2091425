#pragma once
// minisign signatures (Ed25519, plain or BLAKE2b-prehashed): the one check that both the updater and the
// root-side installer make of a release package. OpenSSL only, so the installer links nothing else.

#include <string_view>

#include "tq/core/result.hpp"

namespace tq::app {

/// Checks a minisign signature of `data`. `signature` is the signature file's text or its base64;
/// `public_key` is the base64 of the public key file (or the key file's text).
tq::core::Result<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                    std::string_view public_key);

}  // namespace tq::app
