/*
 * Runs HTTP requests for a caller that passes JSON arguments and gets one answer through `done`.
 * `fetch` checks the address and reads the options on the calling thread, then hands copies to a
 * detached worker. The worker makes one libcurl transfer per hop and follows redirects itself, so
 * that `admit` sees every address before it is contacted. The curl callbacks gather the response
 * in a `Transfer`, which ends up as a JSON text. The registry shared with the workers maps a
 * request's `rid` to its cancel flag, which links `cancel` and the destructor to running
 * transfers.
 */
#include "tq/shell/http_client.hpp"

#include <curl/curl.h>

#include <thread>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/shell/protocol.hpp"

namespace tq::shell {

namespace {

// What the curl callbacks gather for one request. It lives on the worker's stack across all hops,
// so what a redirect response left must be cleared before the next one counts.
struct Transfer {
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string status_line;
    std::size_t max_body = 0;
    bool too_large = false;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Checked before appending, so the body never grows past `max_body`. Returning less than `n`
    // makes curl abort with a write error; `too_large` lets `fetch` report the real reason
    // instead.
    if (t->body.size() + n > t->max_body) {
        t->too_large = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // curl's header data has no terminating null, so the length must be given.
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.starts_with("HTTP/")) {
        // A new status line starts a new response, after a redirect or an interim 1xx answer: only
        // the last response's headers are kept.
        t->headers.clear();
        t->status_line = line;
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        t->headers.emplace_back(line.substr(0, colon), value);
    }
    // Lines that were skipped count as taken too; any other number would abort the transfer.
    return size * count;
}

// curl calls this regularly during a transfer, and a nonzero result aborts it. This is how a
// cancel from another thread takes effect.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

// Resolves a relative location as a browser would: base path `/a/b` with location `c` gives
// `/a/c`, while an absolute location replaces the base. The result is empty when either cannot be
// parsed.
std::string resolve_location(const std::string& base, const std::string& location) {
    CURLU* u = curl_url();
    std::string out;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
            out = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(u);
    return out;
}

}  // namespace

// Asks the running workers to stop but does not wait for them. They hold the registry themselves,
// and their `done` may still run after the client is gone.
HttpClient::~HttpClient() {
    std::lock_guard lock(registry_->mutex);
    for (auto& [rid, flag] : registry_->cancelled)
        flag->store(true);
}

// A `rid` that is unknown or already finished is ignored. The request's own `done` still reports
// the outcome.
void HttpClient::cancel(std::uint64_t rid) {
    std::lock_guard lock(registry_->mutex);
    if (auto it = registry_->cancelled.find(rid); it != registry_->cancelled.end()) it->second->store(true);
}

// `done` runs on the calling thread when the first address is refused, otherwise on the worker.
// `admit` is called on both, so neither may rely on one particular thread.
void HttpClient::fetch(const nlohmann::json& args, Admit admit, Done done) {
    auto text = [&](const char* key) {
        auto it = args.find(key);
        return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::uint64_t rid = args.value("rid", std::uint64_t{0});
    std::string method = text("method").empty() ? "GET" : text("method");
    auto first = parse_url(text("url"));
    if (!first || (first->scheme != "https" && first->scheme != "http") || !admit(*first)) {
        done(false, "url not allowed on the configured scope: " + text("url"));
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (auto h = args.find("headers"); h != args.end() && h->is_array()) {
        for (const auto& pair : *h) {
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
                headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
        }
    }
    std::optional<std::string> body;
    if (auto b = args.find("body"); b != args.end() && b->is_string()) body = b->get<std::string>();
    long redirects = 5;
    // Only unsigned numbers count, others leave the default. A request for 50 redirects gets 20,
    // and 0 returns the first redirect response as it is.
    if (auto r = args.find("maxRedirections"); r != args.end() && r->is_number_unsigned()) {
        redirects = static_cast<long>(std::min<std::uint64_t>(r->get<std::uint64_t>(), 20));
    }
    long connect_ms = limits_.default_connect_timeout_ms;
    if (auto c = args.find("connectTimeout"); c != args.end() && c->is_number_unsigned()) {
        connect_ms = static_cast<long>(std::min<std::uint64_t>(c->get<std::uint64_t>(), 600000));
    }
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        // Registered before the thread starts, so a cancel right after `fetch` returns already
        // finds the flag.
        std::lock_guard lock(registry_->mutex);
        registry_->cancelled[rid] = flag;
    }
    HttpLimits limits = limits_;
    std::thread([registry = registry_, rid, flag, method, url = first->normalized, headers, body, redirects,
                 connect_ms, limits, admit = std::move(admit), done = std::move(done)]() mutable {
        Transfer t;
        t.max_body = limits.max_body_bytes;
        t.cancelled = flag;
        std::string current = url;
        long status = 0;
        std::string failure;
        for (long hop = 0;; ++hop) {
            t.body.clear();
            CURL* curl = curl_easy_init();
            curl_slist* list = nullptr;
            for (const auto& [name, value] : headers)
                list = curl_slist_append(list, (name + ": " + value).c_str());
            curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
            if (body) {
                // curl does not copy this data; `body` belongs to the worker and outlives the
                // transfer. The explicit size keeps null bytes in the body intact.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            }
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
            // The progress callback runs only with this switched off; without it a cancel would
            // not interrupt a transfer.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            // Keeps curl from using signals for timeouts, which is unsafe with several threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.total_timeout_ms);
            curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
            CURLcode code = curl_easy_perform(curl);
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            char* location = nullptr;
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            // Copied because the text belongs to the handle, which is cleaned up just below.
            std::string next = location ? std::string(location) : std::string();
            curl_slist_free_all(list);
            curl_easy_cleanup(curl);
            // The order matters: a cancel and an oversized body both also show up as curl errors,
            // and their own messages must win.
            if (flag->load())
                failure = "Request cancelled";
            else if (t.too_large)
                failure = "response body too large";
            else if (code != CURLE_OK)
                failure = curl_easy_strerror(code);
            // With 5 redirects allowed, hops 0 to 5 make at most six requests. A redirect response
            // at the limit, or one without a location, is handed back as the result, not as a
            // failure.
            if (!failure.empty() || status < 300 || status >= 400 || next.empty() || hop >= redirects) break;
            // Each redirect is checked like the first address before it is followed.
            auto parsed = parse_url(resolve_location(current, next));
            if (!parsed || (parsed->scheme != "https" && parsed->scheme != "http") || !admit(*parsed)) {
                failure = "url not allowed on the configured scope: " + next;
                break;
            }
            current = parsed->normalized;
        }
        {
            std::lock_guard lock(registry->mutex);
            registry->cancelled.erase(rid);
        }
        if (!failure.empty()) {
            done(false, failure);
            return;
        }
        std::string status_text;
        // The text after the second space: `HTTP/1.1 404 Not Found` gives `Not Found`. HTTP/2
        // sends no reason, which leaves it empty.
        if (auto sp = t.status_line.find(' '); sp != std::string::npos) {
            auto sp2 = t.status_line.find(' ', sp + 1);
            if (sp2 != std::string::npos) status_text = t.status_line.substr(sp2 + 1);
        }
        std::string out;
        tq::core::JsonWriter w(out);
        w.begin_object().field("status", static_cast<std::int64_t>(status)).field("statusText", status_text);
        w.field("url", current).key("headers").begin_array();
        for (const auto& [name, value] : t.headers)
            w.begin_array().string(name).string(value).end_array();
        // Base64, since a body may hold bytes that are not valid text in JSON.
        w.end_array().field("body", base64_encode(t.body)).end_object();
        done(true, out);
    }).detach();
}

}  // namespace tq::shell
