#include "app/updater.hpp"

#include <curl/curl.h>

#include <thread>

#include "tq/core/log.hpp"
#include "tq/core/thread_name.hpp"

namespace tq::app {

using tq::core::err;

namespace {

constexpr std::string_view log_target = "tq_manager_lib::updater";

}  // namespace

HttpGet curl_get() {
    return [](const std::string& url, const std::string& accept, std::size_t max_bytes,
              std::chrono::milliseconds timeout) -> tq::core::Result<HttpAnswer, std::string> {
        struct Sink {
            std::string body;
            std::size_t max;
            bool too_large = false;
        } sink{{}, max_bytes};
        CURL* curl = curl_easy_init();
        if (!curl) return err(std::string("no HTTP client"));
        curl_slist* headers = curl_slist_append(nullptr, ("Accept: " + accept).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "tq-manager-updater");
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
                auto* s = static_cast<Sink*>(user);
                if (s->body.size() + size * count > s->max) {
                    s->too_large = true;
                    return 0;
                }
                s->body.append(data, size * count);
                return size * count;
            });
        CURLcode code = curl_easy_perform(curl);
        HttpAnswer answer;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (sink.too_large) return err(std::string("the answer is larger than allowed"));
        if (code != CURLE_OK) return err(std::string(curl_easy_strerror(code)));
        answer.body = std::move(sink.body);
        return answer;
    };
}

tq::core::Result<std::optional<DownloadedUpdate>, std::string> check_and_download(const UpdaterConfig& config,
                                                                                  const HttpGet& get) {
    if (config.feed.empty() || config.public_key.empty())
        return err(std::string("the updater is not configured"));
    auto feed = get(config.feed, "application/json", config.max_feed_bytes, config.feed_timeout);
    if (!feed) return err(feed.error());
    if (feed->status == 204) return std::optional<DownloadedUpdate>();
    if (feed->status < 200 || feed->status >= 300) {
        return err(std::string("update endpoint did not respond with a successful status code"));
    }
    // The feed itself is signed: an unsigned or altered feed is never read.
    auto feed_signature = get(config.feed + ".sig", "text/plain", 64u << 10, config.feed_timeout);
    if (!feed_signature) return err(feed_signature.error());
    if (feed_signature->status != 200) return err(std::string("the release feed's signature is missing"));
    auto feed_ok = verify_minisign(feed->body, feed_signature->body, config.public_key);
    if (!feed_ok) return err("the release feed's signature is not valid: " + feed_ok.error());
    auto release = parse_release_feed(feed->body, config.platform);
    if (!release) return err(release.error());
    if (!(config.current < release->version)) return std::optional<DownloadedUpdate>();

    auto package =
        get(release->url, "application/octet-stream", config.max_package_bytes, config.package_timeout);
    if (!package) return err(package.error());
    if (package->status < 200 || package->status >= 300) {
        return err("Download request failed with status: " + std::to_string(package->status));
    }
    auto package_ok = verify_minisign(package->body, release->signature, config.public_key);
    if (!package_ok) return err("the downloaded package's signature is not valid: " + package_ok.error());
    return std::optional<DownloadedUpdate>(
        DownloadedUpdate{std::move(release.value()), std::move(package->body)});
}

tq::core::Result<void, std::string> install_update(const DownloadedUpdate& update,
                                                   const std::string& public_key) {
    auto ok = verify_minisign(update.bytes, update.release.signature, public_key);
    if (!ok) return err(ok.error());
    // No packaged install step exists for this platform; the verified bytes are not run.
    return err(std::string("unsupported-platform"));
}

namespace {

struct UpdaterKey {
    std::string public_key;
};

}  // namespace

void start_updater(States& states, const Context& context) {
    auto slot = std::make_shared<PendingUpdate>();
    states.manage(slot);
    states.manage(std::make_shared<UpdaterKey>(UpdaterKey{context.updater.public_key}));
    // An empty feed address turns the updater off.
    if (context.updater.feed.empty()) return;
    UpdaterConfig config{context.updater.feed, context.updater.public_key, context.version};
    std::thread([slot, config] {
        tq::core::name_this_thread("tq-updater");
        auto result = check_and_download(config, curl_get());
        if (!result) {
            tq::core::log::warn(log_target, "update check failed: " + result.error());
            return;
        }
        if (!result.value()) return;
        std::lock_guard lock(slot->mutex);
        slot->update = std::move(result.value());
    }).detach();
}

void install_pending_update(States& states) {
    auto slot = states.get<PendingUpdate>();
    auto key = states.get<UpdaterKey>();
    if (!slot || !key) return;
    std::optional<DownloadedUpdate> update;
    {
        std::lock_guard lock(slot->mutex);
        update.swap(slot->update);
    }
    if (!update) return;
    auto installed = install_update(*update, key->public_key);
    if (!installed) tq::core::log::warn(log_target, "update install failed: " + installed.error());
}

}  // namespace tq::app
