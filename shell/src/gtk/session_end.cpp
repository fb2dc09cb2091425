#include "session_end.hpp"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace tq::shell::gtk {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
constexpr const char* kSessionManager = "org.gnome.SessionManager";
constexpr const char* kSessionManagerPath = "/org/gnome/SessionManager";
constexpr const char* kClientPrivate = "org.gnome.SessionManager.ClientPrivate";

// A callback of a call made with the watch's cancellable: once cancelled the watch is gone, and only the
// error is freed.
bool cancelled(GError* error) {
    if (!error) return false;
    const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    return gone;
}

gboolean on_end_signal(gpointer self) {
    static_cast<SessionEndWatch*>(self)->on_signal();
    return G_SOURCE_REMOVE;
}

void on_inhibit_reply(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply =
        g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(bus), &fds, result, &error);
    if (!reply) {
        cancelled(error);  // no logind, or it refused: the shutdown is not held back
        return;
    }
    static_cast<SessionEndWatch*>(self)->on_inhibitor(fds, reply);
    g_variant_unref(reply);
    if (fds) g_object_unref(fds);
}

void on_shutdown_signal(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    static_cast<SessionEndWatch*>(self)->on_prepare_for_shutdown(starting);
}

void on_register_reply(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply) {
        cancelled(error);  // no session manager on this desktop
        return;
    }
    static_cast<SessionEndWatch*>(self)->on_registered(reply);
    g_variant_unref(reply);
}

void on_client_signal_received(GDBusConnection*, const char*, const char*, const char*, const char* name,
                               GVariant*, gpointer self) {
    static_cast<SessionEndWatch*>(self)->on_client_signal(name);
}

void on_bus_closed(GDBusConnection*, gboolean, GError*, gpointer self) {
    static_cast<SessionEndWatch*>(self)->on_session_bus_closed();
}

// The bus, once connected, goes to the watch's `ready`; with no bus nothing more is watched there.
template <void (SessionEndWatch::*ready)(GDBusConnection*)>
void on_bus(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        cancelled(error);
        return;
    }
    (static_cast<SessionEndWatch*>(self)->*ready)(bus);
}

}  // namespace

SessionEndWatch::SessionEndWatch(std::string who, std::string app_id, std::function<void(EndCause)> end)
    : who_(std::move(who)), app_id_(std::move(app_id)), end_(std::move(end)) {
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
        signal_sources_[i] = g_unix_signal_add(kEndSignals[i], on_end_signal, this);
    g_bus_get(G_BUS_TYPE_SYSTEM, cancel_, on_bus<&SessionEndWatch::on_system_bus_ready>, this);
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, on_bus<&SessionEndWatch::on_session_bus_ready>, this);
}

SessionEndWatch::~SessionEndWatch() {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    for (guint& source : signal_sources_)
        if (source) g_source_remove(source);
    if (system_) {
        if (shutdown_subscription_) g_dbus_connection_signal_unsubscribe(system_, shutdown_subscription_);
        g_object_unref(system_);
    }
    if (session_) {
        if (closed_handler_) g_signal_handler_disconnect(session_, closed_handler_);
        if (client_subscription_) g_dbus_connection_signal_unsubscribe(session_, client_subscription_);
        if (client_path_) {
            // Gone by itself: the session manager is told so, briefly, and would not wait for it otherwise.
            GVariant* done = g_dbus_connection_call_sync(
                session_, kSessionManager, kSessionManagerPath, kSessionManager, "UnregisterClient",
                g_variant_new("(o)", client_path_), nullptr, G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
            if (done) g_variant_unref(done);
        }
        g_object_unref(session_);
    }
    g_free(client_path_);
    release_inhibitor();
}

void SessionEndWatch::on_signal() {
    for (guint& source : signal_sources_)
        if (source) g_source_remove(source);
    for (guint& source : signal_sources_)
        source = 0;
    // From here on a signal ends the program at once, even while the main loop is busy saving.
    for (int signal_number : kEndSignals)
        std::signal(signal_number, SIG_DFL);
    end_(EndCause::signal);
}

void SessionEndWatch::on_system_bus_ready(GDBusConnection* bus) {
    system_ = bus;
    shutdown_subscription_ = g_dbus_connection_signal_subscribe(
        system_, kLogind, kLogindManager, "PrepareForShutdown", kLogindPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_shutdown_signal, this, nullptr);
    take_inhibitor();
}

void SessionEndWatch::take_inhibitor() {
    if (!system_ || inhibitor_fd_ >= 0) return;
    g_dbus_connection_call_with_unix_fd_list(
        system_, kLogind, kLogindPath, kLogindManager, "Inhibit",
        g_variant_new("(ssss)", "shutdown", who_.c_str(), "Saving the running session", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, cancel_, on_inhibit_reply, this);
}

void SessionEndWatch::on_inhibitor(GUnixFDList* fds, GVariant* reply) {
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    if (!fds || index < 0) return;
    const int fd = g_unix_fd_list_get(fds, index, nullptr);
    if (fd < 0) return;
    release_inhibitor();
    inhibitor_fd_ = fd;
}

void SessionEndWatch::on_prepare_for_shutdown(bool starting) {
    if (!starting) {
        take_inhibitor();  // the shutdown was called off: hold the next one back again
        return;
    }
    end_(EndCause::session_end);
}

void SessionEndWatch::on_session_bus_ready(GDBusConnection* bus) {
    session_ = bus;
    // The session bus ends with a login session that no session manager ends: that is the session's end,
    // taken as such rather than as the signal GLib would raise.
    g_dbus_connection_set_exit_on_close(session_, FALSE);
    closed_handler_ = g_signal_connect(session_, "closed", G_CALLBACK(on_bus_closed), this);
    const char* startup = std::getenv("DESKTOP_AUTOSTART_ID");
    g_dbus_connection_call(session_, kSessionManager, kSessionManagerPath, kSessionManager, "RegisterClient",
                           g_variant_new("(ss)", app_id_.c_str(), startup ? startup : ""),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancel_,
                           on_register_reply, this);
    // Its own start must not hand the id on to what the program starts.
    g_unsetenv("DESKTOP_AUTOSTART_ID");
}

void SessionEndWatch::on_session_bus_closed() {
    end_(EndCause::session_end);
}

void SessionEndWatch::on_registered(GVariant* reply) {
    g_variant_get(reply, "(o)", &client_path_);
    client_subscription_ = g_dbus_connection_signal_subscribe(
        session_, kSessionManager, kClientPrivate, nullptr, client_path_, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_client_signal_received, this, nullptr);
}

void SessionEndWatch::on_client_signal(const char* name) {
    const std::string_view signal(name ? name : "");
    if (signal == "QueryEndSession") {
        answer_session_manager(true);  // nothing here needs to keep the session from ending
    } else if (signal == "EndSession") {
        session_ending_ = true;  // answered once saved
        end_(EndCause::session_end);
    } else if (signal == "Stop") {
        end_(EndCause::session_end);
    }
}

void SessionEndWatch::answer_session_manager(bool end) {
    if (!session_ || !client_path_) return;
    g_dbus_connection_call(session_, kSessionManager, client_path_, kClientPrivate, "EndSessionResponse",
                           g_variant_new("(bs)", end, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
                           nullptr, nullptr);
    g_dbus_connection_flush_sync(session_, nullptr, nullptr);
}

void SessionEndWatch::saved() {
    if (session_ending_) {
        session_ending_ = false;
        answer_session_manager(true);
    }
    release_inhibitor();
}

void SessionEndWatch::release_inhibitor() {
    if (inhibitor_fd_ < 0) return;
    ::close(inhibitor_fd_);
    inhibitor_fd_ = -1;
}

}  // namespace tq::shell::gtk
