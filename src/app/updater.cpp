#include "app/updater.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <pthread.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "tq/core/log.hpp"
#include "tq/shell/protocol.hpp"

namespace tq::app {

using tq::core::err;

namespace {

constexpr std::string_view log_target = "tq_manager_lib::updater";

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find('\n', at);
        std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return out;
}

/// A file's text, given as the text itself or as its base64.
std::optional<std::string> file_text(std::string_view given) {
    if (given.starts_with("untrusted comment:")) return std::string(given);
    std::string compact;
    for (char c : given) {
        if (c != '\n' && c != '\r' && c != ' ') compact += c;
    }
    return tq::shell::base64_decode(compact);
}

bool ed25519_verify(const std::string& key, std::string_view message, const std::string& signature) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(key.data()), key.size());
    if (!pkey) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

std::optional<std::string> blake2b512(std::string_view data) {
    unsigned char digest[64];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr) != 1 || size != 64) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<char*>(digest), 64);
}

}  // namespace

tq::core::Result<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                    std::string_view public_key) {
    auto key_text = file_text(public_key);
    if (!key_text) return err(std::string("the public key is not readable"));
    auto key_lines = lines_of(*key_text);
    std::optional<std::string> key;
    for (const auto& line : key_lines) {
        if (line.empty() || line.starts_with("untrusted comment:")) continue;
        key = tq::shell::base64_decode(line);
        break;
    }
    if (!key || key->size() != 42 || key->substr(0, 2) != "Ed") return err(std::string("the public key is not readable"));

    auto sig_text = file_text(signature);
    if (!sig_text) return err(std::string("the signature is not readable"));
    auto lines = lines_of(*sig_text);
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with("trusted comment: ")) {
        return err(std::string("the signature is not readable"));
    }
    auto sig = tq::shell::base64_decode(lines[1]);
    auto global = tq::shell::base64_decode(lines[3]);
    if (!sig || sig->size() != 74 || !global || global->size() != 64) {
        return err(std::string("the signature is not readable"));
    }
    std::string algorithm = sig->substr(0, 2);
    if (sig->substr(2, 8) != key->substr(2, 8)) return err(std::string("the signature was made with another key"));
    std::string pk = key->substr(10, 32);
    std::string signed_part;
    if (algorithm == "ED") {
        auto digest = blake2b512(data);
        if (!digest) return err(std::string("the signature cannot be checked"));
        signed_part = *digest;
    } else if (algorithm == "Ed") {
        signed_part = std::string(data);
    } else {
        return err(std::string("the signature is not readable"));
    }
    std::string raw_sig = sig->substr(10, 64);
    if (!ed25519_verify(pk, signed_part, raw_sig)) return err(std::string("the signature does not match"));
    std::string trusted = lines[2].substr(std::string_view("trusted comment: ").size());
    if (!ed25519_verify(pk, raw_sig + trusted, *global)) {
        return err(std::string("the signature's trusted comment does not match"));
    }
    return {};
}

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
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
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

tq::core::Result<Release, std::string> parse_release_feed(std::string_view text, const std::string& platform) {
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return err(std::string("the release feed is not a JSON object"));
    Release r;
    auto version = doc.find("version");
    std::optional<Version> v;
    if (version != doc.end() && version->is_string()) v = parse_version(version->get<std::string>());
    if (!v) return err(std::string("the release feed has no readable version"));
    r.version = *v;
    if (doc.contains("notes") && doc["notes"].is_string()) r.notes = doc["notes"].get<std::string>();
    if (doc.contains("pub_date") && doc["pub_date"].is_string()) r.pub_date = doc["pub_date"].get<std::string>();
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object() || !platforms->contains(platform)) {
        return err("the platform " + platform + " was not found in the response `platforms` object");
    }
    const auto& entry = (*platforms)[platform];
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
        !entry["signature"].is_string()) {
        return err(std::string("the release feed's platform entry lacks its url or signature"));
    }
    r.url = entry["url"].get<std::string>();
    r.signature = entry["signature"].get<std::string>();
    return r;
}

tq::core::Result<std::optional<DownloadedUpdate>, std::string> check_and_download(const UpdaterConfig& config,
                                                                                 const HttpGet& get) {
    if (config.feed.empty() || config.public_key.empty()) return err(std::string("the updater is not configured"));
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

    auto package = get(release->url, "application/octet-stream", config.max_package_bytes, config.package_timeout);
    if (!package) return err(package.error());
    if (package->status < 200 || package->status >= 300) {
        return err("Download request failed with status: " + std::to_string(package->status));
    }
    auto package_ok = verify_minisign(package->body, release->signature, config.public_key);
    if (!package_ok) return err("the downloaded package's signature is not valid: " + package_ok.error());
    return std::optional<DownloadedUpdate>(DownloadedUpdate{std::move(release.value()), std::move(package->body)});
}

tq::core::Result<void, std::string> install_update(const DownloadedUpdate& update, const std::string& public_key) {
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
        pthread_setname_np(pthread_self(), "tq-updater");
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
