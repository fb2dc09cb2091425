// Decodes the input as one message body; whatever decodes must come back unchanged after being written
// again by the fixture encoder (in its fixed form and in a form picked by the input) and decoded once more.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "tq/photon/message_decoder.hpp"
#include "tq/photon/testing/encoder.hpp"

namespace {

std::vector<tq::photon::PhotonMessage> decode(std::span<const std::uint8_t> body) {
    std::vector<tq::photon::PhotonMessage> out;
    std::uint64_t encrypted = 0;
    auto error = tq::photon::decode_message(
        body, [&](tq::photon::PhotonMessage&& m) { out.push_back(std::move(m)); }, encrypted);
    if (error && !out.empty()) std::abort();  // nothing is delivered for a body with an error
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = decode({data, size});
    if (first.empty()) return 0;
    std::mt19937_64 random(size);
    for (std::mt19937_64* choice : {static_cast<std::mt19937_64*>(nullptr), &random}) {
        tq::photon::testing::Bytes again = tq::photon::testing::encode_body(first[0], {choice});
        auto second = decode(again);
        if (second.size() != 1 || !(second[0] == first[0])) std::abort();
    }
    return 0;
}
