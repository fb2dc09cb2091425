#pragma once
// The blocking HTTP client (TLS through OpenSSL) of the market-data side: a fixed User-Agent, a time-out
// per request and a bound on every answer body it reads.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tq/core/result.hpp"

namespace tq::tqdp {

struct ClientOptions {
    /// For each request as a whole (connection, TLS, sending and the answer).
    std::chrono::milliseconds timeout{15000};
    /// Asked while a request is under way; when it answers true the request is cut short.
    std::function<bool()> cancelled;
};

/// One HTTP answer.
struct HttpAnswer {
    long status = 0;
    std::string body;
};

/// Requests are serialised on one connection cache; shared by reference counting.
class TqdpClient {
  public:
    ~TqdpClient();
    TqdpClient(const TqdpClient&) = delete;
    TqdpClient& operator=(const TqdpClient&) = delete;

    /// GET; the error is the client's description of a transport failure (an answer body longer than
    /// `max_body` counts as one).
    core::Result<HttpAnswer, std::string> get(const std::string& url, std::size_t max_body);
    /// POST of an application/x-www-form-urlencoded body; an answer body longer than `max_body` is cut
    /// there (the rest is not read).
    core::Result<HttpAnswer, std::string> post_form(const std::string& url, std::string_view form,
                                                    std::size_t max_body);

    const std::string& user_agent() const noexcept { return user_agent_; }

  private:
    friend core::Result<std::shared_ptr<TqdpClient>, std::string> build_client(std::string_view user_agent,
                                                                               const ClientOptions& options);
    TqdpClient(void* handle, std::string user_agent, const ClientOptions& options);
    core::Result<HttpAnswer, std::string> perform(const std::string& url, const std::string_view* form,
                                                  std::size_t max_body);

    std::mutex mutex_;
    void* handle_;  // the CURL easy handle
    std::string user_agent_;
    ClientOptions options_;
};

/// "A User-Agent naming this app is required." for a blank User-Agent or one naming the service's own
/// client ("tolvanedata-client"); else the client, or the client library's description of its failure.
core::Result<std::shared_ptr<TqdpClient>, std::string> build_client(std::string_view user_agent,
                                                                    const ClientOptions& options = {});

/// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(long status) noexcept;

/// "HTTP status {code} {reason} for url ({url})": the client's description of a 4xx or 5xx answer.
std::string status_description(long status, std::string_view url);

/// application/x-www-form-urlencoded text of one value: letters, digits and "*-._" kept, space as "+",
/// every other byte percent-encoded.
void append_form_encoded(std::string& out, std::string_view value);

}  // namespace tq::tqdp
