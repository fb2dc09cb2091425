// Cuts random frames of every link type the capture side meets. The first input byte picks the link type
// (an unknown one too), the rest is the frame. A cut payload must lie inside the frame and stamp cleanly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tq/capture/packet.hpp"

namespace {

constexpr int link_types[] = {
    tq::capture::link_type::null_loopback,
    tq::capture::link_type::ethernet,
    tq::capture::link_type::raw_ip,
    tq::capture::link_type::raw_ip_linktype,
    tq::capture::link_type::linux_cooked,
    tq::capture::link_type::linux_cooked_v2,
    147,
};

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    int link = link_types[data[0] % std::size(link_types)];
    std::span<const std::uint8_t> frame(data + 1, size - 1);
    auto udp = tq::capture::parse_udp_frame(link, frame);
    if (!udp) return 0;
    check(udp->payload.data() >= frame.data());
    check(udp->payload.data() + udp->payload.size() <= frame.data() + frame.size());
    auto packet = tq::capture::make_packet(*udp, 1);
    check(packet.payload.size() == udp->payload.size());
    check(packet.connection.find('>') != std::string::npos);
    return 0;
}
