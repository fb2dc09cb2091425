#include "tq/shell/instance_server.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace tq::shell {

// Kept alive by the service object (and so by every reader that runs), not by the server: a reader may
// outlive the server by up to its time limit.
struct InstanceServer::Shared {
    Received received;
    std::chrono::milliseconds read_time;
    std::mutex mutex;
    bool closed = false;
};

namespace {

constexpr const char* kSharedKey = "tq-instance-server";

gboolean on_run(GThreadedSocketService* service, GSocketConnection* connection, GObject*, gpointer) {
    auto* shared = static_cast<std::shared_ptr<InstanceServer::Shared>*>(
        g_object_get_data(G_OBJECT(service), kSharedKey));
    if (!shared) return TRUE;
    auto& state = **shared;
    const int fd = g_socket_get_fd(g_socket_connection_get_socket(connection));
    // Only a start of this user's hands over; another account's connection is closed unread.
    if (!peer_is_this_user(fd)) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }
    auto text = read_hand_over(fd, state.read_time);
    // A connection that ended without a word is no start. The connection is closed only once the arguments
    // were passed on: the second start counts its hand-over done when it sees that close.
    if (text && !text->empty()) {
        std::lock_guard lock(state.mutex);
        if (!state.closed && state.received) state.received(parse_hand_over(*text));
    }
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
}

}  // namespace

InstanceServer::InstanceServer(Received received, std::chrono::milliseconds read_time)
    : shared_(std::make_shared<Shared>()) {
    shared_->received = std::move(received);
    shared_->read_time = read_time;
}

InstanceServer::~InstanceServer() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
    }
    if (!service_) return;
    auto* service = static_cast<GSocketService*>(service_);
    g_socket_service_stop(service);
    g_socket_listener_close(G_SOCKET_LISTENER(service));
    g_object_unref(service);
    ::unlink(path_.c_str());
}

std::optional<std::string> InstanceServer::listen(const std::string& path) {
    if (service_) return std::string("already listening");
    // GLib would cut a longer path to fit and listen where no start looks.
    if (path.size() > max_socket_path)
        return path + " is " + std::to_string(path.size()) + " bytes long, longer than the " +
               std::to_string(max_socket_path) + " a Unix socket path may be";
    // The holder of the instance lock is the one start that listens, so a socket left at the path is a
    // dead instance's. Without the lock (its file could not be made) a live one is still left alone.
    if (hand_over_to_running_instance(path, "", std::chrono::milliseconds(200)) != HandOver::no_instance)
        return "another instance listens on " + path;
    ::unlink(path.c_str());
    GSocketService* service = g_threaded_socket_service_new(readers);
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    GError* error = nullptr;
    const bool added =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!added) {
        std::string text = error->message;
        g_error_free(error);
        g_object_unref(service);
        return text;
    }
    ::chmod(path.c_str(), 0600);
    g_object_set_data_full(G_OBJECT(service), kSharedKey, new std::shared_ptr<Shared>(shared_),
                           [](gpointer p) { delete static_cast<std::shared_ptr<Shared>*>(p); });
    g_signal_connect(service, "run", G_CALLBACK(on_run), nullptr);
    g_socket_service_start(service);
    service_ = service;
    path_ = path;
    return std::nullopt;
}

}  // namespace tq::shell
