// Decodes the input as one message body; whatever decodes must come back unchanged after being written
// again by the fixture encoder (in its fixed form and in a form picked by the input) and decoded once more.
// A rewritten body shorter than the input has a smaller value budget, so it may rightly decode to "too many
// values" (a long object array of bools rewritten as a bit-packed bool array, say); only that is let pass.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "tq/photon/message_decoder.hpp"
#include "tq/photon/testing/encoder.hpp"

namespace {

struct Decoded {
    std::vector<tq::photon::PhotonMessage> messages;
    std::optional<tq::photon::PhotonError> error;
};

Decoded decode(std::span<const std::uint8_t> body) {
    Decoded out;
    std::uint64_t encrypted = 0;
    out.error = tq::photon::decode_message(
        body, [&](tq::photon::PhotonMessage&& m) { out.messages.push_back(std::move(m)); }, encrypted);
    if (out.error && !out.messages.empty()) std::abort();  // nothing is delivered for a body with an error
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = decode({data, size});
    if (first.messages.empty()) return 0;
    std::mt19937_64 random(size);
    for (std::mt19937_64* choice : {static_cast<std::mt19937_64*>(nullptr), &random}) {
        tq::photon::testing::Bytes again = tq::photon::testing::encode_body(first.messages[0], {choice});
        auto second = decode(again);
        if (second.error && second.error->kind() == tq::photon::PhotonErrorKind::TooManyValues &&
            again.size() < size) {
            continue;
        }
        if (second.messages.size() != 1 || !(second.messages[0] == first.messages[0])) std::abort();
    }
    return 0;
}
