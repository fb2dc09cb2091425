#include "tq/tqdp/client.hpp"

#include <curl/curl.h>

#include <mutex>

#include "text.hpp"

namespace tq::tqdp {

namespace {

CURL* easy(void* handle) {
    return static_cast<CURL*>(handle);
}

struct Transfer {
    std::string body;
    std::size_t max_body = 0;
    bool too_large = false;
    const std::function<bool()>* cancelled = nullptr;
    bool aborted = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::size_t room = transfer.max_body - transfer.body.size();
    if (n > room) {
        transfer.body.append(data, room);  // what fits: the start of a long answer
        transfer.too_large = true;
        return 0;  // ends the transfer with a write error
    }
    transfer.body.append(data, n);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (*transfer.cancelled && (*transfer.cancelled)()) {
        transfer.aborted = true;
        return 1;
    }
    return 0;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

TqdpClient::TqdpClient(void* handle, std::string user_agent, const ClientOptions& options)
    : handle_(handle), user_agent_(std::move(user_agent)), options_(options) {}

TqdpClient::~TqdpClient() {
    curl_easy_cleanup(easy(handle_));
}

core::Result<HttpAnswer, std::string> TqdpClient::get(const std::string& url, std::size_t max_body) {
    return perform(url, nullptr, max_body);
}

core::Result<HttpAnswer, std::string> TqdpClient::post_form(const std::string& url, std::string_view form,
                                                            std::size_t max_body) {
    return perform(url, &form, max_body);
}

core::Result<HttpAnswer, std::string> TqdpClient::perform(const std::string& url,
                                                          const std::string_view* form,
                                                          std::size_t max_body) {
    std::lock_guard lock(mutex_);
    CURL* curl = easy(handle_);
    curl_easy_reset(curl);  // keeps the connection cache
    Transfer transfer;
    transfer.max_body = max_body;
    transfer.cancelled = &options_.cancelled;
    char error[CURL_ERROR_SIZE] = {};
    const long timeout = static_cast<long>(options_.timeout.count());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_slist* headers = nullptr;
    if (form) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->data());
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        headers = curl_slist_append(headers, "Expect:");  // no wait for "100 Continue"
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);

    if (code != CURLE_OK) {
        // A form's answer is only shown in part: its start is enough, and the status was read.
        if (transfer.too_large && form && status != 0) return HttpAnswer{status, std::move(transfer.body)};
        if (transfer.too_large)
            return core::err("answer body larger than " + std::to_string(max_body) + " bytes from " + url);
        if (transfer.aborted) return core::err("request to " + url + " cancelled");
        std::string description = curl_easy_strerror(code);
        if (error[0] != '\0') description += std::string(": ") + error;
        return core::err("error sending request for url (" + url + "): " + description);
    }
    return HttpAnswer{status, std::move(transfer.body)};
}

core::Result<std::shared_ptr<TqdpClient>, std::string> build_client(std::string_view user_agent,
                                                                    const ClientOptions& options) {
    if (detail::trim_white_space(user_agent).empty() ||
        user_agent.find("tolvanedata-client") != std::string_view::npos)
        return core::err(std::string("A User-Agent naming this app is required."));
    if (user_agent.find_first_of("\r\n") != std::string_view::npos)
        return core::err(std::string("builder error: the User-Agent holds a line break"));
    global_init();
    CURL* curl = curl_easy_init();
    if (!curl) return core::err(std::string("builder error: the HTTP client library could not be started"));
    return std::shared_ptr<TqdpClient>(new TqdpClient(curl, std::string(user_agent), options));
}

std::string_view reason_phrase(long status) noexcept {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "<unknown status code>";
    }
}

std::string status_description(long status, std::string_view url) {
    return "HTTP status " + std::to_string(status) + " " + std::string(reason_phrase(status)) + " for url (" +
           std::string(url) + ")";
}

void append_form_encoded(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '*' || c == '-' || c == '.' || c == '_';
        if (kept) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
}

}  // namespace tq::tqdp
