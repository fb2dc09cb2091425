/*
 * Exercises PhotonDecoder from whole datagrams to delivered messages: encrypted items, errors that
 * do or do not end a walk, checksums, duplicate filtering, fragment joining, expiry and handler
 * order. The testing helpers build the payloads, and Fed passes them to one decoder and collects
 * what it delivers. That decoder remembers sequence numbers, partial messages and counters between
 * datagrams, so new reliable commands need fresh numbers unless the repeat is the point. The last
 * test feeds the same commands to two decoders, packed differently, and compares their results and
 * remaining state.
 */
#include "tq/photon/decoder.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tq/core/byte_order.hpp"

namespace tq::photon {
namespace {

using namespace tq::photon::testing;

constexpr std::string_view conn = "192.0.2.7:5056>10.0.0.2:51000";

PhotonMessage event(std::uint8_t code, std::int32_t value) {
    return make_message(MessageKind::Event, code, {{1, PhotonValue::make_int(value)}});
}

// Puts a command count in the header that may differ from the commands really present, so a walk
// can stop early or run out of bytes.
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

// One decoder together with the messages it has delivered, in order. Nothing is reset between
// calls to feed, so a test that needs a clean duplicate filter or counters at zero has to make a
// new Fed.
struct Fed {
    PhotonDecoder decoder;
    std::vector<PhotonMessage> messages;
    // Returns the encrypted items found in this one payload, whereas the decoder's counters add up
    // over all payloads fed.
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

    // The command inside is well formed and new, so only the flag can be what keeps its message
    // back.
    EXPECT_EQ(f.feed(datagram({reliable_command(0, 1, encode_body(event(1, 1)))}, flagged(1))), 1u);
    EXPECT_TRUE(f.messages.empty());  // an encrypted datagram is not walked

    const std::uint8_t junk[] = {1, 2, 3};
    Bytes encrypted_response = {0xF3, 0x83};
    encrypted_response.insert(encrypted_response.end(), junk, junk + 3);
    Bytes two_encrypted =
        datagram({reliable_command(0, 2, encrypted_response), reliable_command(0, 3, encrypted_response),
                  reliable_command(0, 4, encode_body(event(2, 2)))});
    // The two encrypted responses are counted without an error for their junk bytes, and the third
    // command is still delivered, so they do not end the walk.
    EXPECT_EQ(f.feed(two_encrypted), 2u);
    EXPECT_EQ(f.decoder.counters().encrypted_responses, 2u);
    EXPECT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.decoder.counters().messages, 1u);
    // Encrypted datagrams count as packets too: two of the three fed so far were encrypted.
    EXPECT_EQ(f.decoder.counters().packets, 3u);
    EXPECT_EQ(f.decoder.counters().errors, 0u);
    EXPECT_EQ(f.decoder.last_error_text(), std::nullopt);

    EXPECT_EQ(f.feed(hex("00 01")), 0u);  // too short to have a flags byte
    // Only the two flagged datagrams are in this counter; encrypted responses have their own.
    EXPECT_EQ(f.decoder.counters().encrypted, 2u);
}

// A broken command length ends the walk, since the length is what leads to the next command. A
// message or fragment that fails costs one error, and the walk goes on with the command after it.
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
    // Without a payload this is a bare 12-byte command header, so a length of 11 is one below the
    // smallest that can be valid.
    Bytes bad_length = command(command_reliable, 0, 9, {});
    bad_length[7] = 11;  // length field 11
    // Raises the low byte of the big-endian length, so the command claims one byte more than the
    // datagram holds.
    Bytes past_end = reliable_command(0, 9, one);
    past_end[7] = static_cast<std::uint8_t>(past_end[7] + 1);
    // In the case with two failing messages, F3 alone is an incomplete header and F2 02 has a
    // wrong signature: two errors with one delivered message between them, and the later text is
    // kept. An unreliable payload of 3 bytes cannot hold its 4-byte sequence number and is skipped
    // without an error, while exactly 4 bytes leave an empty message, which fails.
    const Case cases[] = {
        {"header only with one command announced", datagram({}, announcing(1)), 0, 1,
         "Unable to read 12 byte(s); got 0"},
        {"third command missing",
         datagram({reliable_command(0, 1, one), reliable_command(0, 2, two)}, announcing(3)), 2, 1,
         "Unable to read 12 byte(s); got 0"},
        {"third command cut short",
         [&] {
             // Only 3 bytes of the third announced command follow, too few for its 12-byte header.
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
        // A fresh decoder for each case lets the cases share sequence numbers without the
        // duplicate filter dropping their commands.
        Fed f;
        f.feed(c.payload);
        EXPECT_EQ(f.messages.size(), c.delivered);
        EXPECT_EQ(f.decoder.counters().messages, c.delivered);
        EXPECT_EQ(f.decoder.counters().errors, c.errors);
        EXPECT_EQ(f.last_error(), c.last_error);
    }
}

// A datagram that walks without an error does not clear the last error, so the text tells what
// failed last, not whether the latest datagram failed.
TEST(Decoder, LastErrorSurvivesCleanDatagrams) {
    Fed f;
    f.feed(datagram({reliable_command(0, 1, hex("F3"))}));
    f.feed(datagram({reliable_command(0, 2, encode_body(event(1, 1)))}));
    EXPECT_EQ(f.last_error(), "Incomplete Photon message header");
    EXPECT_EQ(f.decoder.counters().errors, 1u);
    EXPECT_EQ(f.messages.size(), 1u);
}

// A datagram with a wrong checksum still counts as a packet, but its commands are not walked and
// no error is counted.
TEST(Decoder, ChecksumVariant) {
    Bytes one = encode_body(event(1, 1));
    Bytes good = datagram({reliable_command(0, 1, one)}, with_crc());
    // The field holds the complement of the standard CRC-32 of the datagram with the field zeroed.
    Bytes zeroed = good;
    // Bytes 12 to 15 are the checksum field. It counts as zero while the checksum is computed, so
    // it has to be cleared before the CRC runs over the copy.
    std::fill(zeroed.begin() + 12, zeroed.begin() + 16, 0);
    // crc_register returns the register before the final inversion of CRC-32, so the inversion is
    // applied here.
    std::uint32_t standard = ~crc_register(zeroed);
    EXPECT_EQ(tq::core::load_be<std::uint32_t>(good.data() + 12), ~standard);

    Fed f;
    f.feed(good);
    EXPECT_EQ(f.messages.size(), 1u);

    // The new sequence number 2 rules out the duplicate filter as the reason why this message is
    // missing.
    Bytes bad = datagram({reliable_command(0, 2, one)}, with_crc());
    bad[12] ^= 1;
    f.feed(bad);
    EXPECT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.decoder.counters().packets, 2u);
    EXPECT_EQ(f.decoder.counters().errors, 0u);

    // 0xCC with fewer than 16 bytes walks nothing.
    f.feed(hex("00 01 CC 01 00 00 00 00 00 00 00 00 00 00"));
    // Those 14 bytes would hold a plain 12-byte header but end inside the checksum field, and that
    // is no error either.
    EXPECT_EQ(f.decoder.counters().errors, 0u);
}

TEST(Decoder, StandardCrcCheckValue) {
    // The CRC-32 of this text is the well-known check value 0xCBF43926, so a match ties
    // crc_register to the standard polynomial, bit order and start value.
    const std::string check = "123456789";
    std::uint32_t reg =
        crc_register(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()));
    EXPECT_EQ(~reg, 0xCBF43926u);
}

// Reliable number 7 is sent five times and delivered three times: once on the first connection,
// once in the other direction and once under another challenge. A change in either of these leads
// to a separate duplicate window.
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
    // Both unreliable copies are delivered although their numbers are the same: 3 + 2 = 5.
    EXPECT_EQ(f.messages.size(), 5u);
    EXPECT_EQ(f.decoder.counters().messages, 5u);
}

TEST(Decoder, FragmentsJoinAcrossDatagramsAndDuplicatesAreSkipped) {
    // The text alone fills 3000 bytes and the encoding adds a few, so slices of 1000 make four
    // pieces, the last one short. They arrive as 3, 1, then 1, 0, then 2, and only the last
    // arrival completes the body.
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

// Expiry follows the time passed with each datagram, so an empty datagram is enough to trigger it.
// The partial message from time 1000 is kept at 15999 and dropped at 16000, when exactly 15000
// have passed. The duplicate window lives longer: it is still there at 16000 and gone at 121000.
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

// The messages counter is raised before the handler is called, so the handler reads 1, 2 and 3
// from inside the walk. The codes 3, 1, 2 are not in numeric order, so a match shows that datagram
// order is kept, across reliable and unreliable commands alike.
TEST(Decoder, HandlerRunsInsideTheWalkInDatagramOrder) {
    Fed f;
    std::vector<std::uint8_t> codes;
    std::vector<std::uint64_t> counted;
    Bytes d = datagram({reliable_command(0, 1, encode_body(event(3, 0))),
                        reliable_command(0, 2, encode_body(event(1, 0))),
                        unreliable_command(0, 0, 0, encode_body(event(2, 0)))});
    // Goes past Fed::feed, whose own handler only stores messages, to read the counters during the
    // walk.
    f.decoder.feed_datagram(PacketView{conn, d, 5}, [&](PhotonMessage&& m) {
        codes.push_back(m.code);
        counted.push_back(f.decoder.counters().messages);
    });
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{3, 1, 2}));
    EXPECT_EQ(counted, (std::vector<std::uint64_t>{1, 2, 3}));
}

// A message of `size` bytes cut into `slice`-byte fragments on `channel`, reliable sequence numbers from
// `sequence`, in the order `k * step % count` (step 1: in order).
std::vector<Bytes> scattered_fragments(std::uint8_t channel, std::uint32_t sequence, const Bytes& body,
                                       std::size_t slice, std::size_t step) {
    std::vector<Bytes> in_order = fragment_commands(channel, sequence, body, slice);
    std::vector<Bytes> out;
    // The step must share no factor with the number of fragments, or some are repeated and others
    // left out. With 5 fragments and step 2 the order is 0, 2, 4, 1, 3.
    for (std::size_t k = 0; k < in_order.size(); ++k)
        out.push_back(in_order[(k * step) % in_order.size()]);
    return out;
}

// The body of an event carrying `size` bytes, no two alike in a row.
Bytes body_of_size(std::size_t size) {
    Bytes content(size);
    // The step of 31 is odd, so the values repeat only after 256 bytes: 0, 31, 62 and so on, with
    // 248 followed by 23. A slice put in the wrong place therefore shows.
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<std::uint8_t>(i * 31);
    PhotonMessage m = event(9, 0);
    // Key 2 leaves the event's own parameter 1 in place, so the encoded body is somewhat longer
    // than the requested size.
    m.parameters.set(2, PhotonValue::make_bytes(content));
    return encode_body(m);
}

TEST(Decoder, FragmentRunsInOneDatagramAnswerAsOneCommandPerDatagram) {
    // The fragments that follow one another in a datagram take a shorter way; whatever the run meets, the
    // answer must be that of the same commands walked one per datagram (where no run forms): the same
    // messages, errors, last error and state. A few of the cases also state what the answer is.
    const Bytes small = body_of_size(180);   // one-byte slices: fewer than 255 commands
    const Bytes large = body_of_size(1100);  // 7-byte slices: some span two bitmap words, some blocks
    // With one-byte slices the fragment count equals the total size, and each fragment's number
    // equals its offset. The first field matches the start sequence 1 used by small_run, so
    // headers made from this one belong to the same message.
    const FragmentHeader small_header{1, static_cast<std::uint32_t>(small.size()), 0,
                                      static_cast<std::uint32_t>(small.size()), 0};
    auto small_run = [&] { return scattered_fragments(0, 1, small, 1, 37); };
    // Takes the list by value and puts the extra command in front of position at; a position equal
    // to the size appends it.
    auto with = [](std::vector<Bytes> commands, std::size_t at, Bytes extra) {
        commands.insert(commands.begin() + static_cast<std::ptrdiff_t>(at), std::move(extra));
        return commands;
    };
    auto one_byte = [&](std::uint32_t sequence, FragmentHeader header, std::uint8_t byte) {
        return fragment_command(0, sequence, header, {&byte, 1});
    };
    auto header_of = [&](std::uint32_t number, std::uint32_t offset) {
        FragmentHeader h = small_header;
        h.number = number;
        h.offset = offset;
        return h;
    };
    const std::uint8_t byte_40 = small[40];
    // Belongs to the run's message but disagrees about its total, which makes the headers
    // incompatible.
    FragmentHeader other_total = header_of(40, 40);
    other_total.total += 1;
    // Numbers run from 0 to count - 1, so count itself is the first one out of range.
    FragmentHeader out_of_range = header_of(small_header.count, 0);
    Bytes header_only = command(command_fragment, 0, 900, fragment_payload(header_of(3, 3), {}));
    // This command has to come last in its case: a broken length ends the walk of the joined
    // datagram, whereas the decoder fed one command per datagram would still get the commands
    // behind it.
    Bytes bad_length = command(command_fragment, 0, 901, fragment_payload(header_of(4, 4), {}));
    bad_length[7] = 5;  // a length shorter than the command header

    struct Case {
        const char* name;
        std::vector<Bytes> commands;
        int messages;  // -1: not stated
        int errors;
    };
    std::vector<std::vector<Bytes>> two_messages = {scattered_fragments(0, 1, small, 1, 1),
                                                    scattered_fragments(1, 500, small, 1, 1)};
    std::vector<Bytes> interleaved;
    // Takes ten fragments from one channel, then ten from the other, with one running index for
    // both. Pieces 0 to 9 come from channel 0 and 10 to 19 from channel 1, so each message lacks
    // the pieces the other supplied and neither completes.
    for (std::size_t k = 0; k < 120; ++k) {
        interleaved.push_back(two_messages[(k / 10) % 2][k]);
    }
    // A conflicting copy, an overlap or another total drops the partial message; the pieces after
    // it start a new one that lacks the earlier pieces, hence 0 messages. A number out of range or
    // missing data is refused without harm to the partial message, hence 1 message beside the
    // error.
    const Case cases[] = {
        {"one-byte slices in order", scattered_fragments(0, 1, small, 1, 1), 1, 0},
        {"one-byte slices scattered", small_run(), 1, 0},
        {"7-byte slices over words and blocks", scattered_fragments(0, 1, large, 7, 11), 1, 0},
        {"64-byte slices", scattered_fragments(0, 1, large, 64, 5), 1, 0},
        {"a copy under a new reliable number",
         with(small_run(), 60, one_byte(700, header_of(40, 40), byte_40)), 1, 0},
        {"a copy under the same reliable number", with(small_run(), 60, small_run()[59]), 1, 0},
        {"a conflicting copy", with(small_run(), 90, one_byte(700, header_of(40, 40), byte_40 ^ 1)), 0, 1},
        {"an overlapping slice", with(small_run(), 90, one_byte(700, header_of(41, 40), byte_40)), 0, 1},
        {"another total", with(small_run(), 90, one_byte(700, other_total, byte_40)), 0, 1},
        {"a number out of range", with(small_run(), 90, one_byte(700, out_of_range, 0)), 1, 1},
        {"a fragment without data", with(small_run(), 90, header_only), 1, 1},
        {"another message's fragments between", with(small_run(), 90, two_messages[1][0]), 1, 0},
        {"a reliable command between",
         with(small_run(), 90, reliable_command(0, 800, encode_body(event(1, 1)))), 2, 0},
        {"two channels taking turns", interleaved, 0, 0},
        {"a broken command length last", with(small_run(), small_run().size(), bad_length), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The datagram header holds the command count in one byte, so a longer case could not be
        // sent as a single datagram.
        ASSERT_LE(c.commands.size(), 255u);
        Fed together;
        together.feed(datagram(c.commands), 1000);
        // Both decoders get the same time, 1000, so expiry cannot cause a difference between them.
        Fed apart;
        for (const Bytes& command : c.commands)
            apart.feed(datagram({command}), 1000);
        // The state left behind is compared as well as the messages, because a wrong partial
        // message or byte count would only show in later datagrams.
        EXPECT_EQ(together.messages, apart.messages);
        EXPECT_EQ(together.decoder.counters().errors, apart.decoder.counters().errors);
        EXPECT_EQ(together.last_error(), apart.last_error());
        EXPECT_EQ(together.decoder.fragments().partial_count(), apart.decoder.fragments().partial_count());
        EXPECT_EQ(together.decoder.fragments().completed_count(),
                  apart.decoder.fragments().completed_count());
        EXPECT_EQ(together.decoder.fragments().held_bytes(), apart.decoder.fragments().held_bytes());
        EXPECT_EQ(together.decoder.reliable().window_count(), apart.decoder.reliable().window_count());
        if (c.messages >= 0) {
            EXPECT_EQ(together.messages.size(), static_cast<std::size_t>(c.messages));
        }
        EXPECT_EQ(together.decoder.counters().errors, static_cast<std::uint64_t>(c.errors));
    }
}

}  // namespace
}  // namespace tq::photon
