/*
 * Feeds small message bodies to decode_message and checks its three outputs: the returned error,
 * the messages handed to the callback, and the count of encrypted responses. One helper gathers
 * them in a BodyResult so that the tests can compare them together. A table covers the envelope
 * and its failures, a second test looks inside delivered messages, and a third finds the nesting
 * limit through a whole body.
 */
#include "tq/photon/message_decoder.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tq::photon {
namespace {

BodyResult decode_body(const testing::Bytes& body) {
    BodyResult result;
    result.error = decode_message(
        body, [&](PhotonMessage&& m) { result.delivered.push_back(std::move(m)); },
        result.encrypted_responses);
    return result;
}

struct BodyCase {
    const char* name;
    const char* body;
    std::optional<PhotonError> error;
    std::uint64_t delivered;
    std::uint64_t encrypted_responses;
};

TEST(MessageDecoder, EnvelopeCases) {
    // In "F3 02 0A 00 00" the request is complete after its table count of 0, yet nothing may be
    // delivered, so leftover bytes must be noticed before the callback runs. A type byte with 0x80
    // set marks an encrypted body: 83 is 80 plus response type 3 and is counted, while 82 and 84
    // are dropped without an error.
    const BodyCase cases[] = {
        {"one byte", "F3", PhotonError::plain(PhotonErrorKind::IncompleteHeader), 0, 0},
        {"empty", "", PhotonError::plain(PhotonErrorKind::IncompleteHeader), 0, 0},
        {"wrong signature", "F2 02", PhotonError::plain(PhotonErrorKind::InvalidSignature), 0, 0},
        {"encrypted response", "F3 83 01 02 03", {}, 0, 1},
        {"encrypted response, nothing after", "F3 83", {}, 0, 1},
        {"encrypted request", "F3 82 00", {}, 0, 0},
        {"encrypted event", "F3 84 00", {}, 0, 0},
        {"type 1 skipped", "F3 01 FF FF", {}, 0, 0},
        {"type 7 skipped", "F3 07", {}, 0, 0},
        {"code missing", "F3 02", PhotonError::truncated(1, 0), 0, 0},
        {"table count missing", "F3 04 01", PhotonError::truncated(1, 0), 0, 0},
        {"one byte too many", "F3 02 0A 00 00", PhotonError::unread_payload(1), 0, 0},
        {"return code short", "F3 03 0A 05", PhotonError::truncated(2, 1), 0, 0},
        {"debug type missing", "F3 03 0A 00 00", PhotonError::truncated(1, 0), 0, 0},
        {"value error", "F3 02 0A 01 01 48", PhotonError::type_code_not_implemented(72), 0, 0},
        {"request", "F3 02 0A 01 FC 03 07", {}, 1, 0},
        {"response", "F3 03 0A FF FF 08 00", {}, 1, 0},
        {"event", "F3 04 01 00", {}, 1, 0},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        BodyResult r = decode_body(hex(c.body));
        EXPECT_EQ(r.error, c.error) << (r.error ? photon_error_text(*r.error) : "no error");
        EXPECT_EQ(r.delivered.size(), c.delivered);
        EXPECT_EQ(r.encrypted_responses, c.encrypted_responses);
    }
}

TEST(MessageDecoder, DeliversRequestsResponsesAndEvents) {
    BodyResult request = decode_body(hex("F3 02 0A 01 FC 03 07"));
    ASSERT_EQ(request.delivered.size(), 1u);
    EXPECT_EQ(request.delivered[0],
              testing::make_message(MessageKind::Request, 10, {{252, PhotonValue::make_byte(7)}}));
    EXPECT_FALSE(request.delivered[0].return_code.has_value());
    EXPECT_FALSE(request.delivered[0].debug_message.has_value());

    // FF FF is the 16-bit return code -1, 08 a null debug value and 00 an empty table. Null still
    // gives a present but empty debug_message, whereas a request leaves that optional unset.
    BodyResult response = decode_body(hex("F3 03 0A FF FF 08 00"));
    ASSERT_EQ(response.delivered.size(), 1u);
    const PhotonMessage& m = response.delivered[0];
    EXPECT_EQ(m.kind, MessageKind::Response);
    EXPECT_EQ(m.code, 10);
    EXPECT_EQ(m.return_code, std::int16_t{-1});
    EXPECT_EQ(m.debug_message, std::string());
    EXPECT_TRUE(m.parameters.empty());

    BodyResult event = decode_body(hex("F3 04 01 02 00 07 01 61 FC 0B 05"));
    ASSERT_EQ(event.delivered.size(), 1u);
    EXPECT_EQ(event.delivered[0],
              testing::make_message(MessageKind::Event, 1,
                                    {{0, PhotonValue::make_string("a")}, {252, PhotonValue::make_int(5)}}));
}

TEST(MessageDecoder, TopLevelValuesSitAtDepthOne) {
    // 64 nested object arrays in a parameter decode; 65 do not.
    auto body_with_arrays = [](int levels) {
        // The array opened by the 23 after key 0 counts as the first level. Each pass adds a count
        // of 1 and another 23, and the final 0 empties the innermost array, so levels = 2 writes
        // 23, 1, 23, 0.
        testing::Writer w;
        w.u8(0xF3).u8(2).u8(1).u8(1).u8(0).u8(23);
        for (int i = 0; i < levels - 1; ++i)
            w.count(1).u8(23);
        w.count(0);
        return w.bytes;
    };
    EXPECT_FALSE(decode_body(body_with_arrays(64)).error.has_value());
    EXPECT_EQ(decode_body(body_with_arrays(65)).error, PhotonError::plain(PhotonErrorKind::NestingTooDeep));
}

}  // namespace
}  // namespace tq::photon
