#pragma once
// A stand-in for the market-data service on 127.0.0.1 and an ephemeral port: a small HTTP/1.1 server on
// its own thread that answers each request through a handler and keeps every request it saw.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tq::tqdp::testing {

struct HttpRequest {
    std::string method;
    /// Path and query, as sent.
    std::string target;
    /// Header names lower-cased.
    std::map<std::string, std::string> headers;
    std::string body;
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    /// Waits this long before answering (for time-outs).
    std::chrono::milliseconds delay{0};
    /// Sent as the Location header when not empty (for redirects).
    std::string location{};
};

class FakeService {
  public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit FakeService(Handler handler);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    /// "http://127.0.0.1:{port}".
    std::string base() const;
    void set_handler(Handler handler);
    std::vector<HttpRequest> requests() const;

    /// An address on 127.0.0.1 where nothing listens.
    static std::string unused_base();

  private:
    void serve();
    /// `connection`: the accepted socket (an int on POSIX, a SOCKET on Windows).
    void answer(std::intptr_t connection);

    /// The listening socket, as `answer` takes one.
    std::intptr_t listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
};

/// Splits an application/x-www-form-urlencoded body into its fields, in order, decoded.
std::vector<std::pair<std::string, std::string>> parse_form(const std::string& body);

}  // namespace tq::tqdp::testing
