#pragma once
// The running instance's side of the single-instance socket. Connections are accepted on the default main
// context (the window's), and each is read on a thread of the server's own
// within the hand-over's time limit: a client that connects and says nothing (or a byte a second) costs
// one reader that time, never the main loop.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tq/shell/single_instance.hpp"

namespace tq::shell {

class InstanceServer {
  public:
    /// Called on a reader thread with the arguments of each hand-over that arrived whole in time.
    using Received = std::function<void(std::vector<std::string>)>;

    /// How many connections are read at once; further ones wait in the listener's queue.
    static constexpr int readers = 2;

    explicit InstanceServer(Received received, std::chrono::milliseconds read_time = hand_over_read_time);
    /// Stops listening and removes the socket. A reader still busy finishes on its own, but `received` is
    /// not called once this returns.
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    /// Listens on `path`, readable by this user only: a dead instance's socket there is replaced, a live
    /// one's is not. The error text when that fails. Only the holder of the instance lock listens.
    std::optional<std::string> listen(const std::string& path);

    /// What the readers share with the server.
    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    void* service_ = nullptr;  // the GSocketService
    std::string path_;
};

}  // namespace tq::shell
