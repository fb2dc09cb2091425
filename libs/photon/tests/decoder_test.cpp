#include "tq/photon/decoder.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tq::photon {
namespace {

using namespace tq::photon::testing;

constexpr std::string_view conn = "192.0.2.7:5056>10.0.0.2:51000";

PhotonMessage event(std::uint8_t code, std::int32_t value) {
    return make_message(MessageKind::Event, code, {{1, PhotonValue::make_int(value)}});
}

DatagramOptions announcing(std::uint8_t count) {
    DatagramOptions o;
    o.command_count = count;
    return o;
}
DatagramOptions flagged(std::uint8_t flags) {
    DatagramOptions o;
    o.flags = flags;
    return o;
}
DatagramOptions with_crc() {
    DatagramOptions o;
    o.with_crc = true;
    return o;
}
DatagramOptions challenged(std::uint32_t challenge) {
    DatagramOptions o;
    o.challenge = challenge;
    return o;
}

struct Fed {
    PhotonDecoder decoder;
    std::vector<PhotonMessage> messages;
    std::uint64_t feed(const Bytes& payload, std::uint64_t at = 1000, std::string_view connection = conn) {
        return decoder.feed_datagram(PacketView{connection, payload, at},
                                     [&](PhotonMessage&& m) { messages.push_back(std::move(m)); });
    }
    std::string last_error() const { return decoder.last_error_text().value_or("none"); }
};

TEST(Decoder, CountsAndReturnsEncryptedItems) {
    Fed f;
    EXPECT_EQ(f.feed(hex("00 00 01 00 00")), 1u);  // 5 bytes, flags byte 1
    EXPECT_EQ(f.decoder.counters().packets, 1u);
    EXPECT_EQ(f.decoder.counters().encrypted, 1u);

    EXPECT_EQ(f.feed(datagram({reliable_command(0, 1, encode_body(event(1, 1)))}, flagged(1))), 1u);
    EXPECT_TRUE(f.messages.empty());  // an encrypted datagram is not walked

    const std::uint8_t junk[] = {1, 2, 3};
    Bytes encrypted_response = {0xF3, 0x83};
    encrypted_response.insert(encrypted_response.end(), junk, junk + 3);
    Bytes two_encrypted =
        datagram({reliable_command(0, 2, encrypted_response), reliable_command(0, 3, encrypted_response),
                  reliable_command(0, 4, encode_body(event(2, 2)))});
    EXPECT_EQ(f.feed(two_encrypted), 2u);
    EXPECT_EQ(f.decoder.counters().encrypted_responses, 2u);
    EXPECT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.decoder.counters().messages, 1u);
    EXPECT_EQ(f.decoder.counters().packets, 3u);
    EXPECT_EQ(f.decoder.counters().errors, 0u);
    EXPECT_EQ(f.decoder.last_error_text(), std::nullopt);

    EXPECT_EQ(f.feed(hex("00 01")), 0u);  // too short to have a flags byte
    EXPECT_EQ(f.decoder.counters().encrypted, 2u);
}

TEST(Decoder, WalkErrorsAndWhetherTheWalkGoesOn) {
    struct Case {
        const char* name;
        Bytes payload;
        std::size_t delivered;
        std::uint64_t errors;
        const char* last_error;
    };
    Bytes one = encode_body(event(1, 1));
    Bytes two = encode_body(event(2, 2));
    Bytes bad_length = command(command_reliable, 0, 9, {});
    bad_length[7] = 11;  // length field 11
    Bytes past_end = reliable_command(0, 9, one);
    past_end[7] = static_cast<std::uint8_t>(past_end[7] + 1);
    const Case cases[] = {
        {"header only with one command announced", datagram({}, announcing(1)), 0, 1,
         "Unable to read 12 byte(s); got 0"},
        {"third command missing",
         datagram({reliable_command(0, 1, one), reliable_command(0, 2, two)}, announcing(3)), 2, 1,
         "Unable to read 12 byte(s); got 0"},
        {"third command cut short",
         [&] {
             Bytes d = datagram({reliable_command(0, 1, one), reliable_command(0, 2, two)}, announcing(3));
             d.insert(d.end(), {6, 0, 0});
             return d;
         }(),
         2, 1, "Unable to read 12 byte(s); got 3"},
        {"length 11 stops the walk",
         datagram({reliable_command(0, 1, one), bad_length, reliable_command(0, 2, two)}), 1, 1,
         "Invalid command length"},
        {"length past the end", datagram({past_end}), 0, 1, "Invalid command length"},
        {"two failing messages keep the second error",
         datagram({reliable_command(0, 1, hex("F3")), reliable_command(0, 2, one),
                   reliable_command(0, 3, hex("F2 02"))}),
         1, 2, "Invalid Photon message signature"},
        {"empty reliable payload", datagram({reliable_command(0, 1, {}), reliable_command(0, 2, one)}), 1, 1,
         "Incomplete Photon message header"},
        {"unreliable payload below 4 bytes is skipped",
         datagram({command(command_unreliable, 0, 0, hex("01 02 03")), reliable_command(0, 1, one)}), 1, 0,
         "none"},
        {"unreliable with only its sequence number", datagram({unreliable_command(0, 0, 5, {})}), 0, 1,
         "Incomplete Photon message header"},
        {"unreliable message", datagram({unreliable_command(0, 0, 5, one)}), 1, 0, "none"},
        {"other command types are skipped",
         datagram({command(1, 0, 0, hex("00 00 00 01")), command(5, 0, 0, {}), reliable_command(0, 1, one)}),
         1, 0, "none"},
        {"bytes after the last command are ignored",
         [&] {
             Bytes d = datagram({reliable_command(0, 1, one)});
             d.insert(d.end(), {0xFF, 0xFF});
             return d;
         }(),
         1, 0, "none"},
        {"zero commands", datagram({reliable_command(0, 1, one)}, announcing(0)), 0, 0, "none"},
        {"short payload", hex("00 01 00 01 00 00 00 00 00 00 00"), 0, 0, "none"},
        {"fragment error goes on",
         datagram({fragment_command(0, 1, {1, 1, 0, 0, 0}, one), reliable_command(0, 2, one)}), 1, 1,
         "Invalid fragment: range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fed f;
        f.feed(c.payload);
        EXPECT_EQ(f.messages.size(), c.delivered);
        EXPECT_EQ(f.decoder.counters().messages, c.delivered);
        EXPECT_EQ(f.decoder.counters().errors, c.errors);
        EXPECT_EQ(f.last_error(), c.last_error);
    }
}

TEST(Decoder, LastErrorSurvivesCleanDatagrams) {
    Fed f;
    f.feed(datagram({reliable_command(0, 1, hex("F3"))}));
    f.feed(datagram({reliable_command(0, 2, encode_body(event(1, 1)))}));
    EXPECT_EQ(f.last_error(), "Incomplete Photon message header");
    EXPECT_EQ(f.decoder.counters().errors, 1u);
    EXPECT_EQ(f.messages.size(), 1u);
}

TEST(Decoder, ChecksumVariant) {
    Bytes one = encode_body(event(1, 1));
    Bytes good = datagram({reliable_command(0, 1, one)}, with_crc());
    // The field holds the complement of the standard CRC-32 of the datagram with the field zeroed.
    Bytes zeroed = good;
    std::fill(zeroed.begin() + 12, zeroed.begin() + 16, 0);
    std::uint32_t standard = ~crc_register(zeroed);
    EXPECT_EQ(tq::core::load_be<std::uint32_t>(good.data() + 12), ~standard);

    Fed f;
    f.feed(good);
    EXPECT_EQ(f.messages.size(), 1u);

    Bytes bad = datagram({reliable_command(0, 2, one)}, with_crc());
    bad[12] ^= 1;
    f.feed(bad);
    EXPECT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.decoder.counters().packets, 2u);
    EXPECT_EQ(f.decoder.counters().errors, 0u);

    // 0xCC with fewer than 16 bytes walks nothing.
    f.feed(hex("00 01 CC 01 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(f.decoder.counters().errors, 0u);
}

TEST(Decoder, StandardCrcCheckValue) {
    const std::string check = "123456789";
    std::uint32_t reg =
        crc_register(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()));
    EXPECT_EQ(~reg, 0xCBF43926u);
}

TEST(Decoder, DuplicatesAreDecodedOnce) {
    Fed f;
    Bytes body = encode_body(event(1, 1));
    f.feed(datagram({reliable_command(0, 7, body), reliable_command(0, 7, body)}));
    EXPECT_EQ(f.messages.size(), 1u);
    f.feed(datagram({reliable_command(0, 7, body)}));  // a resend in a later datagram
    EXPECT_EQ(f.messages.size(), 1u);
    f.feed(datagram({reliable_command(0, 7, body)}), 1000, "10.0.0.2:51000>192.0.2.7:5056");
    EXPECT_EQ(f.messages.size(), 2u);  // the other direction has its own window
    f.feed(datagram({reliable_command(0, 7, body)}, challenged(99)));
    EXPECT_EQ(f.messages.size(), 3u);
    // Unreliable commands are never filtered.
    f.feed(datagram({unreliable_command(0, 7, 1, body), unreliable_command(0, 7, 1, body)}));
    EXPECT_EQ(f.messages.size(), 5u);
    EXPECT_EQ(f.decoder.counters().messages, 5u);
}

TEST(Decoder, FragmentsJoinAcrossDatagramsAndDuplicatesAreSkipped) {
    PhotonMessage big = make_message(MessageKind::Response, 33,
                                     {{5, PhotonValue::make_string(std::string(3000, 'x'))}}, -2, "debug");
    Bytes body = encode_body(big);
    std::vector<Bytes> pieces = fragment_commands(1, 100, body, 1000);
    ASSERT_EQ(pieces.size(), 4u);
    Fed f;
    f.feed(datagram({pieces[3], pieces[1]}), 1000);
    f.feed(datagram({pieces[1], pieces[0]}), 1001);  // piece 1 again: the duplicate filter skips it
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(f.decoder.fragments().partial_count(), 1u);
    f.feed(datagram({pieces[2]}), 1002);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0], big);
    EXPECT_EQ(f.decoder.counters().errors, 0u);
}

TEST(Decoder, ExpiryRunsBeforeTheWalk) {
    Bytes body = encode_body(event(1, 1));
    std::vector<Bytes> pieces = fragment_commands(0, 10, body, 4);
    ASSERT_GE(pieces.size(), 2u);
    Fed f;
    f.feed(datagram({pieces[0]}), 1000);
    f.feed(datagram({}), 1000 + 14999);
    EXPECT_EQ(f.decoder.fragments().partial_count(), 1u);
    f.feed(datagram({}), 1000 + 15000);
    EXPECT_EQ(f.decoder.fragments().partial_count(), 0u);
    EXPECT_EQ(f.decoder.reliable().window_count(), 1u);
    f.feed(datagram({}), 1000 + 120000);
    EXPECT_EQ(f.decoder.reliable().window_count(), 0u);
    // After the window expired, the same reliable command is new again.
    f.feed(datagram({reliable_command(0, 10, body)}), 1000 + 120000);
    EXPECT_EQ(f.messages.size(), 1u);
}

TEST(Decoder, HandlerRunsInsideTheWalkInDatagramOrder) {
    Fed f;
    std::vector<std::uint8_t> codes;
    std::vector<std::uint64_t> counted;
    Bytes d = datagram({reliable_command(0, 1, encode_body(event(3, 0))),
                        reliable_command(0, 2, encode_body(event(1, 0))),
                        unreliable_command(0, 0, 0, encode_body(event(2, 0)))});
    f.decoder.feed_datagram(PacketView{conn, d, 5}, [&](PhotonMessage&& m) {
        codes.push_back(m.code);
        counted.push_back(f.decoder.counters().messages);
    });
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{3, 1, 2}));
    EXPECT_EQ(counted, (std::vector<std::uint64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace tq::photon
