#pragma once
// The desktop shell: one window showing the page from the embedded asset table, the page's calls checked
// against the permission set and handed to the program's invoke handler, and the shell's components
// (single instance with deep links, store files, HTTP client, URL opener, dialogs, notifications, start at
// login, window state). Backed by GTK 3 and WebKitGTK 4.1 (src/gtk).
//
// Threads: `run` owns the main thread and runs the GLib main loop. `Shell::dispatch`, `Responder`,
// `PageSink` and `Channel` are thread-safe; every other call belongs to the main thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/shell/asset_table.hpp"
#include "tq/shell/csp.hpp"
#include "tq/shell/permissions.hpp"
#include "tq/shell/protocol.hpp"

namespace tq::shell {

struct WindowConfig {
    std::string label = "main";
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    bool center = true;
    bool visible = true;
    bool decorations = true;
    bool resizable = true;
    std::uint8_t background[4] = {255, 255, 255, 255};
};

struct ShellConfig {
    /// Reverse-domain identifier: names the data folders and the single-instance socket.
    std::string identifier;
    std::string product_name;
    std::string version;
    WindowConfig window;
    const AssetTable* assets = nullptr;
    CspPolicy csp;
    PermissionSet permissions;
    /// Scopes that decide which addresses a refused top-level navigation may open in the user's browser.
    std::vector<int> navigation_scopes;
    /// URL schemes handed to the program as deep links ("tqmanager").
    std::vector<std::string> deep_link_schemes;
    /// Development builds only: load the page from this server instead of the asset table.
    std::string dev_server_url;
    /// Allow WebKitWebDriver to drive the window (tests only).
    bool automation = false;
    /// The folder of the modules that the web view's process loads when it starts; empty for none.
    std::string web_process_modules;
    /// The command line after the program name.
    std::vector<std::string> arguments;
};

/// Sends message texts to the page of the window (thread-safe; dropped once the page is gone).
class PageSink {
  public:
    virtual ~PageSink() = default;
    virtual void post(std::string message_json) = 0;
    /// False once the page is gone for good (the window was destroyed); later posts are dropped.
    virtual bool open() const { return true; }
};

/// Answers one call exactly once; later answers are ignored. Thread-safe.
class Responder {
  public:
    Responder(std::shared_ptr<PageSink> page, std::uint64_t id) : page_(std::move(page)), id_(id) {}
    /// `payload_json` is a JSON text ("null" for no result).
    void ok(std::string_view payload_json);
    void fail(const tq::core::CommandError& error);
    bool answered() const noexcept { return answered_.load(); }

  private:
    std::shared_ptr<PageSink> page_;
    std::uint64_t id_;
    std::atomic<bool> answered_{false};
};

/// A channel the page created for a call ("tq-channel:<n>"): ordered messages, then an end marker.
class Channel {
  public:
    Channel(std::shared_ptr<PageSink> page, std::uint64_t id) : page_(std::move(page)), id_(id) {}
    void send(std::string_view payload_json);
    void end();
    std::uint64_t id() const noexcept { return id_; }
    /// False once the page that made the channel is gone for good.
    bool open() const { return page_->open(); }

  private:
    std::shared_ptr<PageSink> page_;
    std::uint64_t id_;
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    bool ended_ = false;
};

/// One call of the program's own commands, after the permission check.
struct Invocation {
    std::string command;
    nlohmann::json args;
    std::optional<RawBody> raw;
    std::string window;
    std::vector<int> scopes;
    std::shared_ptr<Responder> responder;
    std::shared_ptr<PageSink> page;
};

enum class RunEvent { exit_requested, exit };

/// What asked the program to end: the window's close (the page's close control, the window manager, the
/// page destroying its window), a signal (SIGTERM, SIGINT, SIGHUP), or the desktop session's end (logout,
/// shutdown). Each runs the same orderly end, bounded by `end_limit`.
enum class EndCause { window, signal, session_end };

/// The longest the whole end may take; a process still running then is ended.
inline constexpr std::chrono::seconds end_limit{10};

class Shell;

struct ShellHooks {
    /// Returns false when the command is not the program's; the shell then answers "Command <name> not
    /// found".
    std::function<bool(Invocation&)> invoke;
    /// Once, after the window exists and before the loop delivers events.
    std::function<void(Shell&)> setup;
    /// The running instance was started again with these arguments.
    std::function<void(Shell&, const std::vector<std::string>&)> second_instance;
    std::function<void(Shell&, RunEvent)> run_event;
};

class Shell {
  public:
    virtual ~Shell() = default;
    /// Runs `task` on the main thread (thread-safe).
    virtual void dispatch(std::function<void()> task) = 0;
    /// Runs `task` on the main thread once `delay` has passed (main thread).
    virtual void dispatch_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    /// Shows the save dialog with a suggested name and one filter for `extension`; `done` gets the chosen
    /// path, nothing when cancelled, or invalid-path for a choice that is not a local file (thread-safe;
    /// `done` runs on the main thread).
    using SaveAnswer = tq::core::Result<std::optional<std::filesystem::path>, tq::core::CommandError>;
    virtual void ask_save_path(std::string name, std::string extension,
                               std::function<void(SaveAnswer)> done) = 0;
    virtual void show_main() = 0;
    virtual void unminimize_main() = 0;
    virtual void focus_main() = 0;
    /// A warning box over the window, which the user closes (main thread).
    virtual void show_message(const std::string& text) = 0;
    /// Shows a small window saying `text` while `work` runs on a thread of its own, and returns once it
    /// has ended (main thread; also after the event loop has ended, at exit).
    virtual void show_while(const std::string& text, const std::function<void()>& work) = 0;
    /// Sends an event to the page ("deep-link://new-url").
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
    /// Hands the arguments of a start to the deep-link component: links of its schemes reach the page.
    virtual void handle_deep_links(const std::vector<std::string>& arguments) = 0;
    /// Ends the event loop (the run event callback sees exit_requested, then exit).
    virtual void exit() = 0;
    /// What asked for the end under way (the window's close when none did).
    virtual EndCause end_cause() const = 0;
    /// Lifts the end's time bound, for what must outlast it (an installer that ends the process itself).
    virtual void lift_end_limit() = 0;
    virtual const ShellConfig& config() const = 0;
};

/// Builds the window and runs the event loop; returns the process's exit code. When another instance of
/// the same identifier runs, hands it the arguments and returns 0 without opening a window.
int run_shell(ShellConfig config, ShellHooks hooks);

}  // namespace tq::shell
