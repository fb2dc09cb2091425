#pragma once
// A raw HTTP client over loopback sockets for the overlay tests: it sends exact bytes and reads exactly
// what the server answers.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tq::overlay::testing {

/// One TCP connection to 127.0.0.1.
class Connection {
  public:
    /// Connects; `receive_buffer` > 0 shrinks the socket's receive buffer first (a reader that lags).
    explicit Connection(std::uint16_t port, int receive_buffer = 0);
    Connection(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool connected() const noexcept { return fd_ >= 0; }
    /// Sends all bytes; false when the connection refused them.
    bool send(std::string_view bytes);
    /// Reads until the server closes the connection or `within` passes; `closed` tells which.
    std::string read_all(std::chrono::milliseconds within = std::chrono::seconds(5));
    /// Reads until what was received holds `marker`, the connection closes or `within` passes.
    std::string read_until(std::string_view marker,
                           std::chrono::milliseconds within = std::chrono::seconds(5));
    /// Reads until one response has arrived whole by its Content-Length (as a browser does, without
    /// waiting for the close), the connection closes or `within` passes.
    std::string read_response(std::chrono::milliseconds within = std::chrono::seconds(5));
    /// Whether the last read ended because the server closed the connection (rather than a time-out).
    bool closed() const noexcept { return closed_; }
    /// Whether the last read ended with a reset from the server.
    bool reset() const noexcept { return reset_; }
    /// Everything received so far.
    const std::string& received() const noexcept { return received_; }

  private:
    bool read_some(std::chrono::steady_clock::time_point until);

    int fd_ = -1;
    std::string received_;
    bool closed_ = false;
    bool reset_ = false;
};

/// A GET of `target` with the given Host line, answered whole.
std::string get(std::uint16_t port, std::string_view target, std::string_view host);

/// The status line of a response ("HTTP/1.1 200 OK"), or "" when there is none.
std::string status_line(std::string_view response);
/// The body after the head's empty line.
std::string body_of(std::string_view response);
/// The value of a header of the response head, or "" when it is absent.
std::string header_of(std::string_view response, std::string_view name);

}  // namespace tq::overlay::testing
