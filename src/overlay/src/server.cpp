#include "tq/overlay/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pending_connections.hpp"
#include "socket.hpp"
#include "tq/core/thread_name.hpp"
#include "tq/overlay/files.hpp"
#include "tq/overlay/request_head.hpp"

namespace tq::overlay {

using detail::Clock;
using detail::CompleteHead;
using detail::Fd;
using std::chrono::milliseconds;

/// One per server, shared by its accept thread and all its client threads.
struct OverlayServerShared {
    std::string token;
    std::shared_ptr<OverlayViewSlot> view;
    std::atomic<bool> stop{false};
    std::atomic<unsigned> clients{0};
    std::uint16_t port = 0;
    OverlayServerOptions options;
    /// Wakes the accept thread at stop, so it never sleeps through one.
    Fd wake;

    // Client threads that finished their connection wait here for the next one until the server stops,
    // since starting a thread costs far more than waking one on a loaded machine. Each still serves one
    // connection at a time.
    std::mutex pool_mutex;
    std::condition_variable pool_work;
    std::vector<CompleteHead> pool_queue;
    unsigned pool_idle = 0;
    /// Client threads alive, idle ones included; never more than `max_overlay_clients`.
    unsigned pool_threads = 0;
    bool pool_closing = false;

    void log(OverlayLogLevel level, std::string_view message) const {
        if (options.log) options.log(level, message);
    }
};

namespace {

constexpr std::string_view fixed_headers =
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "X-Content-Type-Options: nosniff\r\n";

constexpr milliseconds accept_pause{100};
/// Connections accepted at most in one turn of the accept loop, so the heads being read get their turn.
constexpr int accepts_per_turn = 32;
/// Answered connections whose input is still being dropped; more close at once.
constexpr std::size_t max_lingering = 64;

struct Answer {
    std::string_view status;
    std::string_view content_type;
    std::string_view body;
};

constexpr Answer bad_request{"400 Bad Request", "text/plain", "Bad request"};
constexpr Answer unknown_host{"403 Forbidden", "text/plain; charset=utf-8", "Unknown host"};
constexpr Answer get_only{"405 Method Not Allowed", "text/plain; charset=utf-8", "GET only"};
constexpr Answer out_of_date{"401 Unauthorized", "text/plain; charset=utf-8",
                             "This overlay link is out of date"};
constexpr Answer not_found{"404 Not Found", "text/plain; charset=utf-8", "Not found"};
constexpr Answer busy{"503 Service Unavailable", "text/plain", "Busy"};

std::string response_head(std::string_view status, std::string_view content_type, std::size_t body_size) {
    std::string head;
    head.reserve(256);
    head.append("HTTP/1.1 ").append(status).append("\r\n");
    head.append("Content-Type: ").append(content_type).append("\r\n");
    head.append("Content-Length: ").append(std::to_string(body_size)).append("\r\n");
    head.append(fixed_headers);
    head.append("Connection: close\r\n\r\n");
    return head;
}

// Compares every byte pair, so the time taken does not depend on where a difference lies.
bool token_matches(std::string_view presented, std::string_view expected) noexcept {
    if (presented.size() != expected.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        difference |= static_cast<unsigned>(static_cast<unsigned char>(presented[i]) ^
                                            static_cast<unsigned char>(expected[i]));
    }
    return difference == 0;
}

bool host_accepted(std::string_view host, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    return equals_ignoring_ascii_case(host, "127.0.0.1" + suffix) ||
           equals_ignoring_ascii_case(host, "localhost" + suffix);
}

// One of the 16 places, taken by the accept thread for a connection whose head came whole, and given back
// once. It goes back as soon as the answer is about to go out whole: a client that reconnects the moment it
// has read the answer must find it free, while the thread still finishes its last write and the close.
class Place {
  public:
    explicit Place(std::atomic<unsigned>& clients) : clients_(clients) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { free(); }
    void free() {
        if (!freed_) clients_.fetch_sub(1);
        freed_ = true;
    }

  private:
    std::atomic<unsigned>& clients_;
    bool freed_ = false;
};

// ---- the event stream -----------------------------------------------------------------------------------

constexpr std::string_view stream_head =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/event-stream\r\n"
    "Cache-Control: no-store\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Connection: keep-alive\r\n"
    "\r\n"
    ": ready\n\n";

iovec piece(std::string_view text) noexcept {
    return {const_cast<char*>(text.data()), text.size()};
}

// One "view" event of the text, as pieces pointing into the shared text: one data line per line of it.
void event_pieces(std::string_view text, std::vector<iovec>& out) {
    out.clear();
    out.push_back(piece("event: view\n"));
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(piece("data: "));
        out.push_back(piece(line));
        out.push_back(piece("\n"));
    }
    out.push_back(piece("\n"));
}

// The client closed its side: its end of input arrived, or the connection failed.
bool client_gone(int fd) {
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::error_code run_event_stream(int fd, const OverlayServerShared& shared) {
    if (auto error = detail::send_all(fd, stream_head)) return error;
    OverlayViewSlot& slot = *shared.view;
    std::uint64_t last_version = 0;
    std::vector<iovec> pieces;
    const auto check =
        std::max(milliseconds(1), std::min(shared.options.closed_check, shared.options.keep_alive));
    while (!shared.stop.load()) {
        std::shared_ptr<const std::string> view;
        // The wait for a new view looks at the connection between short steps (without the slot's lock), so
        // a client that went away frees its place at once rather than at the next ping.
        const auto until = Clock::now() + shared.options.keep_alive;
        for (;;) {
            {
                std::unique_lock lock(slot.mutex);
                auto fresh = [&] { return slot.view && slot.version != last_version; };
                const auto now = Clock::now();
                if (now < until)
                    slot.changed.wait_for(lock, std::min<Clock::duration>(check, until - now), fresh);
                if (fresh()) {
                    view = slot.view;
                    last_version = slot.version;
                    break;
                }
                if (Clock::now() >= until) break;
            }
            if (client_gone(fd)) return {};
        }
        std::error_code error;
        if (view) {
            event_pieces(*view, pieces);
            error = detail::send_all_vectored(fd, pieces);
        } else {
            error = detail::send_all(fd, ": ping\n\n");
        }
        if (error) return error;
    }
    return {};
}

// ---- one connection -------------------------------------------------------------------------------------

// Serves the one request of a connection, whose head arrived whole; the result is the first write error, if
// any. The place goes back before an answer that ends the connection is written, unless request bytes are
// left to drain, which keep it until the drain is over.
std::error_code serve(int fd, std::string_view head_bytes, const OverlayServerShared& shared, Place& place) {
    auto respond = [&](std::string_view status, std::string_view content_type, std::string_view body) {
        if (!detail::has_unread_input(fd)) place.free();
        return write_http_response(fd, status, content_type, body);
    };
    auto write_answer = [&](const Answer& answer) {
        return respond(answer.status, answer.content_type, answer.body);
    };
    const auto head = parse_request_head(head_bytes);
    if (!head) return write_answer(bad_request);
    if (!head->host || !host_accepted(*head->host, shared.port)) return write_answer(unknown_host);
    if (head->method != "GET") return write_answer(get_only);
    const OverlayFile* file = find_overlay_file(head->path);
    const bool events = head->path == "/events";
    if (!file && !events) return write_answer(not_found);
    if ((events || file->needs_token) && !(head->token && token_matches(*head->token, shared.token))) {
        return write_answer(out_of_date);
    }
    if (events) return run_event_stream(fd, shared);
    return respond("200 OK", file->content_type, file->bytes);
}

// Serves the connection's request; the caller closes it.
void overlay_client(const CompleteHead& request, const OverlayServerShared& shared, Place& place) {
    const int connection = request.fd.get();
    detail::set_send_timeout(connection, shared.options.send_timeout);
    const std::error_code error = serve(connection, request.head, shared, place);
    if (error && error != std::errc::connection_reset && error != std::errc::broken_pipe) {
        shared.log(OverlayLogLevel::debug, "overlay: client dropped: " + error.message());
    }
    if (detail::has_unread_input(connection)) detail::drain(connection, shared.options.drain_time);
}

// Serves `first`, then every connection handed to this thread while it waits idle, until the server stops.
void client_thread(CompleteHead first, std::shared_ptr<OverlayServerShared> shared) {
    tq::core::name_this_thread("overlay-client");
    CompleteHead request = std::move(first);
    while (true) {
        {
            Place place(shared->clients);
            overlay_client(request, *shared, place);
            // A place still held (an event stream, a drained connection) goes back before the close, so a
            // client that reconnects the moment it sees the close finds it.
        }
        std::unique_lock lock(shared->pool_mutex);
        ++shared->pool_idle;
        request = {};
        shared->pool_work.wait(lock, [&] { return !shared->pool_queue.empty() || shared->pool_closing; });
        --shared->pool_idle;
        if (shared->pool_queue.empty()) {
            --shared->pool_threads;
            return;
        }
        request = std::move(shared->pool_queue.back());
        shared->pool_queue.pop_back();
    }
}

// Hands the connection to an idle client thread, or starts a new one; false when no thread could take it.
// With 16 threads alive one of them has given its place back and is finishing its last answer: the
// connection waits for it.
bool hand_to_client_thread(CompleteHead& request, const std::shared_ptr<OverlayServerShared>& shared) {
    {
        std::lock_guard lock(shared->pool_mutex);
        if (shared->pool_idle > shared->pool_queue.size() || shared->pool_threads >= max_overlay_clients) {
            shared->pool_queue.push_back(std::move(request));
            shared->pool_work.notify_one();
            return true;
        }
        ++shared->pool_threads;
    }
    try {
        std::thread(client_thread, std::move(request), shared).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard lock(shared->pool_mutex);
        --shared->pool_threads;
        return false;
    }
}

// ---- the accept thread ----------------------------------------------------------------------------------

// Everything the accept thread keeps between turns of its loop.
struct AcceptLoop {
    Fd listener;
    std::shared_ptr<OverlayServerShared> shared;
    detail::HeadReaders heads{max_overlay_head_readers};
    detail::Lingering lingering{max_lingering};
    /// After an accept error the listener rests until then.
    Clock::time_point listen_again{};

    // An answer of the accept thread goes out in one write that never blocks (it fits any fresh
    // connection's send buffer); the connection's input is then dropped until the peer closes.
    void answer_and_close(Fd connection, const Answer& answer) {
        (void)detail::send_all(
            connection.get(),
            response_head(answer.status, answer.content_type, answer.body.size()) + std::string(answer.body),
            MSG_DONTWAIT);
        lingering.add(std::move(connection), Clock::now() + shared->options.drain_time);
    }

    // Takes every waiting connection (a few dozen a turn at most) into the head readers.
    void accept_waiting(std::vector<CompleteHead>& complete, std::vector<Fd>& failed) {
        for (int n = 0; n < accepts_per_turn; ++n) {
            Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!connection) {
                const int error = errno;
                if (error == EINTR) continue;
                if (error != EAGAIN && error != EWOULDBLOCK) {
                    shared->log(OverlayLogLevel::warn,
                                "overlay: accept failed: " +
                                    std::error_code(error, std::system_category()).message());
                    listen_again = Clock::now() + accept_pause;
                }
                return;
            }
            // Each event goes out in one write; none should wait for the answer to the one before.
            const int on = 1;
            ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            heads.add(std::move(connection), Clock::now() + shared->options.head_timeout, complete, failed);
        }
    }

    // A whole head takes one of the places and goes to a client thread, or is answered "Busy".
    void dispatch(CompleteHead request) {
        if (shared->clients.fetch_add(1) >= max_overlay_clients) {
            shared->clients.fetch_sub(1);
            answer_and_close(std::move(request.fd), busy);
            return;
        }
        // The client thread writes with blocking calls bounded by the send time-out.
        const int flags = ::fcntl(request.fd.get(), F_GETFL);
        if (flags >= 0) ::fcntl(request.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
        if (!hand_to_client_thread(request, shared)) {
            shared->log(OverlayLogLevel::warn, "overlay: could not start a client thread");
            request.fd.reset();
            shared->clients.fetch_sub(1);
        }
    }

    /// Connections it still looks after: heads arriving, answers whose input is being dropped.
    bool pending() const noexcept { return heads.size() > 0 || !lingering.empty(); }

    // One turn: waits for a new connection, input on a pending one, a time running out or the stop wake-up
    // (at most one accept pause), then deals with what came. Once the server has stopped it only finishes
    // the connections it holds.
    void turn() {
        const bool stopped = shared->stop.load();
        const bool listening = !stopped && listener && Clock::now() >= listen_again;
        std::vector<pollfd> fds;
        fds.push_back({stopped ? -1 : shared->wake.get(), POLLIN, 0});
        fds.push_back({listening ? listener.get() : -1, POLLIN, 0});
        const std::size_t first_head = fds.size();
        heads.poll_entries(fds);
        const std::size_t first_lingering = fds.size();
        lingering.poll_entries(fds);
        const auto timeout = lingering.next_timeout(heads.next_timeout(accept_pause));
        if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) < 0 && errno != EINTR) {
            std::this_thread::sleep_for(accept_pause);
            return;
        }
        std::vector<CompleteHead> complete;
        std::vector<Fd> failed;
        heads.service(fds, first_head, complete, failed);
        lingering.service(fds, first_lingering);
        if (listening && fds[1].revents != 0) accept_waiting(complete, failed);
        for (CompleteHead& request : complete)
            dispatch(std::move(request));
        for (Fd& connection : failed)
            answer_and_close(std::move(connection), bad_request);
    }
};

// After a stop: the heads still arriving are read to their end (or their time) and served as one request
// each, as a client still sending its request is owed; the answered connections are drained.
void finish_pending(AcceptLoop loop) {
    tq::core::name_this_thread("overlay-client");
    while (loop.pending())
        loop.turn();
}

// Request heads are read here, on one poll loop, before a connection takes a place: connections that are
// slow to send their head cannot keep the places from the requests that arrived whole.
void overlay_accept_loop(Fd listener, std::shared_ptr<OverlayServerShared> shared) {
    tq::core::name_this_thread("overlay-server");
    AcceptLoop loop{std::move(listener), std::move(shared)};
    while (!loop.shared->stop.load())
        loop.turn();
    // The port is free at once for a server that follows; what the loop still holds is finished apart.
    loop.listener.reset();
    if (!loop.pending()) return;
    try {
        std::thread(finish_pending, std::move(loop)).detach();
    } catch (const std::system_error&) {
        // No thread: the connections close unanswered, as they would have without one.
    }
}

}  // namespace

std::error_code write_http_response(int connection, std::string_view status, std::string_view content_type,
                                    std::string_view body) {
    if (auto error = detail::send_all(connection, response_head(status, content_type, body.size())))
        return error;
    return detail::send_all(connection, body);
}

OverlayServer::OverlayServer(std::shared_ptr<OverlayServerShared> shared, std::thread accept,
                             std::uint16_t port)
    : shared_(std::move(shared)), accept_(std::move(accept)), port_(port) {}

OverlayServer& OverlayServer::operator=(OverlayServer&& other) noexcept {
    if (this != &other) {
        stop_overlay_server(*this);
        shared_ = std::move(other.shared_);
        accept_ = std::move(other.accept_);
        port_ = other.port_;
    }
    return *this;
}

OverlayServer::~OverlayServer() {
    stop_overlay_server(*this);
}

unsigned OverlayServer::clients() const noexcept {
    return shared_ ? shared_->clients.load() : 0;
}

tq::core::Result<OverlayServer, std::error_code> start_overlay_server(std::uint16_t port, std::string token,
                                                                      std::shared_ptr<OverlayViewSlot> view,
                                                                      const OverlayServerOptions& options) {
    using tq::core::err;
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return err(detail::last_error());
    // A restart on the same port must not fail while the old server's connections sit in TIME_WAIT; a port
    // another program listens on still fails to bind.
    const int on = 1;
    if (::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        return err(detail::last_error());
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0) {
        return err(detail::last_error());
    }
    const int flags = ::fcntl(listener.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return err(detail::last_error());
    socklen_t length = sizeof address;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return err(detail::last_error());
    }
    auto shared = std::make_shared<OverlayServerShared>();
    shared->token = std::move(token);
    shared->view = std::move(view);
    shared->port = ntohs(address.sin_port);
    shared->options = options;
    shared->wake = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!shared->wake) return err(detail::last_error());
    std::thread accept;
    try {
        accept = std::thread(overlay_accept_loop, std::move(listener), shared);
    } catch (const std::system_error& e) {
        return err(e.code());
    }
    const std::uint16_t bound = shared->port;
    return OverlayServer(std::move(shared), std::move(accept), bound);
}

void stop_overlay_server(OverlayServer& server) {
    if (!server.shared_) return;
    OverlayServerShared& shared = *server.shared_;
    shared.stop.store(true);
    const std::uint64_t one = 1;
    (void)!::write(shared.wake.get(), &one, sizeof one);
    {
        // Taking the lock orders the flag before any waiter's next look at its condition.
        std::lock_guard lock(shared.view->mutex);
    }
    shared.view->changed.notify_all();
    if (server.accept_.joinable()) server.accept_.join();
    {
        std::lock_guard lock(shared.pool_mutex);
        shared.pool_closing = true;
    }
    shared.pool_work.notify_all();
    server.shared_.reset();
}

}  // namespace tq::overlay
