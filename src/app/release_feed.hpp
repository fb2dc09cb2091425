#pragma once
// What the updater downloads, read and checked: the release feed ("latest.json") and minisign signatures
// (Ed25519). Pure functions, apart from the program so that a fuzz target can drive them alone.

#include <string>
#include <string_view>

#include "app/version.hpp"
#include "tq/core/result.hpp"

namespace tq::app {

/// Checks a minisign signature of `data`. `signature` is the signature file's text or its base64;
/// `public_key` is the base64 of the public key file (or the key file's text).
tq::core::Result<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                    std::string_view public_key);

struct Release {
    Version version;
    std::string notes, pub_date, url, signature;
};

/// Reads "latest.json"; the release for `platform`, or an error text.
tq::core::Result<Release, std::string> parse_release_feed(std::string_view text, const std::string& platform);

}  // namespace tq::app
