/*
 * Posts answers and channel messages to the page; a Responder answers at most once, and a Channel
 * sends nothing after its end.
 */
#include "tq/shell/protocol.hpp"
#include "tq/shell/shell.hpp"

namespace tq::shell {

void Responder::ok(std::string_view payload_json) {
    if (answered_.exchange(true)) return;
    page_->post(reply_ok(id_, payload_json));
}

void Responder::fail(const tq::core::CommandError& error) {
    if (answered_.exchange(true)) return;
    page_->post(reply_error(id_, error));
}

void Channel::send(std::string_view payload_json) {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    // Numbering and posting under one lock keeps the posts in index order.
    page_->post(channel_message(id_, next_++, payload_json));
}

void Channel::end() {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    page_->post(channel_end(id_, next_));
}

}  // namespace tq::shell
