#pragma once
// The page's HTTP client: one request per fetch, run on a thread of its own. Every address, the first and
// each redirect, must pass the scope check before any byte goes out; the answer is bounded in size and time.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "tq/shell/url.hpp"

namespace tq::shell {

struct HttpLimits {
    std::size_t max_body_bytes = 64u << 20;
    long total_timeout_ms = 120000;
    long default_connect_timeout_ms = 30000;
};

class HttpClient {
  public:
    using Admit = std::function<bool(const ParsedUrl&)>;
    /// Called once from the request's thread: a JSON text of the answer, or a failure text.
    using Done = std::function<void(bool ok, std::string result)>;

    explicit HttpClient(HttpLimits limits = {}) : limits_(limits) {}
    ~HttpClient();

    /// Starts `fetch` with the page's arguments (rid, method, url, headers, body, maxRedirections,
    /// connectTimeout). A URL that `admit` refuses fails at once without touching the network.
    void fetch(const nlohmann::json& args, Admit admit, Done done);
    /// The pending fetch with this id fails with "Request cancelled".
    void cancel(std::uint64_t rid);

  private:
    HttpLimits limits_;
    // Shared with the request threads, which may outlive the client at exit.
    struct Registry {
        std::mutex mutex;
        std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> cancelled;
    };
    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

}  // namespace tq::shell
