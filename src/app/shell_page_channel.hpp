#pragma once
// The capture session's page channel on top of the shell's call channels: each message is queued for the
// page's main loop and the send returns at once, so the session worker never waits on the window, and a
// window that is gone makes every send a no-op.

#include <memory>
#include <string>

#include "tq/session/page_channel.hpp"
#include "tq/shell/shell.hpp"

namespace tq::app {

class ShellPageChannel final : public session::PageChannel {
  public:
    explicit ShellPageChannel(std::shared_ptr<shell::Channel> channel) : channel_(std::move(channel)) {}
    /// A released channel (replaced by a newer subscription) is ended, so the page forgets its handler.
    ~ShellPageChannel() override;
    ShellPageChannel(const ShellPageChannel&) = delete;
    ShellPageChannel& operator=(const ShellPageChannel&) = delete;

    /// False once the page is gone; the message is then dropped.
    bool send(std::string json) override;

  private:
    std::shared_ptr<shell::Channel> channel_;
};

}  // namespace tq::app
