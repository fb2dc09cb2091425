// The operations of the shell's components that the page may call ("plugin:<component>|<operation>").

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "gtk_shell.hpp"
#include "tq/core/atomic_file.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/shell/name_table.hpp"
#include "tq/shell/url.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::shell::gtk {

namespace {

// A missing key and a value that is not a string both give an empty string, so the operations
// below need no type checks of their own.
std::string text_arg(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Successful answers carry JSON text, so a plain string has to be quoted and escaped before it is
// passed on.
std::string json_text(std::string_view value) {
    std::string out;
    tq::core::JsonWriter(out).string(value);
    return out;
}

// The desktop's autostart entry lives in the user's configuration folder (XDG_CONFIG_HOME, else
// HOME/.config); with neither there is nowhere the desktop would look for it.
std::optional<std::filesystem::path> autostart_file(const std::string& identifier) {
    auto folder = xdg::config_home();
    if (!folder) return std::nullopt;
    return *folder / "autostart" / (identifier + ".desktop");
}

// Shared by enable and disable, which both refuse without a folder; is_enabled just answers false
// then.
constexpr const char* kNoConfigFolder =
    "start at login needs a configuration folder: neither XDG_CONFIG_HOME nor HOME names one";

std::string own_executable() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink writes no terminating zero, so the string is built from the returned length. If the
    // link cannot be read, the bare program name is used, which leaves the lookup to the search
    // path.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("tq-manager");
}

// Sends a desktop notification without waiting for the outcome: the call has no callback, so a
// missing notification service goes unnoticed by the caller. Without a session bus nothing is
// sent.
void notify(const std::string& app_name, const std::string& title, const std::string& body) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The 0 says that no earlier notification is replaced, and the -1 leaves the display time to
    // the notification service. The 5000 is the limit for the D-Bus call in milliseconds.
    // g_variant_new consumes both builders, so they need no clearing.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(),
                                         body.c_str(), &actions, &hints, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    g_object_unref(bus);
}

// What a message dialog needs to answer its call later, when the handler that opened it has long
// returned. It is allocated per dialog and freed by on_dialog_response.
struct DialogAnswer {
    std::shared_ptr<ViewSink> sink;
    std::uint64_t id;
};

// Ends the call that opened the dialog. Every response other than OK counts as "Cancel", also
// closing the dialog by its frame when it shows only an OK button. The inner quotes make the
// result a JSON string.
void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    answer->sink->post(reply_ok(answer->id, response == GTK_RESPONSE_OK ? "\"Ok\"" : "\"Cancel\""));
    delete answer;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Carries the caller's callback through GTK's untyped user data; on_save_response deletes it after
// its single use.
struct SaveRequest {
    std::function<void(Shell::SaveAnswer)> done;
};

// Reports one of three outcomes: a path, an empty optional when the user cancelled, or an
// InvalidPath error when the chosen place has no local path.
void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<SaveRequest*>(data);
    // Starts as an answer without a path, which is what a cancelled dialog reports.
    Shell::SaveAnswer answer = std::optional<std::filesystem::path>();
    if (response == GTK_RESPONSE_ACCEPT) {
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        // g_file_get_path gives null for places that are not local files, such as some network
        // locations. The user did choose something then, so this is an error and not a cancel.
        char* path = file ? g_file_get_path(file) : nullptr;
        if (path)
            answer = std::optional<std::filesystem::path>(path);
        else
            answer = tq::core::err(tq::core::CommandError::of(tq::core::ErrorCode::InvalidPath));
        // The path object holds its own copy by now, so the C string can go. g_free accepts null.
        g_free(path);
        if (file) g_object_unref(file);
    }
    request->done(std::move(answer));
    delete request;
    // A native chooser is not a widget owned by a window: the reference from its creation is
    // dropped here, at the end of its only response.
    g_object_unref(dialog);
}

}  // namespace

// Shows the save dialog and returns without waiting; done is called from on_save_response once the
// user has decided. The work goes through dispatch, so everything it needs is moved into the
// closure, while the shell itself is held by a bare pointer and must still exist when it runs.
void GtkShell::ask_save_path(std::string name, std::string extension, std::function<void(SaveAnswer)> done) {
    dispatch([this, name = std::move(name), extension = std::move(extension),
              done = std::move(done)]() mutable {
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new("Save", window_ ? GTK_WINDOW(window_) : nullptr,
                                        GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
        // GTK asks before an existing file is chosen, so a path that comes back for an existing
        // file has been confirmed by the user.
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        if (!extension.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, extension.c_str());
            // The extension comes without its dot: "csv" becomes the pattern "*.csv". An empty one
            // leaves the dialog without a filter.
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        }
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), new SaveRequest{std::move(done)});
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    });
}

// Hands a URL to the desktop's default program. It checks the scopes itself, so a caller that
// skipped the check still opens nothing outside them; a refused URL is dropped silently.
void GtkShell::open_external(const std::string& url, const std::vector<int>& scopes) {
    auto parsed = parse_url(url);
    if (!parsed || !config_.permissions.admits(scopes, *parsed)) return;
    GError* error = nullptr;
    // The parser's own spelling of the URL is launched, not the text that came in, so the desktop
    // program gets what the parser understood.
    if (!g_app_info_launch_default_for_uri(parsed->normalized.c_str(), nullptr, &error)) {
        g_printerr("tq-manager: could not open %s: %s\n", parsed->normalized.c_str(), error->message);
        g_error_free(error);
    }
}

// Builds the table from full operation name to handler on the first call and keeps it for the life
// of the program. Handlers therefore hold no shell: each gets the shell and the call as arguments.
// A handler answers at once, or copies what it needs to answer later, as fetch and the message
// dialog do.
const NameTable<GtkShell::ComponentOperation>& GtkShell::component_operations() {
    using Call = ComponentCall;
    static const NameTable<ComponentOperation> table = [] {
        NameTable<ComponentOperation> t;
        // The window operations act on the window while it exists.
        auto window = [&t](const char* operation, void (*act)(GtkShell&, const Call&, GtkWindow*)) {
            // The entry copies only the function pointer. The reference to t is used just while
            // the table is being built, so nothing in the finished table refers to that local.
            t.add(std::string("plugin:window|") + operation, [act](GtkShell& shell, const Call& call) {
                if (!shell.window_) return shell.answer(call.id, false, "window not found");
                act(shell, call, GTK_WINDOW(shell.window_));
            });
        };
        auto done = [](GtkShell& shell, const Call& call) { shell.answer(call.id, true, "null"); };
        // Registered under two names below. The direction comes from the shell's own maximized_
        // flag, and the answer does not wait for the window manager to carry out the change.
        auto toggle_maximize = [](GtkShell& shell, const Call& call, GtkWindow* w) {
            if (shell.maximized_)
                gtk_window_unmaximize(w);
            else
                gtk_window_maximize(w);
            shell.answer(call.id, true, "null");
        };

        window("minimize", [](GtkShell& shell, const Call& call, GtkWindow* w) {
            gtk_window_iconify(w);
            shell.answer(call.id, true, "null");
        });
        window("toggle_maximize", toggle_maximize);
        window("internal_toggle_maximize", toggle_maximize);
        window("close", [](GtkShell& shell, const Call& call, GtkWindow*) {
            // The answer goes out before the end is requested, as there may be no page left to
            // receive it afterwards. Unlike destroy, this leaves the closing to request_end.
            shell.answer(call.id, true, "null");
            shell.request_end(EndCause::window);
        });
        window("destroy", [](GtkShell& shell, const Call& call, GtkWindow*) {
            shell.answer(call.id, true, "null");
            // Destroys the widget directly, without request_end, and again only after the answer
            // has been given.
            gtk_widget_destroy(shell.window_);
        });
        window("show", [](GtkShell& shell, const Call& call, GtkWindow*) {
            gtk_widget_show(shell.window_);
            shell.answer(call.id, true, "null");
        });
        window("is_maximized", [](GtkShell& shell, const Call& call, GtkWindow*) {
            shell.answer(call.id, true, shell.maximized_ ? "true" : "false");
        });
        window("is_fullscreen", [](GtkShell& shell, const Call& call, GtkWindow*) {
            shell.answer(call.id, true, shell.fullscreen_ ? "true" : "false");
        });
        window("is_visible", [](GtkShell& shell, const Call& call, GtkWindow*) {
            shell.answer(call.id, true, gtk_widget_get_visible(shell.window_) ? "true" : "false");
        });
        window("is_focused", [](GtkShell& shell, const Call& call, GtkWindow* w) {
            shell.answer(call.id, true, gtk_window_is_active(w) ? "true" : "false");
        });
        window("start_dragging", [](GtkShell& shell, const Call& call, GtkWindow*) {
            shell.on_window_gesture("drag");
            shell.answer(call.id, true, "null");
        });
        window("set_theme", [](GtkShell& shell, const Call& call, GtkWindow*) {
            GtkSettings* settings = gtk_settings_get_default();
            // The preference applies to the whole program, not to one window. Only "dark" turns it
            // on; any other value, or none, turns it off.
            g_object_set(settings, "gtk-application-prefer-dark-theme",
                         text_arg(call.args, "value") == "dark", nullptr);
            shell.answer(call.id, true, "null");
        });
        window("title", [](GtkShell& shell, const Call& call, GtkWindow* w) {
            // GTK returns null for a window without a title, which is answered as an empty string.
            const char* title = gtk_window_get_title(w);
            shell.answer(call.id, true, json_text(title ? title : ""));
        });

        // Notes the event name with the shell; unlisten takes out the same name. A missing "event"
        // argument is handled as the empty name.
        t.add("plugin:event|listen", [](GtkShell& shell, const Call& call) {
            shell.listened_.insert(text_arg(call.args, "event"));
            shell.answer(call.id, true, "null");
        });
        t.add("plugin:event|unlisten", [](GtkShell& shell, const Call& call) {
            shell.listened_.erase(text_arg(call.args, "event"));
            shell.answer(call.id, true, "null");
        });
        // The page's own events stay in the page.
        t.add("plugin:event|emit", done);
        t.add("plugin:event|emit_to", done);

        // The store files answer their operations themselves.
        for (const char* operation : {"load", "get_store", "get", "has", "set", "delete", "keys", "values",
                                      "entries", "length", "clear", "reset", "save"}) {
            t.add(std::string("plugin:store|") + operation, [](GtkShell& shell, const Call& call) {
                // One handler serves all these names because the call carries the part after the
                // bar: "plugin:store|get" reaches the store as "get". Its error text is passed on
                // unchanged.
                auto result = shell.stores_->call(std::string(call.operation), call.args);
                if (!result) return shell.answer(call.id, false, result.error());
                shell.answer(call.id, true, result.value().dump());
            });
        }

        t.add("plugin:http|fetch", [](GtkShell& shell, const Call& call) {
            // The result may come after this handler has returned, so the callbacks must not refer
            // to call or shell. The sink is shared and the id and scopes are copied; permissions
            // is a bare pointer into the shell's configuration, which has to outlive the request.
            auto sink = shell.sink_;
            auto permissions = &shell.config_.permissions;
            auto id = call.id;
            shell.http_.fetch(
                call.args,
                [permissions, scopes = call.scopes](const ParsedUrl& url) {
                    return permissions->admits(scopes, url);
                },
                [sink, id](bool success, std::string result) {
                    sink->post(success
                                   ? reply_ok(id, result)
                                   : reply_error(id, tq::core::CommandError::sentence(std::move(result))));
                });
        });
        t.add("plugin:http|fetch_cancel", [](GtkShell& shell, const Call& call) {
            // A missing "rid" is passed on as 0. The answer is null either way and does not tell
            // whether a request was cancelled.
            shell.http_.cancel(call.args.value("rid", std::uint64_t{0}));
            shell.answer(call.id, true, "null");
        });

        t.add("plugin:opener|open_url", [](GtkShell& shell, const Call& call) {
            std::string url = text_arg(call.args, "url");
            auto parsed = parse_url(url);
            // open_external repeats this check but refuses silently; doing it here first lets the
            // page get an error. A null answer means that the URL was admitted, as a failed launch
            // is only printed to the error output.
            if (!parsed || !shell.config_.permissions.admits(call.scopes, *parsed))
                return shell.answer(call.id, false, "Not allowed to open url " + url);
            shell.open_external(url, call.scopes);
            shell.answer(call.id, true, "null");
        });

        t.add("plugin:deep-link|get_current", [](GtkShell& shell, const Call& call) {
            // No links gives null, not an empty array; otherwise the page gets an array of strings
            // even for a single link.
            if (shell.links_.empty()) return shell.answer(call.id, true, "null");
            std::string out;
            tq::core::JsonWriter w(out);
            w.begin_array();
            for (const auto& link : shell.links_)
                w.string(link);
            w.end_array();
            shell.answer(call.id, true, out);
        });

        // Gives no answer here: the call stays open until the user responds and on_dialog_response
        // posts the result. Unknown or missing kinds are shown as information.
        t.add("plugin:dialog|message", [](GtkShell& shell, const Call& call) {
            std::string kind = text_arg(call.args, "kind");
            GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                                  : kind == "warning" ? GTK_MESSAGE_WARNING
                                                      : GTK_MESSAGE_INFO;
            bool cancel = text_arg(call.args, "buttons") == "OkCancel";
            GtkWidget* dialog =
                gtk_message_dialog_new(shell.window_ ? GTK_WINDOW(shell.window_) : nullptr, GTK_DIALOG_MODAL,
                                       type, cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                       text_arg(call.args, "message").c_str());
            g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response),
                             new DialogAnswer(DialogAnswer{shell.sink_, call.id}));
            gtk_widget_show(dialog);
        });

        t.add("plugin:notification|is_permission_granted",
              [](GtkShell& shell, const Call& call) { shell.answer(call.id, true, "true"); });
        // The answer is fixed: the desktop is not asked, since notify sends without any permission
        // step.
        auto granted = [](GtkShell& shell, const Call& call) { shell.answer(call.id, true, "\"granted\""); };
        t.add("plugin:notification|request_permission", granted);
        t.add("plugin:notification|permission_state", granted);
        auto show = [](GtkShell& shell, const Call& call) {
            // The fields may come nested under "options" or directly in the arguments; both forms
            // are read the same way.
            auto options = call.args.contains("options") ? call.args["options"] : call.args;
            notify(shell.config_.product_name, text_arg(options, "title"), text_arg(options, "body"));
            shell.answer(call.id, true, "null");
        };
        t.add("plugin:notification|notify", show);
        t.add("plugin:notification|show", show);

        t.add("plugin:autostart|is_enabled", [](GtkShell& shell, const Call& call) {
            auto file = autostart_file(shell.config_.identifier);
            std::error_code ec;
            // Only the presence of the entry counts, not its content. An unknown folder or a
            // failed check reads as not enabled.
            bool enabled = file && std::filesystem::exists(*file, ec);
            shell.answer(call.id, true, enabled ? "true" : "false");
        });
        t.add("plugin:autostart|enable", [](GtkShell& shell, const Call& call) {
            auto found = autostart_file(shell.config_.identifier);
            if (!found) return shell.answer(call.id, false, kNoConfigFolder);
            const auto& file = *found;
            // The path in Exec is quoted so that a folder name with spaces stays one argument.
            // Enabling again rewrites the entry, which brings it up to date when the program has
            // moved.
            std::string entry = "[Desktop Entry]\nType=Application\nName=" + shell.config_.product_name +
                                "\nExec=\"" + own_executable() + "\"\nX-GNOME-Autostart-enabled=true\n";
            // The autostart folder may not exist yet, so it is created before the file is written;
            // the || skips the write when that fails.
            if (!xdg::create_private_folder(file.parent_path()) ||
                !tq::core::write_file_atomically(file, entry).ok()) {
                return shell.answer(call.id, false, "could not write " + file.string());
            }
            shell.answer(call.id, true, "null");
        });
        t.add("plugin:autostart|disable", [](GtkShell& shell, const Call& call) {
            auto file = autostart_file(shell.config_.identifier);
            if (!file) return shell.answer(call.id, false, kNoConfigFolder);
            std::error_code ec;
            // Removing a file that is not there is no error, so disabling twice is answered like
            // disabling once.
            std::filesystem::remove(*file, ec);
            shell.answer(call.id, true, "null");
        });

        t.add("plugin:app|version", [](GtkShell& shell, const Call& call) {
            shell.answer(call.id, true, json_text(shell.config_.version));
        });
        t.add("plugin:app|name", [](GtkShell& shell, const Call& call) {
            shell.answer(call.id, true, json_text(shell.config_.product_name));
        });
        t.add("plugin:app|identifier", [](GtkShell& shell, const Call& call) {
            shell.answer(call.id, true, json_text(shell.config_.identifier));
        });
        return t;
    }();
    return table;
}

// Entry point for the page's component calls: finds the handler by its full key and runs it with
// the arguments, the reply id and the scopes that apply to this call. An unknown key is answered
// with an error, so the page is not left waiting.
void GtkShell::handle_component(const std::string& key, const nlohmann::json& args, std::uint64_t id,
                                const std::vector<int>& scopes) {
    const ComponentOperation* operation = component_operations().find(key);
    if (!operation) return answer(id, false, command_not_found(key));
    auto bar = key.find('|');
    // For "plugin:window|close" the name is "close"; a key without a bar gives an empty name. The
    // name is a view into key, so it is valid only while this call runs.
    std::string_view name =
        bar == std::string::npos ? std::string_view() : std::string_view(key).substr(bar + 1);
    (*operation)(*this, ComponentCall{args, id, scopes, name});
}

}  // namespace tq::shell::gtk
