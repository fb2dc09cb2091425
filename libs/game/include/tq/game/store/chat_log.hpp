#pragma once
// The last chat lines seen, kept paused or not; the channel is not kept.

#include <cstdint>
#include <deque>
#include <string>

#include "tq/core/json_writer.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

struct ChatLine {
    std::string sender;
    std::string text;
    std::uint64_t at = 0;
};

class ChatLog {
  public:
    static constexpr std::size_t max_lines = 100;

    void add_chat_line(const Chat& event) {
        lines_.push_back(ChatLine{event.sender, event.text, event.at});
        if (lines_.size() > max_lines) lines_.pop_front();
    }
    const std::deque<ChatLine>& lines() const noexcept { return lines_; }

    /// The snapshot's "chat": at most `cap` lines, newest first, each {at, sender, text}.
    void write_lines(core::JsonWriter& w, std::size_t cap = 30) const {
        w.begin_array();
        std::size_t written = 0;
        for (auto it = lines_.rbegin(); it != lines_.rend() && written < cap; ++it, ++written) {
            w.begin_object()
                .field("at", it->at)
                .field("sender", it->sender)
                .field("text", it->text)
                .end_object();
        }
        w.end_array();
    }

  private:
    std::deque<ChatLine> lines_;
};

}  // namespace tq::game
