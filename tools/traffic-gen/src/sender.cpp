/*
 * Plays both ends of a UDP exchange on loopback from one process. Each send picks a source port,
 * takes the socket bound to that port from a map that is filled on first use, and addresses the
 * datagram to the other port. The sockets stay open until the destructor closes them, and system
 * failures come back as text.
 */
#include "sender.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tq::traffic {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads errno, so call it before anything else that may overwrite it.
std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

LocalSender::~LocalSender() {
    for (auto& [port, fd] : sockets_)
        ::close(fd);
}

core::Result<int, std::string> LocalSender::socket_on(std::uint16_t port) {
    if (auto it = sockets_.find(port); it != sockets_.end()) return it->second;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return core::err(system_error("socket"));
    int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // 8 << 20 asks for 8388608 bytes; the result is ignored because the kernel may grant less and
    // sending still works.
    int buffer = 8 << 20;
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The message is built before close, which may change errno.
        std::string error = system_error("bind 127.0.0.1:" + std::to_string(port));
        ::close(fd);
        return core::err(error);
    }
    // Stored only once bound, so a failed port leaves no entry and the next call tries again.
    sockets_[port] = fd;
    return fd;
}

core::Result<void, std::string> LocalSender::send(bool inbound, std::uint16_t game_port,
                                                  std::span<const std::uint8_t> payload) {
    // With game port 5056, inbound goes from 5056 to client_port_, and outbound the reverse.
    std::uint16_t from = inbound ? game_port : client_port_;
    std::uint16_t to = inbound ? client_port_ : game_port;
    auto fd = socket_on(from);
    if (!fd) return core::err(fd.error());
    sockaddr_in address = loopback(to);
    for (;;) {
        ssize_t n = ::sendto(fd.value(), payload.data(), payload.size(), 0,
                             reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // Zero counts as success, since an empty payload still makes a datagram.
        if (n >= 0) return {};
        // A full socket buffer at a high rate: wait for room rather than lose the datagram here.
        if (errno == EINTR || errno == ENOBUFS || errno == EAGAIN) continue;
        // Nobody listens on the destination port: loopback reports it on a later send; not a failure.
        if (errno == ECONNREFUSED) continue;
        return core::err(system_error("sendto"));
    }
}

core::Result<void, std::string> LocalSender::send_to(std::uint16_t port,
                                                     std::span<const std::uint8_t> payload) {
    // This is the same socket that outbound send() uses, so both share one source port.
    auto fd = socket_on(client_port_);
    if (!fd) return core::err(fd.error());
    sockaddr_in address = loopback(port);
    ssize_t n = ::sendto(fd.value(), payload.data(), payload.size(), 0,
                         reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (n < 0 && errno != ECONNREFUSED) return core::err(system_error("sendto"));
    return {};
}

}  // namespace tq::traffic
