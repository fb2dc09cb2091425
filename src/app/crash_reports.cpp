/*
 * Turns errors into JSON reports, removes the user's identity from them and sends them from a
 * thread of its own once consent is given. Log records and the terminate handler feed
 * capture_error, which adds the recent breadcrumbs and passes the report to before_send; there it
 * is scrubbed, then queued, held or dropped according to consent. apply_error_reports settles the
 * choice and runs held reports through the same gate. Held reports, breadcrumbs and the outbox
 * each have their own mutex, and no lock is held during a network request.
 */
#include "app/crash_reports.hpp"

#include <curl/curl.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <exception>

#include "tq/core/clock.hpp"
#include "tq/core/hex.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::app {

namespace {

// Underscore and hyphen count as part of a word, so a user called "max" is not replaced inside
// "max-width" or "max_size". The cast is needed because isalnum is undefined for negative char
// values.
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

void replace_all(std::string& text, const std::string& what, std::string_view with, bool whole_word) {
    // An empty search text is found at every position, so the loop below would insert the
    // replacement without end.
    if (what.empty()) return;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos;) {
        bool bounded =
            !whole_word || ((at == 0 || !word_char(text[at - 1])) &&
                            (at + what.size() == text.size() || !word_char(text[at + what.size()])));
        if (!bounded) {
            at += what.size();
            continue;
        }
        text.replace(at, what.size(), with);
        // Continues behind the inserted text. For the login name "user" the replacement "<user>"
        // contains the name again, and searching it anew would never finish.
        at += with.size();
    }
}

void scrub_strings(nlohmann::json& value, const Identity& id) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        // The home folder goes first because its path usually contains the login name: with the
        // name replaced first, "/home/ann" would read "/home/<user>" and no longer match.
        replace_all(text, id.home, "~", false);
        // Short names would match ordinary words; a one-letter user or host is left alone.
        if (id.user.size() >= 2) replace_all(text, id.user, "<user>", true);
        if (id.hostname.size() >= 2) replace_all(text, id.hostname, "<host>", true);
    } else if (value.is_structured()) {
        // Iterating over an object yields its values, so keys stay unchanged while nested objects
        // and arrays are scrubbed at any depth.
        for (auto& child : value)
            scrub_strings(child, id);
    }
}

std::string event_id() {
    unsigned char bytes[16];
    // Without random bytes a fixed id of the same 32 digits is used, so a report can still be
    // made.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return "00000000000000000000000000000000";
    return tq::core::hex_encode(bytes);
}

double now_seconds() {
    return static_cast<double>(tq::core::now_ms()) / 1000.0;
}

std::string host_name() {
    // The buffer is zeroed and its last byte withheld from the call, because a truncated name need
    // not be terminated. On failure the empty result makes scrubbing skip the host name.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "";
    return buffer;
}

}  // namespace

void scrub_report(nlohmann::json& report, const Identity& identity) {
    // Erasing by key throws on a JSON value that is not an object.
    if (!report.is_object()) return;
    report.erase("server_name");
    report.erase("user");
    scrub_strings(report, identity);
}

std::string environment_for(std::string_view identifier) {
    return identifier.ends_with(".beta") ? "beta" : "production";
}

std::optional<Transport> http_transport(const std::string& host, const std::string& key,
                                        const std::string& release) {
    bool key_ok = key.size() == 32;
    for (char c : key)
        key_ok = key_ok && std::isxdigit(static_cast<unsigned char>(c));
    if (host.empty() || !key_ok) return std::nullopt;
    std::string origin = host.find("://") == std::string::npos ? "https://" + host : host;
    std::string url = origin + "/api/4/store/";
    std::string auth =
        "X-Sentry-Auth: Sentry sentry_version=7, sentry_key=" + key + ", sentry_client=" + release;
    return Transport([url, auth](const std::string& body) {
        CURL* curl = curl_easy_init();
        if (!curl) return false;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        headers = curl_slist_append(headers, auth.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // curl does not copy this text, so body has to stay alive until curl_easy_perform returns.
        // The header list likewise is freed only after the request.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // The request runs on the sender thread, where curl must not use signals for its timeouts.
        // The ten-second limit also bounds how long one report can delay the destructor.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
        CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return code == CURLE_OK && status >= 200 && status < 300;
    });
}

CrashReporter::CrashReporter(std::string release, std::string environment, Identity identity,
                             std::optional<Transport> transport)
    : release_(std::move(release)),
      environment_(std::move(environment)),
      identity_(std::move(identity)),
      transport_(std::move(transport)) {
    // Started in the body, when the members that send_loop uses are already initialized.
    sender_ = std::thread([this] { send_loop(); });
}

// Reports still queued are sent before the thread ends, since send_loop leaves only on an empty
// outbox. The join can therefore take up to the request timeout for each of them.
CrashReporter::~CrashReporter() {
    {
        std::lock_guard lock(send_mutex_);
        stopping_ = true;
    }
    send_wake_.notify_all();
    sender_.join();
}

// Texts are stored as they come and scrubbed later as part of the report that includes them.
// Beyond 30 the oldest are dropped.
void CrashReporter::add_breadcrumb(std::string_view category, std::string_view level, std::string_view text) {
    std::lock_guard lock(crumbs_mutex_);
    breadcrumbs_.push_back(
        {{"timestamp", now_seconds()}, {"category", category}, {"level", level}, {"message", text}});
    while (breadcrumbs_.size() > max_breadcrumbs)
        breadcrumbs_.pop_front();
}

void CrashReporter::capture_error(std::string_view type, std::string_view text) {
    nlohmann::json report = {
        {"event_id", event_id()},
        {"timestamp", now_seconds()},
        {"platform", "native"},
        {"level", "error"},
        {"release", release_},
        {"environment", environment_},
        // What a reporting client fills in by itself; scrubbing takes both out again.
        {"server_name", host_name()},
        {"user", {{"username", identity_.user}}},
        {"message", text},
        {"logentry", {{"message", text}}},
        {"exception", {{"values", nlohmann::json::array({{{"type", type}, {"value", text}}})}}},
    };
    {
        // The breadcrumbs are copied, not taken, so the next report can carry the same ones again.
        std::lock_guard lock(crumbs_mutex_);
        report["breadcrumbs"] = {{"values", nlohmann::json(breadcrumbs_)}};
    }
    before_send(std::move(report));
}

void CrashReporter::before_send(nlohmann::json report) {
    // Scrubbing comes before the consent check, so reports waiting in memory are already scrubbed.
    scrub_report(report, identity_);
    switch (consent()) {
        case Consent::granted: {
            if (!transport_) return;
            {
                std::lock_guard lock(send_mutex_);
                outbox_.push_back(report.dump());
            }
            send_wake_.notify_one();
            return;
        }
        case Consent::refused:
            return;
        case Consent::undecided: {
            std::lock_guard lock(held_mutex_);
            // When 20 are waiting, newer reports are dropped and the earliest ones kept.
            if (held_.size() < max_held) held_.push_back(std::move(report));
            return;
        }
    }
}

void CrashReporter::apply_error_reports(bool enabled) {
    // The choice is stored before the held reports are taken, so that they find it decided when
    // they pass through before_send again. On refusal they are discarded with the local vector.
    consent_.store(static_cast<std::uint8_t>(enabled ? Consent::granted : Consent::refused));
    std::vector<nlohmann::json> taken;
    {
        std::lock_guard lock(held_mutex_);
        taken.swap(held_);
    }
    if (!enabled) return;
    for (auto& report : taken)
        before_send(std::move(report));
}

std::size_t CrashReporter::held() const {
    std::lock_guard lock(held_mutex_);
    return held_.size();
}

void CrashReporter::on_log(const tq::core::log::Record& record) {
    using tq::core::log::Level;
    if (record.target == "webview") return;
    switch (record.level) {
        case Level::error:
            capture_error(record.target, record.text);
            break;
        case Level::warn:
            add_breadcrumb(record.target, "warning", record.text);
            break;
        case Level::info:
            add_breadcrumb(record.target, "info", record.text);
            break;
        default:
            break;
    }
}

void CrashReporter::send_loop() {
    for (;;) {
        std::string body;
        {
            std::unique_lock lock(send_mutex_);
            send_wake_.wait(lock, [&] { return stopping_ || !outbox_.empty(); });
            // Waking with an empty outbox means stopping_ is set; as long as reports remain they
            // are sent first.
            if (outbox_.empty()) return;
            body = std::move(outbox_.front());
            outbox_.pop_front();
            // Set under the same lock as the removal from the outbox; otherwise flush could see an
            // empty queue and return while this report is still on its way.
            sending_ = true;
        }
        // The result is not used: a report that fails to go out is not queued again.
        if (transport_) (*transport_)(body);
        {
            std::lock_guard lock(send_mutex_);
            sending_ = false;
        }
        send_idle_.notify_all();
    }
}

// True means the queue was worked off, not that the service accepted the reports.
bool CrashReporter::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(send_mutex_);
    return send_idle_.wait_for(lock, timeout, [&] { return outbox_.empty() && !sending_; });
}

namespace {

std::mutex slot_mutex;
CrashReporter* slot = nullptr;  // set once, lives for the whole process

[[noreturn]] void on_terminate() {
    if (CrashReporter* reporter = crash_reporter()) {
        std::string text = "terminate called";
        // There is no current exception when terminate was reached another way, such as destroying
        // a joinable thread; the general text then stays.
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                text = e.what();
            } catch (...) {
                text = "unknown exception";
            }
        }
        reporter->capture_error("panic", text);
        // Gives the sender thread up to two seconds before abort ends the process. Without granted
        // consent nothing was queued by this report.
        reporter->flush(std::chrono::seconds(2));
    }
    std::abort();
}

}  // namespace

// A part that cannot be determined stays empty, and scrubbing then skips it. The passwd entry lies
// in storage owned by the C library, so its name is copied at once.
Identity current_identity() {
    Identity id;
    if (auto home = tq::shell::xdg::home()) id.home = home->string();
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) id.user = pw->pw_name;
    id.hostname = host_name();
    return id;
}

void init_crash_reports(const std::string& version, const std::string& identifier, const std::string& host,
                        const std::string& key) {
    std::lock_guard lock(slot_mutex);
    if (slot) return;
    std::string release = "tq-manager@" + version;
    slot = new CrashReporter(release, environment_for(identifier), current_identity(),
                             http_transport(host, key, release));
    CrashReporter* reporter = slot;
    // The sink holds the pointer itself, so handling a record does not need slot_mutex, which is
    // locked here. The reporter is not deleted, which keeps that pointer valid.
    if (tq::core::log::set_sink([reporter](const tq::core::log::Record& r) { reporter->on_log(r); })) {
        tq::core::log::set_max_level(tq::core::log::Level::info);
    }
    std::set_terminate(on_terminate);
}

// Null until init_crash_reports has run, so callers have to test the result.
CrashReporter* crash_reporter() {
    std::lock_guard lock(slot_mutex);
    return slot;
}

}  // namespace tq::app
