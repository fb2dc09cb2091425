#include "tq/capture/device.hpp"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cctype>

#include "tq/capture/capture_helper.hpp"
#include "tq/capture/packet.hpp"
#include "tq/capture/privileges.hpp"
#include "tq/core/json_writer.hpp"

namespace tq::capture {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<std::string> sockaddr_text(const sockaddr* address) {
    if (!address) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return std::string(text);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) return std::string(text);
    }
    return std::nullopt;
}

/// A capture time of the library (microseconds) in milliseconds since the epoch; 0 before the epoch.
std::uint64_t epoch_ms(const timeval& at) {
    if (at.tv_sec < 0 || at.tv_usec < 0) return 0;
    return static_cast<std::uint64_t>(at.tv_sec) * 1000 + static_cast<std::uint64_t>(at.tv_usec) / 1000;
}

class PcapSource final : public FrameSource {
  public:
    explicit PcapSource(pcap_t* handle) : handle_(handle), link_type_(pcap_datalink(handle)) {}
    ~PcapSource() override { pcap_close(handle_); }
    PcapSource(const PcapSource&) = delete;
    PcapSource& operator=(const PcapSource&) = delete;

    ReadOutcome next(Frame& frame, std::string& error) override {
        ReadOutcome outcome = read_one(frame, error);
        if (outcome != ReadOutcome::timeout) return outcome;
        // Nothing handed over yet: wait for the device at most one read time-out. The library's own
        // time-out is the short delivery one, so the read time-out is this wait.
        pollfd wait{fd_, POLLIN, 0};
        int ready = ::poll(&wait, 1, read_timeout_ms);
        if (ready < 0 && errno != EINTR) {
            error = std::string("poll: ") + std::strerror(errno);
            return ReadOutcome::error;
        }
        if (ready <= 0) return ReadOutcome::timeout;
        return read_one(frame, error);
    }
    int link_type() const override { return link_type_; }
    std::uint64_t library_dropped() override {
        pcap_stat stats{};
        if (pcap_stats(handle_, &stats) != 0) return 0;
        return stats.ps_drop;
    }

  private:
    ReadOutcome read_one(Frame& frame, std::string& error) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        int status = pcap_next_ex(handle_, &header, &data);
        if (status == 1) {
            frame.bytes = {data, header->caplen};
            frame.captured_at = epoch_ms(header->ts);
            return ReadOutcome::frame;
        }
        if (status == 0) return ReadOutcome::timeout;
        error = pcap_geterr(handle_);
        if (error.empty()) error = pcap_statustostr(status);
        return ReadOutcome::error;
    }

    pcap_t* handle_;
    int link_type_;
    int fd_ = pcap_get_selectable_fd(handle_);
};

// On the loopback device the kernel puts every datagram into the ring twice, as sent and as received,
// and the library throws the sent copy away: left there, it takes half the ring and doubles the kernel's
// drop count. Kernels before 4.20 know no such option; they keep both copies.
void ignore_loopback_copies(pcap_t* handle, const std::string& device) {
    int fd = pcap_fileno(handle);
    ifreq request{};
    if (fd < 0 || device.size() >= sizeof request.ifr_name) return;
    std::memcpy(request.ifr_name, device.data(), device.size());
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0 || !(request.ifr_flags & IFF_LOOPBACK)) return;
    int one = 1;
    (void)::setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
}

/// Whether a listed device can carry the game's UDP traffic: a network interface of the system, or the
/// library's "any", which captures on all of them. The library also lists sources that carry no IP
/// traffic (netfilter logs and queues, D-Bus, Bluetooth, USB monitors), which no capture here can use.
bool carries_network_traffic(const pcap_if_t* device) {
    if (!device->name) return false;
    if (std::string_view(device->name) == "any") return true;
    return ::if_nametoindex(device->name) != 0;
}

std::string activation_error(pcap_t* handle, int status) {
    std::string text = pcap_geterr(handle);
    if (text.empty()) text = pcap_statustostr(status);
    return text;
}

}  // namespace

std::string device_json(const CaptureDevice& device) {
    std::string out;
    core::JsonWriter json(out);
    json.begin_object().field("name", device.name).key("description");
    if (device.description) {
        json.string(*device.description);
    } else {
        json.null();
    }
    json.key("addresses").begin_array();
    for (const auto& address : device.addresses)
        json.string(address);
    json.end_array().end_object();
    return out;
}

std::string capture_filter() {
    std::string filter = "udp and (";
    for (std::size_t i = 0; i < game_ports.size(); ++i) {
        if (i > 0) filter += " or ";
        filter += "port " + std::to_string(game_ports[i]);
    }
    return filter + ")";
}

CaptureError classify_capture_error(std::string_view error, bool capability_held) {
    std::string low = lower(error);
    if (low.find("permission denied") != std::string::npos ||
        low.find("operation not permitted") != std::string::npos) {
        // Refused although the capture's capability is held: no grant would help, the device wants more.
        if (capability_held)
            return {CaptureFailure::device,
                    std::string(error) +
                        ". The capture already holds cap_net_raw: this device asks for more than a capture "
                        "is granted and cannot be used; choose another device."};
        // The grant names the capture helper, the one file that needs it (a tool without one, itself).
        return {CaptureFailure::permission, std::string(error) +
                                                ". Capture needs the capability cap_net_raw (run once: sudo "
                                                "setcap cap_net_raw=ep " +
                                                shell_quoted(capture_grant_path()) + ") or a start as root."};
    }
    return {CaptureFailure::device, std::string(error)};
}

core::Result<std::vector<CaptureDevice>, CaptureError> list_devices() {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* all = nullptr;
    if (pcap_findalldevs(&all, error) != 0) return core::err(classify_capture_error(error));
    std::vector<CaptureDevice> devices;
    for (pcap_if_t* it = all; it; it = it->next) {
        if (!carries_network_traffic(it)) continue;
        CaptureDevice device;
        device.name = it->name ? it->name : "";
        if (it->description) device.description = it->description;
        for (pcap_addr_t* a = it->addresses; a; a = a->next) {
            if (auto text = sockaddr_text(a->addr)) device.addresses.push_back(std::move(*text));
        }
        devices.push_back(std::move(device));
    }
    pcap_freealldevs(all);
    return devices;
}

core::Result<std::string, CaptureError> choose_default_device(const std::vector<CaptureDevice>& devices) {
    for (const auto& device : devices) {
        for (const auto& address : device.addresses) {
            in_addr v4{};
            if (inet_pton(AF_INET, address.c_str(), &v4) != 1) continue;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v4.s_addr);
            if (bytes[0] != 127) return device.name;
        }
    }
    return core::err(
        CaptureError{CaptureFailure::no_network_device, "No network interface with an IPv4 address found."});
}

core::Result<std::string, CaptureError> default_device() {
    auto devices = list_devices();
    if (!devices) return core::err(devices.error());
    return choose_default_device(devices.value());
}

core::Result<std::unique_ptr<FrameSource>, CaptureError> open_device(const std::string& device) {
    // A refusal is only a matter of the grant when this process lacks the capability.
    const bool held = holds_capture_capability();
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = pcap_create(device.c_str(), error);
    if (!handle) return core::err(classify_capture_error(error, held));
    // The setters' results are not looked at: activation reports anything that matters.
    (void)pcap_set_snaplen(handle, snap_length);
    (void)pcap_set_buffer_size(handle, kernel_buffer_bytes);
    // Not immediate mode: on Linux it makes the library fall back to a ring of fixed slots as large as
    // the snapshot length, so 10 MiB hold only about 160 datagrams. Without it the ring is made of blocks
    // that the kernel packs with datagrams and hands over when full or when the time-out has passed since
    // the block was opened. A time-out of a few milliseconds would hand over nearly every datagram in a
    // block of its own, so a stall of a second would fill the ring; the read time-out keeps the delay of
    // a datagram within one read time-out and lets each block hold that much of the game's traffic.
    (void)pcap_set_timeout(handle, read_timeout_ms);
    int status = pcap_activate(handle);
    if (status < 0) {
        std::string text = activation_error(handle, status);
        pcap_close(handle);
        return core::err(classify_capture_error(text, held));
    }
    bpf_program program{};
    std::string filter = capture_filter();
    if (pcap_compile(handle, &program, filter.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        std::string text = pcap_geterr(handle);
        pcap_close(handle);
        return core::err(classify_capture_error(text, held));
    }
    int installed = pcap_setfilter(handle, &program);
    pcap_freecode(&program);
    if (installed != 0) {
        std::string text = pcap_geterr(handle);
        pcap_close(handle);
        return core::err(classify_capture_error(text, held));
    }
    char nonblock_error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_setnonblock(handle, 1, nonblock_error) != 0 || pcap_get_selectable_fd(handle) < 0) {
        std::string text = nonblock_error[0] ? nonblock_error : "the device cannot be waited on";
        pcap_close(handle);
        return core::err(classify_capture_error(text, held));
    }
    ignore_loopback_copies(handle, device);
    return std::unique_ptr<FrameSource>(std::make_unique<PcapSource>(handle));
}

}  // namespace tq::capture
