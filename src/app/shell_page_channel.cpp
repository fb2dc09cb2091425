/*
 * Passes messages to the shell's channel while it is open, and ends it on destruction.
 */
#include "app/shell_page_channel.hpp"

namespace tq::app {

ShellPageChannel::~ShellPageChannel() {
    if (channel_->open()) channel_->end();
}

bool ShellPageChannel::send(std::string json) {
    if (!channel_->open()) return false;
    channel_->send(json);
    return true;
}

}  // namespace tq::app
