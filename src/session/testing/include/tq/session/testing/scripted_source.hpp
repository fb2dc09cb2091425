#pragma once
// A frame source that plays a script of reads, then reports time-outs (or blocks briefly) until stopped.

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tq/capture/device.hpp"

namespace tq::session::testing {

struct ScriptedRead {
    capture::ReadOutcome outcome = capture::ReadOutcome::timeout;
    std::vector<std::uint8_t> frame;
    std::string error;
};

class ScriptedSource final : public capture::FrameSource {
  public:
    explicit ScriptedSource(std::deque<ScriptedRead> script, int link = 12)
        : script_(std::move(script)), link_(link) {}

    capture::ReadOutcome next(std::span<const std::uint8_t>& frame, std::string& error) override {
        std::lock_guard lock(mutex_);
        if (script_.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return capture::ReadOutcome::timeout;
        }
        current_ = std::move(script_.front());
        script_.pop_front();
        frame = current_.frame;
        error = current_.error;
        return current_.outcome;
    }
    int link_type() const override { return link_; }
    std::uint64_t library_dropped() override { return 17; }

  private:
    std::mutex mutex_;
    std::deque<ScriptedRead> script_;
    ScriptedRead current_;
    int link_;
};

}  // namespace tq::session::testing
