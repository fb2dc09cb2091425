#pragma once
// Crash and error reports with the user's consent. Nothing leaves the machine before the page has passed on
// the user's choice: until then at most 20 reports wait in memory. Every report is scrubbed first: no
// computer name, no user, and the home folder, the user name and the host name are taken out of every text
// of the report. The reporter is also the one sink of the logging facade: errors become reports, warnings
// and notes become breadcrumbs, the page's own records (target "webview") are ignored.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/core/log.hpp"

namespace tq::app {

enum class Consent : std::uint8_t { undecided = 0, granted = 1, refused = 2 };

/// What scrubbing takes out of a report.
struct Identity {
    std::string home;      ///< the user's home folder, replaced by "~"
    std::string user;      ///< the login name, replaced by "<user>"
    std::string hostname;  ///< the computer's name, replaced by "<host>"
};

/// Removes server_name and user, then replaces the identity's texts in every string of the report.
void scrub_report(nlohmann::json& report, const Identity& identity);

/// "beta" for an identifier ending in ".beta", else "production".
std::string environment_for(std::string_view identifier);

/// Where a report goes: takes the report's JSON text; true when it was delivered.
using Transport = std::function<bool(const std::string& report_json)>;

/// The reports' HTTP transport to the crash-report service of `host` with the public `key` (both build
/// settings); nothing when either is empty, which leaves the reporter disabled.
std::optional<Transport> http_transport(const std::string& host, const std::string& key,
                                        const std::string& release);

class CrashReporter {
  public:
    static constexpr std::size_t max_held = 20;
    static constexpr std::size_t max_breadcrumbs = 30;

    /// `transport` empty: a disabled client that sends nothing (everything else behaves the same).
    CrashReporter(std::string release, std::string environment, Identity identity,
                  std::optional<Transport> transport);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    /// Makes a report of an error text (one exception carrying it) with the breadcrumbs so far.
    void capture_error(std::string_view type, std::string_view text);
    void add_breadcrumb(std::string_view category, std::string_view level, std::string_view text);
    /// The body of set_error_reports.
    void apply_error_reports(bool enabled);
    /// The logging bridge's decision for one record.
    void on_log(const tq::core::log::Record& record);
    /// Waits until the queued reports went out, at most `timeout`; false when time ran out.
    bool flush(std::chrono::milliseconds timeout);

    Consent consent() const noexcept { return static_cast<Consent>(consent_.load()); }
    std::size_t held() const;

  private:
    /// The consent gate: a scrubbed report goes to the sender, waits, or is dropped.
    void before_send(nlohmann::json report);
    void send_loop();

    std::string release_, environment_;
    Identity identity_;
    std::optional<Transport> transport_;
    std::atomic<std::uint8_t> consent_{0};

    mutable std::mutex held_mutex_;
    std::vector<nlohmann::json> held_;

    std::mutex crumbs_mutex_;
    std::deque<nlohmann::json> breadcrumbs_;

    std::mutex send_mutex_;
    std::condition_variable send_wake_, send_idle_;
    std::deque<std::string> outbox_;
    bool sending_ = false, stopping_ = false;
    std::thread sender_;
};

/// The process-wide reporter: `init_crash_reports` fills the slot once (a second call keeps the first),
/// installs the logging bridge and sets the facade's level to "info".
void init_crash_reports(const std::string& version, const std::string& identifier, const std::string& host,
                        const std::string& key);
CrashReporter* crash_reporter();

/// The reporter's identity of this user and computer.
Identity current_identity();

}  // namespace tq::app
