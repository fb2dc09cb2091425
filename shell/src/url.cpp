/*
 * Takes URLs apart with libcurl's URL API and gives the parts as plain strings, with scheme and
 * host in lower case for later comparison. It also knows the default ports of the web schemes.
 */
#include "tq/shell/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace tq::shell {

namespace {

// libcurl allocates the text, so it is copied and then released with curl_free. A part the URL
// lacks gives nullopt.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

std::string lower(std::string text) {
    // Goes through unsigned char because tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
    // c_str() would end at a zero byte, and only the text before it would be parsed.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::string owned(text);
    std::optional<ParsedUrl> out;
    // The flag admits schemes libcurl cannot transfer, such as an application's own links.
    if (curl_url_set(url, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        ParsedUrl p;
        p.scheme = lower(part(url, CURLUPART_SCHEME).value_or(""));
        p.host = lower(part(url, CURLUPART_HOST).value_or(""));
        p.port = part(url, CURLUPART_PORT).value_or("");
        p.path = part(url, CURLUPART_PATH).value_or("/");
        p.query = part(url, CURLUPART_QUERY).value_or("");
        p.has_userinfo = part(url, CURLUPART_USER).has_value() || part(url, CURLUPART_PASSWORD).has_value();
        p.normalized = part(url, CURLUPART_URL).value_or("");
        if (!p.scheme.empty() && !p.normalized.empty()) out = std::move(p);
    }
    curl_url_cleanup(url);
    return out;
}

std::string_view default_port(std::string_view scheme) noexcept {
    if (scheme == "https" || scheme == "wss") return "443";
    if (scheme == "http" || scheme == "ws") return "80";
    return "";
}

}  // namespace tq::shell
