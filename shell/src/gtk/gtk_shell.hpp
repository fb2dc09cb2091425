#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the shell (internal).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session_end.hpp"
#include "tq/shell/http_client.hpp"
#include "tq/shell/instance_server.hpp"
#include "tq/shell/name_table.hpp"
#include "tq/shell/shell.hpp"
#include "tq/shell/store_files.hpp"
#include "tq/shell/window_state.hpp"

namespace tq::shell::gtk {

/// Where page messages go: the web view while it exists. Posting from any thread goes through the main loop.
class ViewSink final : public PageSink, public std::enable_shared_from_this<ViewSink> {
  public:
    void post(std::string message_json) override;
    bool open() const override { return !closed.load(); }
    /// Main thread only.
    WebKitWebView* view = nullptr;
    /// Set once the window is destroyed: from then on posts are dropped at once instead of queued on a
    /// main loop that may no longer run.
    std::atomic<bool> closed{false};
};

class GtkShell final : public Shell {
  public:
    GtkShell(ShellConfig config, ShellHooks hooks);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    int run();

    void dispatch(std::function<void()> task) override;
    void dispatch_after(std::chrono::milliseconds delay, std::function<void()> task) override;
    void ask_save_path(std::string name, std::string extension,
                       std::function<void(SaveAnswer)> done) override;
    void show_main() override;
    void unminimize_main() override;
    void focus_main() override;
    void show_message(const std::string& text) override;
    void show_while(const std::string& text, const std::function<void()>& work) override;
    void emit(std::string_view event, std::string_view payload_json) override;
    void handle_deep_links(const std::vector<std::string>& arguments) override;
    void exit() override;
    EndCause end_cause() const override { return end_cause_; }
    void lift_end_limit() override { end_limit_lifted_->store(true); }
    const ShellConfig& config() const override { return config_; }

    /// Every request to end comes here: the page, when it listens, saves and closes its window; otherwise
    /// the window closes at once. A request during an end adds nothing.
    void request_end(EndCause cause);

    // Called from the GTK signal trampolines.
    void on_scheme_request(WebKitURISchemeRequest* request);
    void on_call_text(const std::string& text);
    void on_window_gesture(const std::string& gesture);
    bool on_delete();
    void on_destroy();
    bool on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void on_button_press(GdkEventButton* event);
    void on_load_changed(WebKitLoadEvent event);
    void on_web_process_ended();
    void on_window_state(GdkEventWindowState* event);
    void on_configure();
    void on_second_start(const std::vector<std::string>& arguments);
    WebKitWebView* view_for_automation() { return view_; }

  private:
    bool local_page() const;
    void disconnect_view();
    bool frame_source(const std::string& uri) const;
    /// One call of a component operation, as its handler reads it.
    struct ComponentCall {
        const nlohmann::json& args;
        std::uint64_t id;
        const std::vector<int>& scopes;
        /// The operation's name, after the component's.
        std::string_view operation;
    };
    /// Each operation answers its call, at once or when done.
    using ComponentOperation = std::function<void(GtkShell&, const ComponentCall&)>;
    /// The components' operations by their "plugin:<component>|<operation>" names.
    static const NameTable<ComponentOperation>& component_operations();
    void handle_component(const std::string& key, const nlohmann::json& args, std::uint64_t id,
                          const std::vector<int>& scopes);
    /// A success's payload (a JSON text), or, when `ok` is false, one of the shell's own failure sentences.
    void answer(std::uint64_t id, bool ok, const std::string& text);
    void fail(std::uint64_t id, const tq::core::CommandError& error);
    void open_external(const std::string& url, const std::vector<int>& scopes);
    void start_instance_server();
    static WebKitWebContext* new_private_web_context();
    /// Ends the process should the end still run `end_limit` from now.
    void arm_end_limit();
    void save_window_state();
    void restore_window_state();
    std::string page_url() const;

    ShellConfig config_;
    ShellHooks hooks_;
    std::string origin_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // Owned references, released when the shell ends.
    WebKitWebContext* context_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    std::shared_ptr<ViewSink> sink_ = std::make_shared<ViewSink>();
    std::unique_ptr<StoreFiles> stores_;
    HttpClient http_;
    std::set<std::string> listened_;
    // The links of this start and of the starts handed over since (the newest `kept_links`), which the
    // page's get_current answers: a link handed over while the page was still loading, with nobody yet
    // listening for the event, still reaches it.
    static constexpr std::size_t kept_links = 32;
    std::vector<std::string> links_;
    std::unique_ptr<InstanceServer> instance_server_;
    WindowState state_;
    bool maximized_ = false, fullscreen_ = false;
    guint32 press_time_ = 0;
    double press_x_ = 0, press_y_ = 0;
    bool exit_requested_ = false;
    int exit_code_ = 0;
    bool end_requested_ = false;
    EndCause end_cause_ = EndCause::window;
    std::shared_ptr<std::atomic<bool>> end_limit_lifted_ = std::make_shared<std::atomic<bool>>(false);
    guint page_close_timer_ = 0;
    std::unique_ptr<SessionEndWatch> session_end_;
};

/// The links among `arguments` whose scheme is one of `schemes`.
std::vector<std::string> deep_links(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& schemes);

}  // namespace tq::shell::gtk
