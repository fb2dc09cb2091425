/*
 * Puts the checks and texts shared by both HTTP backends in front of them. build_client tests the
 * User-Agent before it opens a platform handle, so a refused name leaves nothing to release, and
 * hands the handle to a TqdpClient. Both kinds of request then go through perform, which each
 * backend defines for its own library. The functions for status texts and form encoding keep no
 * state and can be called without a client.
 */
#include "tq/tqdp/client.hpp"

#include "http_backend.hpp"
#include "text.hpp"

namespace tq::tqdp {

// Takes over the handle: the destructor in the backend closes it, so the caller must not.
TqdpClient::TqdpClient(void* handle, std::string user_agent, const ClientOptions& options)
    : handle_(handle), user_agent_(std::move(user_agent)), options_(options) {}

// The null form is what makes perform send a GET and follow redirects.
core::Result<HttpAnswer, std::string> TqdpClient::get(const std::string& url, std::size_t max_body) {
    return perform(url, nullptr, max_body);
}

core::Result<HttpAnswer, std::string> TqdpClient::post_form(const std::string& url, std::string_view form,
                                                            std::size_t max_body) {
    // The pointer alone selects POST, so an empty form is still posted, with a body of zero bytes.
    // It points at this call's own parameter, which lives until perform returns. The text must
    // already be encoded, since perform sends it as it is.
    return perform(url, &form, max_body);
}

core::Result<std::shared_ptr<TqdpClient>, std::string> build_client(std::string_view user_agent,
                                                                    const ClientOptions& options) {
    // A name of nothing but white space counts as missing. The second test is case-sensitive and
    // matches anywhere in the text.
    if (detail::trim_white_space(user_agent).empty() ||
        user_agent.find("tolvanedata-client") != std::string_view::npos)
        return core::err(std::string("A User-Agent naming this app is required."));
    // The name becomes a header line, where a line break would end it and start another header.
    if (user_agent.find_first_of("\r\n") != std::string_view::npos)
        return core::err(std::string("builder error: the User-Agent holds a line break"));
    // The WinHTTP backend fixes the name on the session here; the curl backend ignores the
    // argument and sets the stored name on each request.
    void* handle = detail::open_http_handle(user_agent);
    if (!handle) return core::err(std::string("builder error: the HTTP client library could not be started"));
    return std::shared_ptr<TqdpClient>(new TqdpClient(handle, std::string(user_agent), options));
}

// The views point at string literals, so they stay valid for the whole run. A number not listed,
// such as 306 or the 0 of a request without an answer, gets the placeholder text and never an
// empty one.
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

// Status 404 with url "/x" gives "HTTP status 404 Not Found for url (/x)".
std::string status_description(long status, std::string_view url) {
    return "HTTP status " + std::to_string(status) + " " + std::string(reason_phrase(status)) + " for url (" +
           std::string(url) + ")";
}

// Appends without clearing, so a caller can write a key and "=" first and the value after. Works
// byte by byte: "a b&é" in UTF-8 becomes "a+b%26%C3%A9".
void append_form_encoded(std::string& out, std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : value) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside the hex
        // table.
        const auto c = static_cast<unsigned char>(ch);
        // Explicit ranges keep the result independent of the locale. Everything else is escaped,
        // "~" included.
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '*' || c == '-' || c == '.' || c == '_';
        if (kept) {
            out += ch;
        } else if (c == ' ') {
            // A real "+" goes through the branch below as "%2B", so the two stay distinct.
            out += '+';
        } else {
            out += '%';
            // High half first: "&" is 0x26, so the digits are hex[2] and hex[6], giving "%26".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
}

}  // namespace tq::tqdp
