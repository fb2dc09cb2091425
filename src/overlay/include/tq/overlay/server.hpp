#pragma once
// The overlay's HTTP/1.1 server on 127.0.0.1: the overlay page, its script and fonts from memory, and the
// published view as an event stream. One accept thread per server, which also reads the request heads on its
// poll loop; each connection whose head arrived whole is served by a client thread of its own (a thread that
// finished one waits to serve the next), one request per connection, at most 16 connections in service.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "tq/core/result.hpp"
#include "tq/overlay/view_slot.hpp"

namespace tq::overlay {

enum class OverlayLogLevel { debug, warn };

/// The log target of every line the server logs.
inline constexpr std::string_view overlay_server_log_target = "tq_manager_lib::overlay::server";

/// Receives the server's log lines (level and message). Called from the server's threads.
using OverlayLog = std::function<void(OverlayLogLevel, std::string_view message)>;

/// Connections served at once; one more is answered "503 Service Unavailable".
inline constexpr unsigned max_overlay_clients = 16;

/// Connections whose request head is still arriving; one more pushes the oldest that has sent nothing yet
/// (else the oldest) out with "400 Bad Request". They hold no place of the 16.
inline constexpr std::size_t max_overlay_head_readers = 64;

/// The server's time limits. The defaults are the product's; tests shorten them.
struct OverlayServerOptions {
    /// The whole request head must arrive within this time, else the answer is 400.
    std::chrono::milliseconds head_timeout{5000};
    /// An event stream without a new view sends ": ping" after this long.
    std::chrono::milliseconds keep_alive{15000};
    /// How often a waiting event stream looks whether its client has closed the connection, which then
    /// ends the stream and frees its place.
    std::chrono::milliseconds closed_check{200};
    /// One write to a client that makes no progress for this long fails, so a stalled reader cannot hold
    /// its thread for ever.
    std::chrono::milliseconds send_timeout{30000};
    /// How long the input of a connection closed with unread request bytes is read and dropped after its
    /// answer, so the client reads the answer rather than a reset.
    std::chrono::milliseconds drain_time{500};
    /// Where log lines go; empty logs nothing.
    OverlayLog log;
};

struct OverlayServerShared;

/// A running server. Move-only; destroying a running server stops it.
class OverlayServer {
  public:
    OverlayServer(OverlayServer&&) noexcept = default;
    OverlayServer& operator=(OverlayServer&& other) noexcept;
    OverlayServer(const OverlayServer&) = delete;
    OverlayServer& operator=(const OverlayServer&) = delete;
    ~OverlayServer();

    /// The port the listener is bound to.
    std::uint16_t port() const noexcept { return port_; }
    /// Connections being served by a client thread right now (event streams included).
    unsigned clients() const noexcept;

  private:
    friend tq::core::Result<OverlayServer, std::error_code> start_overlay_server(
        std::uint16_t, std::string, std::shared_ptr<OverlayViewSlot>, const OverlayServerOptions&);
    friend void stop_overlay_server(OverlayServer&);
    OverlayServer(std::shared_ptr<OverlayServerShared> shared, std::thread accept, std::uint16_t port);

    std::shared_ptr<OverlayServerShared> shared_;
    std::thread accept_;
    std::uint16_t port_ = 0;
};

/// Binds 127.0.0.1:`port` (0 lets the system choose), and starts the "overlay-server" thread. The error is
/// the system's error of the bind, a socket setting or the thread start; std::errc::address_in_use when the
/// port is taken.
tq::core::Result<OverlayServer, std::error_code> start_overlay_server(
    std::uint16_t port, std::string token, std::shared_ptr<OverlayViewSlot> view,
    const OverlayServerOptions& options = {});

/// Sets the stop flag, wakes the view's waiters and returns once the accept thread has ended and the
/// listener is closed. Client threads are not waited for: an event stream ends at its next turn, after at
/// most one keep-alive interval, and a request whose head is still arriving is finished and served within
/// its head time. Stopping a stopped server does nothing.
void stop_overlay_server(OverlayServer& server);

/// Writes one complete response with the fixed headers: the head in one write, then the body in a second.
/// The result is the first write error, if any.
std::error_code write_http_response(int connection, std::string_view status, std::string_view content_type,
                                    std::string_view body);

}  // namespace tq::overlay
