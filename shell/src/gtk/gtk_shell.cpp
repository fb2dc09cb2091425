// Window, web view, asset scheme and page messages of the GTK backend. The components' operations are in
// components.cpp.

#include "gtk_shell.hpp"

#include <libsoup/soup.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tq/core/json_writer.hpp"
#include "tq/core/private_folder.hpp"
#include "tq/core/utf8.hpp"
#include "tq/shell/csp.hpp"
#include "tq/shell/single_instance.hpp"
#include "tq/shell/url.hpp"
#include "tq/shell/web_inspector.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::shell::gtk {

namespace {

constexpr const char* kScheme = "tq-app";
constexpr const char* kAppOrigin = "tq-app://localhost";
// The script world that holds the message handlers. Page scripts run in the main world and frames never
// get the isolated world's script, so nothing but the shell's own bridge can reach the handlers.
constexpr const char* kShellWorld = "tq-shell";
// How long the page has for its close (it gives up its own flush after 1.5 s) before the window closes
// without it.
constexpr guint kPageCloseMs = 4000;
// Hands one message text to the page in its main world; messages before the page's bridge wait in `pending`.
constexpr const char* kReceiveBody =
    "const shell=window.__TQ_SHELL__;if(shell.receive)shell.receive(text);else shell.pending.push(text);";

gboolean run_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

void post_to_main(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

std::string js_string(std::string_view text) {
    std::string out;
    tq::core::append_json_string(out, text);
    return out;
}

// The page's global, in the main world of the top frame of the program's own origin.
std::string page_script(const std::string& origin, const std::string& label) {
    return "(function(){if(window.top!==window||location.protocol+'//'+location.host!==" + js_string(origin) +
           ")return;var post=function(text){document.dispatchEvent(new CustomEvent('tq-shell:call',{detail:"
           "String(text)}));};Object.defineProperty(window,'__TQ_SHELL__',{value:{protocol:1,window:" +
           js_string(label) + ",post:post,pending:[]},writable:false,configurable:false});})();";
}

// The bridge in the isolated world: hands call texts and title-bar gestures to the native handlers.
std::string world_script(const std::string& origin) {
    return "(function(){if(window.top!==window||location.protocol+'//'+location.host!==" + js_string(origin) +
           ")return;var h=window.webkit.messageHandlers;"
           "document.addEventListener('tq-shell:call',function(e){if(typeof e.detail==='string')"
           "h.tq.postMessage(e.detail);},true);"
           "document.addEventListener('mousedown',function(e){var t=e.target;if(e.button!==0||!(t instanceof "
           "Element)||!t.hasAttribute('data-drag-region'))return;h.tqwindow.postMessage(e.detail>=2?"
           "'toggle_maximize':'drag');},true);})();";
}

// Whether an address is of `origin` (scheme, host and port): the origin itself or a path under it.
bool within_origin(std::string_view uri, std::string_view origin) {
    return uri == origin || (uri.starts_with(origin) && uri.substr(origin.size()).starts_with('/'));
}

std::string origin_of(const std::string& url) {
    auto parsed = parse_url(url);
    if (!parsed) return url;
    std::string out = parsed->scheme + "://" + parsed->host;
    if (!parsed->port.empty()) out += ":" + parsed->port;
    return out;
}

void on_scheme(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<GtkShell*>(self)->on_scheme_request(request);
}

// WebKitGTK 4.1 hands a JavaScript result; its value is what the page posted.
JSCValue* posted_value(WebKitJavascriptResult* result) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    JSCValue* value = posted_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    static_cast<GtkShell*>(self)->on_call_text(text);
    g_free(text);
}

void on_window_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    JSCValue* value = posted_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    static_cast<GtkShell*>(self)->on_window_gesture(text);
    g_free(text);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    return static_cast<GtkShell*>(self)->on_delete();
}
void on_view_close(WebKitWebView*, gpointer self) {
    static_cast<GtkShell*>(self)->exit();
}
void on_page_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    static_cast<GtkShell*>(self)->on_web_process_ended();
}
void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    static_cast<GtkShell*>(self)->on_load_changed(event);
}
void on_destroy_signal(GtkWidget*, gpointer self) {
    static_cast<GtkShell*>(self)->on_destroy();
}
gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self) {
    return static_cast<GtkShell*>(self)->on_decide_policy(d, t);
}
gboolean on_press(GtkWidget*, GdkEventButton* e, gpointer self) {
    static_cast<GtkShell*>(self)->on_button_press(e);
    return FALSE;
}
gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
    static_cast<GtkShell*>(self)->on_window_state(e);
    return FALSE;
}
gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkShell*>(self)->on_configure();
    return FALSE;
}
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<GtkShell*>(self)->view_for_automation();
}
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->config().product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), self);
}

}  // namespace

void ViewSink::post(std::string message_json) {
    if (closed.load()) return;
    // Keep the sink alive until the main loop runs the task; the view is read there, on the main thread.
    post_to_main([self = shared_from_this(), text = std::move(message_json)] {
        if (!self->view) return;
        // The text goes to the page as the argument of one unchanging function, never inside script source:
        // the engine compiles that function once, and a snapshot's text is not lexed as a literal, kept as
        // a script's source and collected again for every message. The web view reads the arguments but
        // does not take them: a floating value handed over would never be freed, and with it every
        // snapshot ever sent. The reference taken here is dropped once the call has read them.
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&builder, "{sv}", "text", g_variant_new_take_string(valid));
        GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
        webkit_web_view_call_async_javascript_function(self->view, kReceiveBody, -1, arguments, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr);
        g_variant_unref(arguments);
    });
}

GtkShell::GtkShell(ShellConfig config, ShellHooks hooks)
    : config_(std::move(config)), hooks_(std::move(hooks)) {
    origin_ = config_.dev_server_url.empty() ? kAppOrigin : origin_of(config_.dev_server_url);
    auto data = xdg::data_home().value_or("/tmp") / config_.identifier;
    stores_ = std::make_unique<StoreFiles>(data);
    links_ = deep_links(config_.arguments, config_.deep_link_schemes);
}

GtkShell::~GtkShell() {
    if (page_close_timer_) g_source_remove(page_close_timer_);
    session_end_.reset();
    sink_->view = nullptr;
    sink_->closed.store(true);
    // The objects may outlive the shell (the web context and what it hands out are released by WebKit in
    // its own time), so none of them may call into it any more.
    if (window_) g_signal_handlers_disconnect_by_data(window_, this);
    disconnect_view();
    if (content_) {
        g_signal_handlers_disconnect_by_data(content_, this);
        g_object_unref(content_);
    }
    if (context_) {
        g_signal_handlers_disconnect_by_data(context_, this);
        g_object_unref(context_);
    }
    instance_server_.reset();
}

void GtkShell::disconnect_view() {
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
}

void GtkShell::dispatch(std::function<void()> task) {
    post_to_main(std::move(task));
}

void GtkShell::dispatch_after(std::chrono::milliseconds delay, std::function<void()> task) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_task,
                       new std::function<void()>(std::move(task)), free_task);
}

std::string GtkShell::page_url() const {
    return config_.dev_server_url.empty() ? std::string(kAppOrigin) + "/" : config_.dev_server_url;
}

bool GtkShell::local_page() const {
    if (!view_) return false;
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri) return false;
    return within_origin(uri, origin_);
}

// The web view keeps its data (local storage, caches) where it always has, under the program's name in the
// data and cache folders, but in folders made 0700 before it writes there, and closed again where an
// earlier version left them open to other accounts.
WebKitWebContext* GtkShell::new_private_web_context() {
    const char* program = g_get_prgname() ? g_get_prgname() : "tq-manager";
    const auto data = xdg::data_home(), cache = xdg::cache_home();
    if (!data || !cache) return webkit_web_context_new();
    const auto data_folder = *data / program, cache_folder = *cache / program;
    for (const auto& folder : {data_folder, cache_folder}) {
        if (auto made = tq::core::create_private_folder(folder, folder); !made)
            g_printerr("tq-manager: %s\n", made.error().c_str());
    }
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

void GtkShell::start_instance_server() {
    auto path = instance_socket_path(config_.identifier);
    xdg::create_private_folder(path.parent_path());
    // What was handed over reaches the main thread as a task.
    instance_server_ = std::make_unique<InstanceServer>([this](std::vector<std::string> arguments) {
        post_to_main([this, arguments = std::move(arguments)] { on_second_start(arguments); });
    });
    if (auto error = instance_server_->listen(path.string()))
        g_printerr("tq-manager: single instance socket unavailable: %s\n", error->c_str());
}

int GtkShell::run() {
    start_instance_server();

    context_ = new_private_web_context();
    if (!config_.web_process_modules.empty())
        webkit_web_context_set_web_extensions_directory(context_, config_.web_process_modules.c_str());
    webkit_web_context_register_uri_scheme(context_, kScheme, on_scheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (config_.automation) {
        webkit_web_context_set_automation_allowed(context_, TRUE);
        g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    content_ = webkit_user_content_manager_new();
    std::string page = page_script(origin_, config_.window.label);
    std::string world = world_script(origin_);
    WebKitUserScript* page_user_script =
        webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    WebKitUserScript* world_user_script = webkit_user_script_new_for_world(
        world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kShellWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, page_user_script);
    webkit_user_content_manager_add_script(content_, world_user_script);
    webkit_user_script_unref(page_user_script);
    webkit_user_script_unref(world_user_script);
    webkit_user_content_manager_register_script_message_handler_in_world(content_, "tq", kShellWorld);
    webkit_user_content_manager_register_script_message_handler_in_world(content_, "tqwindow", kShellWorld);
    g_signal_connect(content_, "script-message-received::tq", G_CALLBACK(on_message), this);
    g_signal_connect(content_, "script-message-received::tqwindow", G_CALLBACK(on_window_message), this);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                         "user-content-manager", content_, "is-controlled-by-automation",
                                         config_.automation ? TRUE : FALSE, nullptr));
    sink_->view = view_;
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The page is painted on the CPU where it changed, without GL compositing: with GL drawn on the CPU (a
    // machine without a GPU driver) composited frames took the web process four to five times the CPU, idle
    // or under a busy meter, and nothing the page shows needs a GPU.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef TQ_SHELL_DEVTOOLS
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
    const auto& w = config_.window;
    GdkRGBA background{w.background[0] / 255.0, w.background[1] / 255.0, w.background[2] / 255.0,
                       w.background[3] / 255.0};
    webkit_web_view_set_background_color(view_, &background);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_policy), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_press), this);
    // The automation session closes the browsing context this way when it ends.
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_page_gone), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
    GdkGeometry limits{};
    limits.min_width = w.min_width;
    limits.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(GTK_WINDOW(window_), w.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
    if (w.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    restore_window_state();
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy_signal), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_event), this);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_realize(window_);
    if (w.visible) gtk_widget_show(window_);

    webkit_web_view_load_uri(view_, page_url().c_str());
    session_end_ = std::make_unique<SessionEndWatch>(config_.product_name, config_.identifier,
                                                     [this](EndCause cause) { request_end(cause); });
    if (hooks_.setup) hooks_.setup(*this);
    gtk_main();
    // The loop sends nothing more to the display: the window goes now, not when the process has ended.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    if (hooks_.run_event) hooks_.run_event(*this, RunEvent::exit);
    // What was saved is saved: a shutdown held back for it may go on.
    session_end_->saved();
    return exit_code_;
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request) {
    // Only the program's own host is served; the page and every file it loads come from the asset table.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view u(uri ? uri : "");
    std::optional<AssetAnswer> answer;
    if (within_origin(u, kAppOrigin) && config_.assets) {
        const char* path = webkit_uri_scheme_request_get_path(request);
        answer = config_.assets->serve(path ? path : "/");
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    GInputStream* stream;
    gint64 length;
    if (answer) {
        if (answer->mime == "text/html") {
            std::string policy = build_csp_header(config_.csp, config_.assets->csp_hashes(answer->path));
            soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
        }
        length = static_cast<gint64>(answer->bytes.size());
        auto* bytes = new std::string(std::move(answer->bytes));
        GBytes* data = g_bytes_new_with_free_func(
            bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
        stream = g_memory_input_stream_new_from_bytes(data);
        g_bytes_unref(data);
    } else {
        length = 0;
        stream = g_memory_input_stream_new();
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, answer ? 200 : 404, answer ? "OK" : "Not Found");
    std::string mime = answer ? std::string(answer->mime) : "text/plain";
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    // The header list replaces the response's own headers, so it carries the type as well.
    std::string content_type = mime.starts_with("text/") ? mime + "; charset=utf-8" : mime;
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void GtkShell::answer(std::uint64_t id, bool ok, const std::string& text) {
    if (ok)
        sink_->post(reply_ok(id, text));
    else
        fail(id, tq::core::CommandError::sentence(text));
}

void GtkShell::fail(std::uint64_t id, const tq::core::CommandError& error) {
    sink_->post(reply_error(id, error));
}

void GtkShell::on_call_text(const std::string& text) {
    // Calls are taken only while the window shows the program's own page.
    if (!local_page()) return;
    auto call = parse_call(text);
    if (!call) {
        // Every call the page can be told about gets its one reply; one without an id cannot be.
        if (call.error().id) fail(*call.error().id, call.error().error);
        return;
    }
    const std::string& key = call->command;
    auto granted = config_.permissions.check(key, config_.window.label, true);
    if (!granted) {
        answer(call->id, false, granted.error());
        return;
    }
    if (key.starts_with("plugin:")) {
        handle_component(key, call->args, call->id, granted.value());
        return;
    }
    Invocation invocation{key,
                          std::move(call->args),
                          std::move(call->raw),
                          config_.window.label,
                          std::move(granted.value()),
                          std::make_shared<Responder>(sink_, call->id),
                          sink_};
    if (!hooks_.invoke || !hooks_.invoke(invocation)) {
        invocation.responder->fail(tq::core::CommandError::sentence(command_not_found(key)));
    }
}

void GtkShell::on_window_gesture(const std::string& gesture) {
    if (!local_page() || !window_) return;
    if (gesture == "drag") {
        gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, static_cast<gint>(press_x_),
                                   static_cast<gint>(press_y_), press_time_);
    } else if (gesture == "toggle_maximize") {
        if (maximized_)
            gtk_window_unmaximize(GTK_WINDOW(window_));
        else
            gtk_window_maximize(GTK_WINDOW(window_));
    }
}

void GtkShell::on_button_press(GdkEventButton* event) {
    press_time_ = event->time;
    press_x_ = event->x_root;
    press_y_ = event->y_root;
}

void GtkShell::on_window_state(GdkEventWindowState* event) {
    maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void GtkShell::on_configure() {
    if (!maximized_ && !fullscreen_) {
        gtk_window_get_size(GTK_WINDOW(window_), &state_.width, &state_.height);
        gtk_window_get_position(GTK_WINDOW(window_), &state_.x, &state_.y);
        state_.has_position = true;
    }
    if (listened_.count("window://resized")) emit("window://resized", "null");
}

bool GtkShell::on_delete() {
    request_end(EndCause::window);
    return true;  // the window goes by request_end, now or once the page has saved
}

void GtkShell::request_end(EndCause cause) {
    // A second signal never comes here: the first one gave the signals back their default, which ends the
    // program at once.
    if (end_requested_) return;
    end_requested_ = true;
    end_cause_ = cause;
    arm_end_limit();
    if (!window_) return gtk_main_quit();
    // While the page listens, it flushes its saves and destroys the window itself; a page that does not
    // within its time has the window closed without it.
    if (listened_.count("window://close-requested")) {
        emit("window://close-requested", "null");
        page_close_timer_ = g_timeout_add(
            kPageCloseMs,
            [](gpointer self) -> gboolean {
                auto* shell = static_cast<GtkShell*>(self);
                shell->page_close_timer_ = 0;
                g_printerr("tq-manager: the page did not close within %u s; the window closes without it\n",
                           kPageCloseMs / 1000);
                if (shell->window_) gtk_widget_destroy(shell->window_);
                return G_SOURCE_REMOVE;
            },
            this);
        return;
    }
    gtk_widget_destroy(window_);
}

void GtkShell::on_web_process_ended() {
    // The page went with its process: nothing listens any more, and an end that waits for the page to
    // save and close goes on at once.
    listened_.clear();
    if (page_close_timer_ && window_) gtk_widget_destroy(window_);
}

void GtkShell::arm_end_limit() {
    std::thread([lifted = end_limit_lifted_] {
        std::this_thread::sleep_for(end_limit);
        if (lifted->load()) return;
        g_printerr("tq-manager: the end took longer than %lld s; ending now\n",
                   static_cast<long long>(end_limit.count()));
        std::_Exit(1);
    }).detach();
}

void GtkShell::on_destroy() {
    if (page_close_timer_) {
        g_source_remove(page_close_timer_);
        page_close_timer_ = 0;
    }
    // A window destroyed without a close request (the page's own destroy, the automation session) ends
    // the program all the same, within the same bound.
    if (!end_requested_) {
        end_requested_ = true;
        arm_end_limit();
    }
    // The page goes with the window: what is sent from here on (the capture's last messages at exit among
    // it) is dropped rather than queued on a main loop that is about to end.
    sink_->closed.store(true);
    save_window_state();
    if (!exit_requested_) {
        exit_requested_ = true;
        if (hooks_.run_event) hooks_.run_event(*this, RunEvent::exit_requested);
    }
    sink_->view = nullptr;
    // The window's handlers go with it; the view may be kept on by others (an automation session).
    disconnect_view();
    view_ = nullptr;
    window_ = nullptr;
    gtk_main_quit();
}

void GtkShell::exit() {
    if (window_)
        gtk_widget_destroy(window_);
    else
        gtk_main_quit();
}

bool GtkShell::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // Links that ask for a new window open in the user's browser.
        webkit_policy_decision_ignore(decision);
        open_external(uri, config_.navigation_scopes);
        return true;
    }
    // The web view does not say whether a navigation is for the top frame, so what may load is decided by
    // address: the program's own pages, blank and inline documents, and the frame sources the policy
    // admits. A top-level load of an admitted frame source is turned back in on_load_changed.
    if (!within_origin(uri, origin_) && !uri.starts_with("about:") && !frame_source(uri)) {
        webkit_policy_decision_ignore(decision);
        open_external(uri, config_.navigation_scopes);
        return true;
    }
    return false;
}

bool GtkShell::frame_source(const std::string& uri) const {
    for (const auto& d : config_.csp.directives) {
        if (d.name != "frame-src") continue;
        std::string_view sources = d.sources;
        while (!sources.empty()) {
            auto space = sources.find(' ');
            std::string_view source = sources.substr(0, space);
            if (source.find("://") != std::string_view::npos &&
                (uri == source || uri.starts_with(std::string(source) + "/"))) {
                return true;
            }
            sources = space == std::string_view::npos ? std::string_view() : sources.substr(space + 1);
        }
    }
    return false;
}

void GtkShell::on_load_changed(WebKitLoadEvent event) {
    if (event != WEBKIT_LOAD_COMMITTED || !view_) return;
    const char* uri = webkit_web_view_get_uri(view_);
    std::string u = uri ? uri : "";
    if (within_origin(u, origin_)) return;
    // The window only ever shows the program's own pages: any other document that replaced the page, a
    // blank one included, is turned back, to the page it replaced where there is one. Addresses the opener
    // admits go to the user's browser instead.
    webkit_web_view_stop_loading(view_);
    if (!u.starts_with("about:")) open_external(u, config_.navigation_scopes);
    if (webkit_web_view_can_go_back(view_))
        webkit_web_view_go_back(view_);
    else
        webkit_web_view_load_uri(view_, page_url().c_str());
}

void GtkShell::show_main() {
    if (!window_) return;
    gtk_widget_show(window_);
}

void GtkShell::unminimize_main() {
    if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
}

void GtkShell::focus_main() {
    if (window_) gtk_window_present(GTK_WINDOW(window_));
}

void GtkShell::show_message(const std::string& text) {
    GtkWidget* dialog =
        gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), config_.product_name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

void GtkShell::show_while(const std::string& text, const std::function<void()>& work) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config_.product_name.c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // It stays until the work is done.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 24);
    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_box_pack_start(GTK_BOX(box), spinner, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(text.c_str()), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true);
        // Wakes the loop below, or makes its next wait return at once.
        g_main_context_wakeup(nullptr);
    });
    while (!done.load())
        g_main_context_iteration(nullptr, TRUE);
    worker.join();
    gtk_widget_destroy(window);
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

void GtkShell::emit(std::string_view event, std::string_view payload_json) {
    sink_->post(event_message(event, payload_json));
}

void GtkShell::on_second_start(const std::vector<std::string>& arguments) {
    if (hooks_.second_instance) hooks_.second_instance(*this, arguments);
}

void GtkShell::handle_deep_links(const std::vector<std::string>& arguments) {
    auto links = deep_links(arguments, config_.deep_link_schemes);
    if (links.empty()) return;
    links_.insert(links_.end(), links.begin(), links.end());
    if (links_.size() > kept_links)
        links_.erase(links_.begin(), links_.end() - static_cast<std::ptrdiff_t>(kept_links));
    std::string payload;
    tq::core::JsonWriter w(payload);
    w.begin_array();
    for (const auto& link : links)
        w.string(link);
    w.end_array();
    emit("deep-link://new-url", payload);
}

void GtkShell::restore_window_state() {
    auto folder = xdg::config_home();
    if (!folder) return;
    auto states = read_window_states(*folder / config_.identifier / ".window-state.json");
    auto it = states.find(config_.window.label);
    if (it == states.end()) return;
    const WindowState& s = it->second;
    state_ = s;
    gtk_window_resize(GTK_WINDOW(window_), std::max(s.width, config_.window.min_width),
                      std::max(s.height, config_.window.min_height));
    if (s.has_position) gtk_window_move(GTK_WINDOW(window_), s.x, s.y);
    if (s.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    if (s.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
}

void GtkShell::save_window_state() {
    auto folder = xdg::config_home();
    if (!folder || state_.width <= 0) return;
    auto file = *folder / config_.identifier / ".window-state.json";
    auto states = read_window_states(file);
    WindowState s = state_;
    s.maximized = maximized_;
    s.fullscreen = fullscreen_;
    states[config_.window.label] = s;
    write_window_states(file, states);
}

std::vector<std::string> deep_links(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& schemes) {
    std::vector<std::string> out;
    for (const auto& argument : arguments) {
        // A link reaches the page as JSON text, so it must be UTF-8 text.
        if (!tq::core::is_valid_utf8(
                std::span(reinterpret_cast<const std::uint8_t*>(argument.data()), argument.size())))
            continue;
        for (const auto& scheme : schemes) {
            if (argument.size() > scheme.size() && argument.compare(0, scheme.size(), scheme) == 0 &&
                argument[scheme.size()] == ':') {
                out.push_back(argument);
            }
        }
    }
    return out;
}

}  // namespace tq::shell::gtk

namespace tq::shell {

int run_shell(ShellConfig config, ShellHooks hooks) {
    close_web_inspector(config.automation);
    std::size_t left_out = 0;
    const std::string hand_over = hand_over_text(config.arguments, left_out);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && runtime[0] == '/' && !xdg::runtime_dir())
        g_printerr(
            "tq-manager: XDG_RUNTIME_DIR (%s) is not a private folder of this user's; the single-instance "
            "lock and socket are kept in %s instead\n",
            runtime, instance_lock_path(config.identifier).parent_path().c_str());
    // Held until the window's loop has ended: while it is, every other start hands over to this one.
    const auto socket_path = instance_socket_path(config.identifier);
    Claim claim = claim_instance(instance_lock_path(config.identifier), socket_path, hand_over);
    switch (claim.hand_over) {
        case HandOver::accepted:
            if (left_out > 0) {
                g_printerr(
                    "tq-manager: %zu argument(s) that are not UTF-8 text were left out of the hand-over to "
                    "the running window\n",
                    left_out);
            }
            return 0;
        case HandOver::too_long:
            g_printerr(
                "tq-manager: this start's arguments are too long to hand over to the running Tolvane Manager "
                "(%zu bytes, at most %zu); start it with shorter ones\n",
                hand_over.size(), max_hand_over);
            return 1;
        case HandOver::no_answer:
            g_printerr(
                "tq-manager: the running Tolvane Manager did not take this start's arguments within %lld s; "
                "try again, or end the running one first\n",
                static_cast<long long>(hand_over_wait.count() / 1000));
            return 1;
        case HandOver::path_too_long:
            g_printerr(
                "tq-manager: a Tolvane Manager is running, but its single-instance socket %s is %zu bytes "
                "long, longer than the %zu a Unix socket path may be, so this start's arguments cannot be "
                "handed over to it; point XDG_RUNTIME_DIR at a private folder of your own (0700) with a "
                "shorter path, or use a shorter home folder path\n",
                socket_path.c_str(), socket_path.string().size(), max_socket_path);
            return 1;
        case HandOver::no_instance:
            break;
    }
    if (!claim.lock.held())
        g_printerr(
            "tq-manager: the single-instance lock is unavailable (%s); a start at the same moment may "
            "open a second window\n",
            claim.why.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        g_printerr("tq-manager: no display to open the window on (is DISPLAY or WAYLAND_DISPLAY set?)\n");
        return 1;
    }
    gtk::GtkShell shell(std::move(config), std::move(hooks));
    return shell.run();
}

}  // namespace tq::shell
