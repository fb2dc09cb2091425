#pragma once
// Sends datagrams over UDP on 127.0.0.1 as a game server and its client would: a datagram "in" leaves the
// game port for the client's port, a datagram "out" leaves the client's port for the game port.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "tq/core/result.hpp"

namespace tq::traffic {

class LocalSender {
  public:
    explicit LocalSender(std::uint16_t client_port) : client_port_(client_port) {}
    ~LocalSender();
    LocalSender(const LocalSender&) = delete;
    LocalSender& operator=(const LocalSender&) = delete;

    /// One datagram between the client's port and `game_port`, in the given direction.
    core::Result<void, std::string> send(bool inbound, std::uint16_t game_port,
                                         std::span<const std::uint8_t> payload);
    /// One datagram from the client's port to a port that is no game port.
    core::Result<void, std::string> send_to(std::uint16_t port, std::span<const std::uint8_t> payload);

  private:
    core::Result<int, std::string> socket_on(std::uint16_t port);

    std::uint16_t client_port_;
    std::map<std::uint16_t, int> sockets_;
};

}  // namespace tq::traffic
