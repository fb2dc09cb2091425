/*
 * Runs a small HTTP server on the loopback interface for tests. The constructor opens the listener
 * and starts one thread, where serve() accepts connections and answer() reads one request, records
 * it, asks the handler for a reply and sends it before the connection is closed. Connections are
 * handled one after another, so a slow reply delays the next. The mutex guards the handler and the
 * recorded requests, which the test's threads may use at the same time, and a stop flag polled by
 * the server thread ends it.
 */
#include "tq/tqdp/testing/fake_service.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cctype>
#include <mutex>
#include <stdexcept>

namespace tq::tqdp::testing {

namespace {

// The few socket calls that differ between Winsock and POSIX.
#ifdef _WIN32
using Socket = SOCKET;
void close_socket(Socket s) {
    ::closesocket(s);
}
// Above 0 means there is something to read or the connection has ended, 0 means the time ran out,
// and below 0 is an error.
int wait_readable(Socket s, int ms) {
    WSAPOLLFD waiting{s, POLLRDNORM, 0};
    return ::WSAPoll(&waiting, 1, ms);
}
Socket accept_connection(Socket listener) {
    return ::accept(listener, nullptr, nullptr);
}
bool valid(Socket s) {
    return s != INVALID_SOCKET;
}
long send_some(Socket s, const char* data, std::size_t size) {
    return ::send(s, data, static_cast<int>(size), 0);
}
long receive_some(Socket s, char* data, std::size_t size) {
    return ::recv(s, data, static_cast<int>(size), 0);
}
// Winsock must be started before any other socket call; once_flag makes that happen a single time
// even with several services or threads.
void start_sockets() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}
#else
using Socket = int;
void close_socket(Socket s) {
    ::close(s);
}
int wait_readable(Socket s, int ms) {
    pollfd waiting{s, POLLIN, 0};
    return ::poll(&waiting, 1, ms);
}
Socket accept_connection(Socket listener) {
    // Close-on-exec keeps child processes from inheriting the connection and holding it open.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
bool valid(Socket s) {
    return s >= 0;
}
long send_some(Socket s, const char* data, std::size_t size) {
    // Without MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE and end the
    // test process; with it, send just returns an error.
    return ::send(s, data, size, MSG_NOSIGNAL);
}
long receive_some(Socket s, char* data, std::size_t size) {
    return ::recv(s, data, size, 0);
}
void start_sockets() {}
#endif

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns a socket that is already listening and stores its port in `port`. Throws
// std::runtime_error on failure, after closing a socket that could not be bound.
Socket open_listener(int& port) {
    start_sockets();
#ifdef _WIN32
    const Socket fd = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
    const Socket fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    if (!valid(fd)) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, which getsockname reads back below; tests running
    // side by side therefore do not collide.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        close_socket(fd);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string form_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A plus sign is a space in form encoding; a literal plus arrives as %2B.
        if (text[i] == '+') {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. A percent sign without two hex digits
            // after it, as in "5%" or "%zz", is kept as it stands.
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

FakeService::FakeService(Handler handler) : handler_(std::move(handler)) {
    // The socket and port must be set before the thread starts, because serve() reads the listener
    // at once. Clients may connect as soon as the constructor returns.
    listener_ = static_cast<std::intptr_t>(open_listener(port_));
    thread_ = std::thread([this] { serve(); });
}

FakeService::~FakeService() {
    // The order matters: the thread must see the flag and end before the listener is closed, or it
    // could poll a descriptor that is closed or already reused. The join also waits for an answer
    // in progress.
    stop_.store(true);
    thread_.join();
    close_socket(static_cast<Socket>(listener_));
}

std::string FakeService::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeService::set_handler(Handler handler) {
    // A request being answered keeps the handler it copied; the new one applies from the next
    // request on.
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<HttpRequest> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string FakeService::unused_base() {
    int port = 0;
    const Socket fd = open_listener(port);
    close_socket(fd);  // nothing listens there any more; connections are refused
    return "http://127.0.0.1:" + std::to_string(port);
}

void FakeService::serve() {
    const auto listener = static_cast<Socket>(listener_);
    while (!stop_.load()) {
        // The short wait bounds how long the destructor stays blocked on an idle server, as the
        // stop flag is looked at about every 20 ms.
        if (wait_readable(listener, 20) <= 0) continue;
        const Socket connection = accept_connection(listener);
        if (!valid(connection)) continue;
        answer(static_cast<std::intptr_t>(connection));
        close_socket(connection);
    }
}

void FakeService::answer(std::intptr_t socket) {
    const auto connection = static_cast<Socket>(socket);
    std::string data;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    // Appends whatever has arrived to `data`. It gives false on an error, when the client closes,
    // or after two seconds of silence, and answer() then returns without recording the request or
    // replying.
    auto read_more = [&] {
        if (wait_readable(connection, 2000) <= 0) return false;
        const long n = receive_some(connection, buffer, sizeof buffer);
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos)
        if (!read_more()) return;

    HttpRequest request;
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = request_line.substr(0, first_space);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from position 4 give
    // "/a".
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    // Each pass starts behind the previous line break and stops after the line that has none
    // following it, since the blank line was cut off with the head. A repeated header keeps its
    // last value.
    while (line_end != std::string::npos && line_end < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line =
            head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        request.headers[lower(line.substr(0, colon))] = value;
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
        length = std::stoul(it->second);
    // The body may come in several pieces. The four bytes of the blank line are already in `data`,
    // so the subtraction cannot wrap; without a Content-Length the body is empty.
    while (data.size() - (head_end + 4) < length)
        if (!read_more()) return;
    request.body = data.substr(head_end + 4, length);

    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so a test can see the request while the reply is still
        // delayed.
        requests_.push_back(request);
        // Copied so that it runs without the mutex: a handler may call requests() or set_handler()
        // without deadlocking.
        handler = handler_;
    }
    const HttpReply reply = handler ? handler(request) : HttpReply{404, "", "text/plain", {}};
    const auto until = std::chrono::steady_clock::now() + reply.delay;
    // Sleeps in small steps so that destroying the service cuts a long delay short.
    while (std::chrono::steady_clock::now() < until && !stop_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n" +
                      "Content-Type: " + reply.content_type + "\r\n" +
                      (reply.location.empty() ? std::string() : "Location: " + reply.location + "\r\n") +
                      "Content-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.body;
    std::size_t sent = 0;
    // One send may take only part of the reply, so the rest is offered again until all is out or
    // the client is gone.
    while (sent < out.size()) {
        const long n = send_some(connection, out.data() + sent, out.size() - sent);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Splits before decoding, so an encoded "&" or "=" stays inside its field. "a=1&b" gives ("a",
// "1") and ("b", ""); only the first "=" of a pair divides it.
std::vector<std::pair<std::string, std::string>> parse_form(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    // The comparison includes the end, so an empty body gives one pair of empty strings and a
    // trailing "&" adds one.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const auto equals = pair.find('=');
        fields.emplace_back(form_decode(pair.substr(0, equals)), equals == std::string::npos
                                                                     ? std::string()
                                                                     : form_decode(pair.substr(equals + 1)));
        start = end + 1;
    }
    return fields;
}

}  // namespace tq::tqdp::testing
