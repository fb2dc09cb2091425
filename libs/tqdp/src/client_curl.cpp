// The market-data client's requests through libcurl (TLS through OpenSSL).

#include <curl/curl.h>

#include <mutex>

#include "http_backend.hpp"
#include "tq/tqdp/client.hpp"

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

TqdpClient::~TqdpClient() {
    curl_easy_cleanup(easy(handle_));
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
    // A form is never sent on: a redirect would turn it into a GET of some page that answers 200, or post
    // the challenge's key and solution again wherever the Location points. Its status is the answer.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, form ? 0L : 1L);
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

void* detail::open_http_handle(std::string_view) {
    global_init();
    return curl_easy_init();
}

}  // namespace tq::tqdp
