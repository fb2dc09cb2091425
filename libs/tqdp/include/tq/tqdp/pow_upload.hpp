#pragma once
// The upload exchange: ask the service for a challenge, solve it, post the upload as a form.

#include <cstddef>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"
#include "tq/tqdp/client.hpp"
#include "tq/tqdp/pow.hpp"
#include "tq/tqdp/upload.hpp"

namespace tq::tqdp {

/// Answer bodies read are bounded: a challenge is small, a refusal is shown to the user.
inline constexpr std::size_t max_challenge_body = 64 * 1024;
inline constexpr std::size_t max_refusal_body = 16 * 1024;

/// The service's challenge.
struct Challenge {
    /// Bit string of "0" and "1" that the digest's hex text must begin with.
    std::string wanted;
    /// Hashed into the proof and sent back.
    std::string key;
};

/// Reads a challenge answer (keys by name, others ignored, both required); the error is the reader's.
core::Result<Challenge, std::string> read_challenge(std::string_view body);

/// The upload form: key, solution, serverid, natsmsg and identifier, in this order.
std::string upload_form(const Challenge& challenge, std::string_view solution, const Upload& upload,
                        std::string_view identifier);

/// One upload with its proof of work. Failures: "Invalid upload URL", "TQDP challenge failed: {}", the
/// solver's, "TQDP upload failed: {}", "TQDP refused the upload ({status} {reason}): {body}", or an
/// abandoned exchange. Nothing is retried.
core::Result<void, PowFailure> upload_with_pow(TqdpClient& client, const Upload& upload,
                                               const SolveLimits& limits = {});

}  // namespace tq::tqdp
