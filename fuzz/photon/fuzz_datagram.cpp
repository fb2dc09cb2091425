// Feeds one decoder a sequence of datagrams cut out of the input, so that state carried between datagrams
// (duplicate filter, partial messages, expiry) is exercised too. Each datagram is framed as
//   control (1 byte), length (2 bytes, little-endian), payload (at most the bytes left)
// where the control byte picks the connection (low 2 bits) and how far the clock moves (next 3 bits).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tq/photon/decoder.hpp"

namespace {

constexpr std::string_view connections[] = {"192.0.2.7:5056>10.0.0.2:51000", "10.0.0.2:51000>192.0.2.7:5056",
                                            "192.0.2.8:5055>10.0.0.2:51001", ""};
constexpr std::uint64_t clock_steps[] = {0, 1, 100, 14999, 15000, 119999, 120000, 1000000};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tq::photon::PhotonDecoder decoder;
    std::uint64_t at = 1765843200000;
    std::uint64_t delivered = 0;
    std::size_t position = 0;
    while (position + 3 <= size) {
        std::uint8_t control = data[position];
        std::size_t length = data[position + 1] | (std::size_t{data[position + 2]} << 8);
        position += 3;
        if (length > size - position) length = size - position;
        at += clock_steps[(control >> 2) & 7];

        const auto before = decoder.counters();
        std::uint64_t encrypted_items = decoder.feed_datagram(
            tq::photon::PacketView{connections[control & 3], {data + position, length}, at},
            [&](tq::photon::PhotonMessage&& message) {
                ++delivered;
                check(!message.return_code.has_value() || message.kind == tq::photon::MessageKind::Response);
            });
        position += length;

        const auto& after = decoder.counters();
        check(after.packets == before.packets + 1);
        check(after.messages == delivered);
        check(encrypted_items == (after.encrypted - before.encrypted) +
                                     (after.encrypted_responses - before.encrypted_responses));
        check(decoder.last_error().has_value() == (after.errors > 0));
        check(decoder.fragments().partial_count() <= 256);
        check(decoder.fragments().buffered_bytes() <= decoder.fragments().held_bytes());
        check(decoder.fragments().held_bytes() <= 8388608);
        check(decoder.reliable().window_count() <= 64);
    }
    return 0;
}
