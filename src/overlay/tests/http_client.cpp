/*
 * A blocking test client that keeps all the bytes a connection has received in one growing buffer.
 * The read methods differ only in when they stop: each clears the end flags, fixes a deadline and
 * calls read_some until its own condition holds, the connection ends or time runs out. The free
 * functions then cut status line, headers and body out of that text without changing it.
 */
#include "http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tq::overlay::testing {

// On failure fd_ stays or becomes -1, which connected() reports; nothing is thrown.
Connection::Connection(std::uint16_t port, int receive_buffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Set before connecting, because TCP agrees on its window scaling during the handshake.
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Leaves -1 behind, so the moved-from object's destructor closes nothing.
Connection::Connection(Connection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      received_(std::move(other.received_)),
      closed_(other.closed_),
      reset_(other.reset_) {}

Connection::~Connection() {
    if (fd_ >= 0) ::close(fd_);
}

bool Connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Takes in one chunk. False covers both a time-out, which leaves the flags alone, and the end of
// the connection, which sets closed_.
bool Connection::read_some(std::chrono::steady_clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd entry{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[16384];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
        closed_ = true;
        // A result of 0 is an orderly close and leaves errno unset, so only a negative one can be
        // a reset.
        reset_ = got < 0 && errno == ECONNRESET;
        return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Returns what has arrived since the connection opened, not just what this call read.
std::string Connection::read_all(std::chrono::milliseconds within) {
    closed_ = reset_ = false;
    const auto until = std::chrono::steady_clock::now() + within;
    while (fd_ >= 0 && read_some(until)) {
    }
    return received_;
}

std::string Connection::read_until(std::string_view marker, std::chrono::milliseconds within) {
    closed_ = reset_ = false;
    const auto until = std::chrono::steady_clock::now() + within;
    // Searches earlier input too: if the marker is already there, the call returns without
    // reading.
    while (fd_ >= 0 && received_.find(marker) == std::string::npos && read_some(until)) {
    }
    return received_;
}

std::string Connection::read_response(std::chrono::milliseconds within) {
    closed_ = reset_ = false;
    const auto until = std::chrono::steady_clock::now() + within;
    // With the head ending at offset 40 and Content-Length 5, the response is whole at 40 + 4 + 5
    // = 49 bytes. Without that header it never counts as whole, and reading goes on to the close
    // or the deadline.
    auto whole = [&] {
        const std::size_t end = received_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const std::string length = header_of(received_, "Content-Length");
        return !length.empty() && received_.size() >= end + 4 + std::stoul(length);
    };
    while (fd_ >= 0 && !whole() && read_some(until)) {
    }
    return received_;
}

// Reads until the server closes, so a connection kept open costs the full default wait.
std::string get(std::uint16_t port, std::string_view target, std::string_view host) {
    Connection connection(port);
    connection.send("GET " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) + "\r\n\r\n");
    return connection.read_all();
}

std::string status_line(std::string_view response) {
    const std::size_t end = response.find("\r\n");
    return end == std::string_view::npos ? std::string() : std::string(response.substr(0, end));
}

std::string body_of(std::string_view response) {
    const std::size_t end = response.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(response.substr(end + 4));
}

// The line break in front of the name ties the match to the start of a header line, so a name
// can't match inside another. Case has to match exactly.
std::string header_of(std::string_view response, std::string_view name) {
    const std::string_view head = response.substr(0, response.find("\r\n\r\n"));
    const std::string prefix = "\r\n" + std::string(name) + ": ";
    const std::size_t at = head.find(prefix);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + prefix.size();
    // The last header has no line break after it within head; find then gives npos and substr
    // stops at the end of head.
    return std::string(head.substr(start, head.find("\r\n", start) - start));
}

}  // namespace tq::overlay::testing
