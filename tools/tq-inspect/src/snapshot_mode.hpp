#pragma once
// The --snapshot mode: a recording replayed through the program's session worker into one game state,
// with the recording's own times as the clock, then the run's end as a capture ends: finish, the last
// snapshot and the activity summary.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "inspector.hpp"
#include "tq/session/game_state_session.hpp"
#include "tq/session/session_worker.hpp"

namespace tq::inspect {

class SnapshotReplay {
  public:
    /// `hook` adds its keys to every message line (the --events and --market-data hooks).
    SnapshotReplay(std::ostream& out, std::ostream& diagnostics, Inspector::MessageHook hook);

    /// One input line (without its line feed); an unreadable one is reported with its number and skipped.
    void feed_line(std::string_view line, std::uint64_t line_number);
    /// Ends the run, then writes the snapshot line, the summary line and the closing counters line.
    void finish();

  private:
    void start(std::uint64_t at);

    std::ostream& out_;
    std::ostream& diagnostics_;
    tq::session::WorkerConfig config_;
    /// The recording's time of the line in hand: the worker's wall and monotonic clock.
    std::shared_ptr<std::uint64_t> now_ = std::make_shared<std::uint64_t>(0);
    tq::session::GameStateSession* game_ = nullptr;
    std::optional<tq::session::SessionWorker> worker_;
};

}  // namespace tq::inspect
