#pragma once
// Asks to end the program when the system or the desktop session ends it: SIGTERM, SIGINT and SIGHUP
// (taken through the main loop, never worked on in the handler), logind's PrepareForShutdown (held back by
// a delay inhibitor while the program saves), the GNOME session manager's end of the session and the end of
// the session bus. Where no bus answers, only the signals are watched.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "tq/shell/shell.hpp"

namespace tq::shell::gtk {

class SessionEndWatch {
  public:
    /// `who` names the program to logind, `app_id` to the session manager; `end` runs on the main thread
    /// with what asked for the end.
    SessionEndWatch(std::string who, std::string app_id, std::function<void(EndCause)> end);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    /// The program has saved what it had to: the shutdown may go on and the session may end.
    void saved();

    // Called from the GLib callbacks.
    void on_signal();
    void on_system_bus_ready(GDBusConnection* bus);
    void on_session_bus_ready(GDBusConnection* bus);
    void on_session_bus_closed();
    void on_inhibitor(GUnixFDList* fds, GVariant* reply);
    void on_prepare_for_shutdown(bool starting);
    void on_registered(GVariant* reply);
    void on_client_signal(const char* name);

  private:
    void take_inhibitor();
    void answer_session_manager(bool end);
    void release_inhibitor();

    std::string who_;
    std::string app_id_;
    std::function<void(EndCause)> end_;
    guint signal_sources_[3] = {0, 0, 0};
    GCancellable* cancel_ = g_cancellable_new();
    GDBusConnection* system_ = nullptr;
    GDBusConnection* session_ = nullptr;
    guint shutdown_subscription_ = 0;
    guint client_subscription_ = 0;
    gulong closed_handler_ = 0;
    int inhibitor_fd_ = -1;
    char* client_path_ = nullptr;
    bool session_ending_ = false;
};

}  // namespace tq::shell::gtk
