#pragma once
// A frame source that plays a script of reads, then reports time-outs (or blocks briefly) until stopped.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tq/capture/device.hpp"

namespace tq::session::testing {

struct ScriptedRead {
    ScriptedRead() = default;
    ScriptedRead(capture::ReadOutcome o, std::vector<std::uint8_t> f, std::string e)
        : outcome(o), frame(std::move(f)), error(std::move(e)) {}

    capture::ReadOutcome outcome = capture::ReadOutcome::timeout;
    std::vector<std::uint8_t> frame;
    std::string error;
    /// When the kernel captured the frame (0: the source cannot tell).
    std::uint64_t captured_at = 0;
    /// From this read on, the library's drop count.
    std::optional<std::uint64_t> dropped;
    /// Run when the read is played, before it is answered: a look at what the reader did so far.
    std::function<void()> check;
};

class ScriptedSource final : public capture::FrameSource {
  public:
    explicit ScriptedSource(std::deque<ScriptedRead> script, int link = 12)
        : script_(std::move(script)), link_(link) {}

    capture::ReadOutcome next(capture::Frame& frame, std::string& error) override {
        std::lock_guard lock(mutex_);
        if (script_.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return capture::ReadOutcome::timeout;
        }
        current_ = std::move(script_.front());
        script_.pop_front();
        if (current_.dropped) dropped_ = *current_.dropped;
        if (current_.check) current_.check();
        frame = {current_.frame, current_.captured_at};
        error = current_.error;
        return current_.outcome;
    }
    int link_type() const override { return link_; }
    std::uint64_t library_dropped() override {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

  private:
    std::mutex mutex_;
    std::deque<ScriptedRead> script_;
    ScriptedRead current_;
    int link_;
    std::uint64_t dropped_ = 17;
};

inline std::unique_ptr<capture::FrameSource> scripted_source(std::deque<ScriptedRead> script) {
    return std::make_unique<ScriptedSource>(std::move(script));
}

}  // namespace tq::session::testing
