// The operations of the shell's components that the page may call ("plugin:<component>|<operation>").

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "gtk_shell.hpp"
#include "tq/core/atomic_file.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/shell/url.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::shell::gtk {

namespace {

std::string text_arg(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::filesystem::path autostart_file(const std::string& identifier) {
    return xdg::config_home().value_or("/tmp") / "autostart" / (identifier + ".desktop");
}

std::string own_executable() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("tq-manager");
}

void notify(const std::string& app_name, const std::string& title, const std::string& body) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(),
                                         body.c_str(), &actions, &hints, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    g_object_unref(bus);
}

struct DialogAnswer {
    std::shared_ptr<ViewSink> sink;
    std::uint64_t id;
};

void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    answer->sink->post(reply_ok(answer->id, response == GTK_RESPONSE_OK ? "\"Ok\"" : "\"Cancel\""));
    delete answer;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

struct SaveRequest {
    std::function<void(Shell::SaveAnswer)> done;
};

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<SaveRequest*>(data);
    Shell::SaveAnswer answer = std::optional<std::filesystem::path>();
    if (response == GTK_RESPONSE_ACCEPT) {
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        char* path = file ? g_file_get_path(file) : nullptr;
        if (path)
            answer = std::optional<std::filesystem::path>(path);
        else
            answer = tq::core::err(std::string("invalid-path"));
        g_free(path);
        if (file) g_object_unref(file);
    }
    request->done(std::move(answer));
    delete request;
    g_object_unref(dialog);
}

}  // namespace

void GtkShell::ask_save_path(std::string name, std::string extension, std::function<void(SaveAnswer)> done) {
    dispatch([this, name = std::move(name), extension = std::move(extension),
              done = std::move(done)]() mutable {
        GtkFileChooserNative* chooser =
            gtk_file_chooser_native_new("Save", window_ ? GTK_WINDOW(window_) : nullptr,
                                        GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        if (!extension.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, extension.c_str());
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        }
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), new SaveRequest{std::move(done)});
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    });
}

void GtkShell::open_external(const std::string& url, const std::vector<int>& scopes) {
    auto parsed = parse_url(url);
    if (!parsed || !config_.permissions.admits(scopes, *parsed)) return;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(parsed->normalized.c_str(), nullptr, &error)) {
        g_printerr("tq-manager: could not open %s: %s\n", parsed->normalized.c_str(), error->message);
        g_error_free(error);
    }
}

void GtkShell::handle_component(const std::string& key, const nlohmann::json& args, std::uint64_t id,
                                const std::vector<int>& scopes) {
    auto bar = key.find('|');
    std::string component = key.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
    std::string op = bar == std::string::npos ? std::string() : key.substr(bar + 1);
    auto ok = [&](std::string_view json) { answer(id, true, std::string(json)); };
    auto boolean = [&](bool v) { ok(v ? "true" : "false"); };

    if (component == "window") {
        GtkWindow* w = window_ ? GTK_WINDOW(window_) : nullptr;
        if (!w) return answer(id, false, "window not found");
        if (op == "minimize")
            gtk_window_iconify(w);
        else if (op == "toggle_maximize" || op == "internal_toggle_maximize") {
            if (maximized_)
                gtk_window_unmaximize(w);
            else
                gtk_window_maximize(w);
        } else if (op == "close") {
            if (!on_delete()) gtk_widget_destroy(window_);
        } else if (op == "destroy") {
            ok("null");
            gtk_widget_destroy(window_);
            return;
        } else if (op == "show")
            gtk_widget_show(window_);
        else if (op == "is_maximized")
            return boolean(maximized_);
        else if (op == "is_fullscreen")
            return boolean(fullscreen_);
        else if (op == "is_visible")
            return boolean(gtk_widget_get_visible(window_));
        else if (op == "is_focused")
            return boolean(gtk_window_is_active(w));
        else if (op == "start_dragging")
            on_window_gesture("drag");
        else if (op == "set_theme") {
            std::string value = text_arg(args, "value");
            GtkSettings* settings = gtk_settings_get_default();
            g_object_set(settings, "gtk-application-prefer-dark-theme", value == "dark", nullptr);
        } else if (op == "title") {
            std::string out;
            tq::core::JsonWriter(out).string(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
            return ok(out);
        } else
            return answer(id, false, "Command " + key + " not found");
        return ok("null");
    }
    if (component == "event") {
        std::string event = text_arg(args, "event");
        if (op == "listen")
            listened_.insert(event);
        else if (op == "unlisten")
            listened_.erase(event);
        else if (op != "emit" && op != "emit_to")
            return answer(id, false, "Command " + key + " not found");
        return ok("null");
    }
    if (component == "store") {
        auto result = stores_->call(op, args);
        if (!result) return answer(id, false, result.error());
        return ok(result.value().dump());
    }
    if (component == "http") {
        if (op == "fetch") {
            auto sink = sink_;
            auto permissions = &config_.permissions;
            http_.fetch(
                args,
                [permissions, scopes](const ParsedUrl& url) { return permissions->admits(scopes, url); },
                [sink, id](bool success, std::string result) {
                    sink->post(success ? reply_ok(id, result) : reply_error(id, result));
                });
            return;
        }
        if (op == "fetch_cancel") {
            http_.cancel(args.value("rid", std::uint64_t{0}));
            return ok("null");
        }
        return answer(id, false, "Command " + key + " not found");
    }
    if (component == "opener" && op == "open_url") {
        std::string url = text_arg(args, "url");
        auto parsed = parse_url(url);
        if (!parsed || !config_.permissions.admits(scopes, *parsed)) {
            return answer(id, false, "Not allowed to open url " + url);
        }
        open_external(url, scopes);
        return ok("null");
    }
    if (component == "deep-link" && op == "get_current") {
        if (links_.empty()) return ok("null");
        std::string out;
        tq::core::JsonWriter w(out);
        w.begin_array();
        for (const auto& link : links_)
            w.string(link);
        w.end_array();
        return ok(out);
    }
    if (component == "dialog" && op == "message") {
        std::string kind = text_arg(args, "kind");
        GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                              : kind == "warning" ? GTK_MESSAGE_WARNING
                                                  : GTK_MESSAGE_INFO;
        bool cancel = text_arg(args, "buttons") == "OkCancel";
        GtkWidget* dialog = gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL,
                                                   type, cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                                   "%s", text_arg(args, "message").c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response),
                         new DialogAnswer(DialogAnswer{sink_, id}));
        gtk_widget_show(dialog);
        return;
    }
    if (component == "notification") {
        if (op == "is_permission_granted") return boolean(true);
        if (op == "request_permission" || op == "permission_state") return ok("\"granted\"");
        if (op == "notify" || op == "show") {
            auto options = args.contains("options") ? args["options"] : args;
            notify(config_.product_name, text_arg(options, "title"), text_arg(options, "body"));
            return ok("null");
        }
        return answer(id, false, "Command " + key + " not found");
    }
    if (component == "autostart") {
        auto file = autostart_file(config_.identifier);
        if (op == "is_enabled") return boolean(std::filesystem::exists(file));
        if (op == "enable") {
            std::string text = "[Desktop Entry]\nType=Application\nName=" + config_.product_name +
                               "\nExec=\"" + own_executable() + "\"\nX-GNOME-Autostart-enabled=true\n";
            if (!xdg::create_private_folder(file.parent_path()) ||
                !tq::core::write_file_atomically(file, text).ok()) {
                return answer(id, false, "could not write " + file.string());
            }
            return ok("null");
        }
        if (op == "disable") {
            std::error_code ec;
            std::filesystem::remove(file, ec);
            return ok("null");
        }
        return answer(id, false, "Command " + key + " not found");
    }
    if (component == "app") {
        std::string out;
        tq::core::JsonWriter w(out);
        if (op == "version")
            w.string(config_.version);
        else if (op == "name")
            w.string(config_.product_name);
        else if (op == "identifier")
            w.string(config_.identifier);
        else
            return answer(id, false, "Command " + key + " not found");
        return ok(out);
    }
    answer(id, false, "Command " + key + " not found");
}

}  // namespace tq::shell::gtk
