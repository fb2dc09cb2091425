#pragma once
// Small helpers shared by the decoder's tests.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tq/photon/byte_reader.hpp"
#include "tq/photon/protocol18.hpp"
#include "tq/photon/testing/encoder.hpp"

namespace tq::photon {

/// Bytes from hex text; blanks are ignored ("F3 02 0A").
inline testing::Bytes hex(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    auto bytes = testing::from_hex(digits);
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes.value_or(testing::Bytes{});
}

/// Reads one value whose type code is the first byte, at the depth of a parameter (1).
inline PhotonResult<PhotonValue> decode_value(const testing::Bytes& code_and_data, std::uint64_t depth = 1) {
    ByteReader reader(std::span<const std::uint8_t>(code_and_data).subspan(1));
    return read_value(reader, code_and_data.at(0), depth);
}

/// Decodes a message body and returns what was delivered (empty when nothing was).
struct BodyResult {
    std::optional<PhotonError> error;
    std::vector<PhotonMessage> delivered;
    std::uint64_t encrypted_responses = 0;
};

}  // namespace tq::photon
