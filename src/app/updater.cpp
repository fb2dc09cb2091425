/*
 * Finds, fetches and installs new releases over two moments of a run. At the start,
 * `start_updater` tells of an earlier failure and starts a thread that runs `check_and_download`,
 * which puts a verified package into the shared `PendingUpdate`; later `install_pending_update`
 * takes it out and hands it to `install_update`. The slot's mutex guards the update and the `held`
 * flag between the two. `UpdateFolder` carries what must survive a restart: the kept package, the
 * refusals and the last outcome. `start_updater` has to run first, because the install step does
 * nothing without the objects it registers.
 */
#include "app/updater.hpp"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <ctime>
#include <thread>

#include "app/package_fields.hpp"
#include "tq/core/log.hpp"
#include "tq/core/thread_name.hpp"
#include "tq/shell/url.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::app {

using tq::core::err;

namespace {

constexpr std::string_view log_target = "tq_manager_lib::updater";

std::string utc_now() {
    std::time_t now = std::time(nullptr);
    // gmtime_r fills this local struct instead of a shared one, which matters because reports are
    // also written from the updater's thread.
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

/// Writes the report of what became of `version` ("installed", "cancelled", "failed" or "refused") and
/// keeps the outcome for the next start to tell.
void report_outcome(UpdateFolder& folder, const std::string& version, const std::string& result,
                    const std::string& error, const std::string& output) {
    std::string report = utc_now() + " " + (result == "refused" ? "download" : "install") + " of version " +
                         version + ": " + result + "\n";
    if (!error.empty()) report += error + "\n";
    // Both writes that follow are best effort: a report that cannot be stored must not change the
    // outcome of the download or install. The record is stored as not yet shown, which is what
    // `untold_install_failure` looks for.
    if (!output.empty()) report += "\n" + output;
    (void)folder.write_log(report);
    (void)folder.record({version, result, error, false});
}

/// A refused download, told once: the same refusal met again at a later start is not told again.
void report_refusal(UpdateFolder& folder, const std::string& version, const std::string& error) {
    auto last = folder.last_install();
    // `shown` is left out of the comparison. Writing the record again would set it back to false,
    // and the user would be told at each start.
    if (last && last->version == version && last->result == "refused" && last->error == error) return;
    report_outcome(folder, version, "refused", error, "");
}

bool loopback_host(const std::string& host) {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return host == "localhost" || host == "[::1]" || host == "::1";
}

/// An error text as the end of a sentence: one full stop, never two (apt's own lines end with one).
std::string sentence(std::string text) {
    // "no space left" becomes "no space left.", while "Is it running?" stays as it is. An empty
    // text becomes a lone full stop.
    if (text.empty() || (text.back() != '.' && text.back() != '!' && text.back() != '?')) text += '.';
    return text;
}

}  // namespace

// Https is accepted for any host, plain http only for this computer, and neither with a user name
// or password in the address. A text that does not parse is refused as well.
tq::core::Result<void, std::string> check_update_address(const std::string& url) {
    auto parsed = tq::shell::parse_url(url);
    if (parsed && parsed->scheme == "https" && !parsed->has_userinfo) return {};
    if (parsed && parsed->scheme == "http" && !parsed->has_userinfo && loopback_host(parsed->host)) return {};
    return err("the updater reads only https addresses, not " + url);
}

// Each call of the returned function makes and frees its own curl handle, so calls share no state.
// An HTTP error status is still an answer, not an error; the caller has to look at `status`.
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
        // Plain http only for an address that `check_update_address` let through (this computer's).
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, check_update_address(url) ? "http,https" : "https");
        // Stops a transfer early when the server announces a size above the limit. The write
        // callback covers answers whose size is not announced.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
        // Applies to each redirect, so even a plain http start on this computer can lead on only
        // to https.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // The request runs on a background thread, where libcurl must not use signals for its
        // timeouts.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "tq-manager-updater");
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        // The plus turns the lambda into a plain function pointer; curl_easy_setopt takes variadic
        // arguments, so no conversion would happen by itself.
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
                auto* s = static_cast<Sink*>(user);
                // Returning less than was offered makes curl abort the transfer. With a limit of
                // 100 and 90 bytes held, a piece of 10 is kept and a piece of 20 is turned away
                // whole.
                if (s->body.size() + size * count > s->max) {
                    s->too_large = true;
                    return 0;
                }
                s->body.append(data, size * count);
                return size * count;
            });
        CURLcode code = curl_easy_perform(curl);
        HttpAnswer answer;
        // Has to be read before the cleanup, which frees the handle.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // Comes before the general error, because the callback's abort would otherwise show up as
        // a mere write error. `check_and_download` compares this exact text to tell a package that
        // is too large from a failed transfer.
        if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) return err(std::string(answer_too_large));
        if (code != CURLE_OK) return err(std::string(curl_easy_strerror(code)));
        answer.body = std::move(sink.body);
        return answer;
    };
}

// Has three results: an error, an empty optional when there is nothing to install, or a release
// whose package has passed its signature check. It blocks for as long as the requests take, so it
// belongs on a background thread.
tq::core::Result<std::optional<DownloadedUpdate>, std::string> check_and_download(const UpdaterConfig& config,
                                                                                  const HttpGet& get) {
    if (config.feed.empty() || config.public_key.empty())
        return err(std::string("the updater is not configured"));
    if (!config.folder) return err(std::string("the updater has no folder to check its downloads in"));
    for (const auto* address : {&config.feed, &config.feed_signature}) {
        // The feed's signature is optional, so an empty address is skipped; the feed's own address
        // was found non-empty above.
        if (address->empty()) continue;
        if (auto allowed = check_update_address(*address); !allowed) return err(allowed.error());
    }
    auto feed = get(config.feed, "application/json", config.max_feed_bytes, config.feed_timeout);
    if (!feed) return err(feed.error());
    // 204 means that there is no update. It has to be caught before the range check, which would
    // let it through to the parser with no body.
    if (feed->status == 204) return std::optional<DownloadedUpdate>();
    if (feed->status < 200 || feed->status >= 300) {
        return err(std::string("update endpoint did not respond with a successful status code"));
    }
    // Where a release publishes a signature of its feed too, an unsigned or altered feed is never read.
    if (!config.feed_signature.empty()) {
        auto feed_signature = get(config.feed_signature, "text/plain", 64u << 10, config.feed_timeout);
        if (!feed_signature) return err(feed_signature.error());
        if (feed_signature->status != 200) return err(std::string("the release feed's signature is missing"));
        // Checked over the bytes as received, before the parser sees them.
        auto feed_ok = verify_minisign(feed->body, feed_signature->body, config.public_key);
        if (!feed_ok) return err("the release feed's signature is not valid: " + feed_ok.error());
    }
    auto release = parse_release_feed(feed->body, config.platform);
    if (!release) return err(release.error());
    UpdateFolder folder(*config.folder);
    // Equal versions count as up to date: with 1.2.0 running, a feed that offers 1.2.0 or 1.1.9
    // ends here.
    if (!(config.current < release->version)) {
        // Installed, by this updater or otherwise: nothing waits any longer.
        folder.drop_waiting();
        return std::optional<DownloadedUpdate>();
    }
    // This address comes from the feed, not from the configuration, so it has to pass the same
    // rule.
    if (auto allowed = check_update_address(release->url); !allowed) return err(allowed.error());
    const std::string version = release->version.text();

    // Refused for good (too large, or not the release): told when it was refused, not fetched again.
    if (folder.refused(release->url, release->signature)) return std::optional<DownloadedUpdate>();
    // A package kept for this release, whether its install is still to come or failed before.
    if (auto kept = folder.waiting(release->version)) {
        // The kept file is checked against the signature the feed gives now. If it was damaged, or
        // the release was published again with other bytes, the check fails and the package is
        // dropped and downloaded anew.
        if (verify_minisign(*kept, release->signature, config.public_key)) {
            return std::optional<DownloadedUpdate>(
                DownloadedUpdate{std::move(release.value()), std::move(*kept)});
        }
        folder.drop_waiting();
    }

    auto package =
        get(release->url, "application/octet-stream", config.max_package_bytes, config.package_timeout);
    if (!package) {
        if (package.error() == answer_too_large) {
            // The empty signature refuses whatever is at this address, since the package was never
            // received whole. Other transfer errors leave no refusal behind and are tried again at
            // the next start.
            folder.remember_refusal(release->url, "");
            report_refusal(folder, version, "the package is larger than allowed");
        }
        return err(package.error());
    }
    if (package->status < 200 || package->status >= 300) {
        return err("Download request failed with status: " + std::to_string(package->status));
    }
    auto package_ok = verify_minisign(package->body, release->signature, config.public_key);
    if (!package_ok) {
        // Told at the next start, and fetched again then: a forged answer must not hold a genuine release
        // back.
        std::string error = "the downloaded package's signature is not valid: " + package_ok.error();
        report_refusal(folder, version, error);
        return err(error);
    }
    // `check_package_identity` works on a file, so the bytes are staged first; they take the place
    // of the kept package only after the check.
    auto staged = folder.stage(package->body);
    if (!staged) return err("the downloaded package could not be checked: " + staged.error());
    if (auto identity = check_package_identity(*staged, version); !identity) {
        folder.drop_staged();
        // Stored with the signature, so that a corrected package at the same address, which has
        // another signature, is still fetched.
        folder.remember_refusal(release->url, release->signature);
        std::string error = "the downloaded package is not the release: " + identity.error();
        report_refusal(folder, version, error);
        return err(error);
    }
    // A package that cannot be kept only costs a download at the next start.
    if (!folder.keep_staged(release->version)) folder.drop_staged();
    // The body can be moved away only here, after `stage` has written it out.
    return std::optional<DownloadedUpdate>(
        DownloadedUpdate{std::move(release.value()), std::move(package->body)});
}

namespace {

std::string_view result_name(InstallOutcome::Kind kind) {
    switch (kind) {
        case InstallOutcome::Kind::installed:
            return "installed";
        case InstallOutcome::Kind::cancelled:
            return "cancelled";
        case InstallOutcome::Kind::failed:
            break;
    }
    return "failed";
}

}  // namespace

InstallOutcome install_update(const DownloadedUpdate& update, const UpdaterConfig& config) {
    InstallOutcome outcome;
    // Checked again right before the install, however the update was obtained. On failure the
    // installer is not started and `outcome` keeps its initial kind, `failed`.
    auto ok = verify_minisign(update.bytes, update.release.signature, config.public_key);
    if (!ok) {
        outcome.error = "the package's signature is not valid: " + ok.error();
    } else {
        // A command in the configuration replaces the system one; otherwise the effective user
        // decides whether pkexec is needed.
        auto installer = config.installer.empty() ? system_installer(::geteuid() == 0) : config.installer;
        outcome = install_package({update.bytes, package_file_name(update.release.version),
                                   update.release.signature, update.release.version.text()},
                                  installer);
    }
    if (!config.folder) return outcome;
    UpdateFolder folder(*config.folder);
    report_outcome(folder, update.release.version.text(), std::string(result_name(outcome.kind)),
                   outcome.error, outcome.output);
    // Installed: nothing waits. Not installed: the kept package waits for a later exit (a password that
    // was cancelled, apt's lock held by another package manager), unless it is the package that is wrong.
    if (outcome.kind == InstallOutcome::Kind::installed || !ok) folder.drop_waiting();
    return outcome;
}

// Gives each outcome out once: the record is marked as shown before the text is built, so the next
// call returns nothing. A successful install is never told.
std::optional<std::string> untold_install_failure(UpdateFolder& folder) {
    auto last = folder.last_install();
    if (!last || last->shown || last->result == "installed") return std::nullopt;
    last->shown = true;
    (void)folder.record(*last);
    if (last->result == "cancelled") {
        return "The update to version " + last->version + " was not installed: " + sentence(last->error) +
               " It will be installed when you close Tolvane Manager.";
    }
    // Unlike the other two messages, this one promises no further try, because no package was
    // kept.
    if (last->result == "refused") {
        return "Tolvane Manager refused the update to version " + last->version + ": " +
               sentence(last->error) + " The report is in " + folder.log_file().string() + ".";
    }
    return "Tolvane Manager could not install the update to version " + last->version + ": " +
           sentence(last->error) +
           " It will be tried again when you close Tolvane Manager. The report is in " +
           folder.log_file().string() + ".";
}

namespace {

// A type of its own, so that `install_pending_update` can look the configuration up in `States` by
// type.
struct UpdaterSetup {
    UpdaterConfig config;
};

}  // namespace

UpdaterConfig program_updater_config(const Context& context) {
    UpdaterConfig config;
    config.feed = context.updater.feed;
    config.public_key = context.updater.public_key;
    config.current = context.version;
    config.feed_signature = context.updater.feed_signature;
    // Without a state home the folder stays unset, and `check_and_download` then returns an error
    // before it sends a request.
    if (auto state_home = shell::xdg::state_home())
        config.folder = *state_home / context.identifier / "updates";
    return config;
}

void start_updater(States& states, UpdaterConfig config, const std::function<void(std::string)>& tell_user) {
    // Shared with the detached thread, which holds its own reference; the slot therefore stays
    // valid even if `states` is gone when a download ends.
    auto slot = std::make_shared<PendingUpdate>();
    states.manage(slot);
    // The configuration is copied here because the thread below takes the original by move.
    states.manage(std::make_shared<UpdaterSetup>(UpdaterSetup{config}));
    if (config.folder) {
        UpdateFolder folder(*config.folder);
        // Comes before the check for an empty feed, so an earlier failure is told even when the
        // updater is turned off.
        if (auto told = untold_install_failure(folder)) tell_user(*told);
    }
    // An empty feed address turns the updater off.
    if (config.feed.empty()) return;
    std::thread([slot, config = std::move(config)] {
        tq::core::name_this_thread("tq-updater");
        auto result = check_and_download(config, curl_get());
        if (!result) {
            tq::core::log::warn(log_target, "update check failed: " + result.error());
            return;
        }
        if (!result.value()) return;
        // Taken only after the download is complete, so `install_pending_update` never waits for
        // the network; if it comes earlier, it finds the slot empty.
        std::lock_guard lock(slot->mutex);
        slot->update = std::move(result.value());
    }).detach();
}

void install_pending_update(States& states, const ShowWhile& show_while) {
    auto slot = states.get<PendingUpdate>();
    auto setup = states.get<UpdaterSetup>();
    if (!slot || !setup) return;
    std::optional<DownloadedUpdate> update;
    {
        std::lock_guard lock(slot->mutex);
        if (slot->held) return;
        // Takes the update out under the lock, so a second call finds nothing. The lock is
        // released before the install, which may wait long for a password.
        update.swap(slot->update);
    }
    if (!update) return;
    InstallOutcome outcome;
    // The work is passed as a function that writes to `outcome` by reference, so `show_while` must
    // have finished running it before it returns; the result is read right after.
    show_while("Installing the update to version " + update->release.version.text() + "…",
               [&] { outcome = install_update(*update, setup->config); });
    if (outcome.kind != InstallOutcome::Kind::installed)
        tq::core::log::warn(log_target, "update install failed: " + outcome.error);
}

// Sets a flag instead of clearing the slot, because the download may finish later and still fill
// it; `install_pending_update` looks at the flag first.
void hold_pending_update(States& states) {
    if (auto slot = states.get<PendingUpdate>()) {
        std::lock_guard lock(slot->mutex);
        slot->held = true;
    }
}

}  // namespace tq::app
