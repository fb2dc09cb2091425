#include "snapshot_mode.hpp"

#include <algorithm>
#include <chrono>

#include "message_tap.hpp"
#include "tq/data/catalog.hpp"

namespace tq::inspect {
namespace {

// Recording times are outside input: the monotonic clock takes them only up to a bound at which the
// worker's differences of two times cannot overflow.
constexpr std::uint64_t max_clock_ms = std::uint64_t{1} << 61;

tq::session::WorkerClock recording_clock(std::shared_ptr<std::uint64_t> now) {
    return tq::session::WorkerClock{
        [now] { return *now; },
        [now] {
            const auto ms = static_cast<std::int64_t>(std::min(*now, max_clock_ms));
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
        }};
}

}  // namespace

SnapshotReplay::SnapshotReplay(std::ostream& out, std::ostream& diagnostics, Inspector::MessageHook hook)
    : out_(out), diagnostics_(diagnostics) {
    config_.settings.locale = std::string(tq::data::fallback_locale);
    config_.tap = message_line_tap(out_, std::move(hook));
}

void SnapshotReplay::start(std::uint64_t at) {
    // The worker's first tick comes a second after the time it was made at: the first line's.
    *now_ = at;
    auto game = tq::session::game_state_factory()(config_.settings);  // the config goes to the worker
    game_ = static_cast<tq::session::GameStateSession*>(game.get());
    worker_.emplace(std::move(game), std::move(config_), tq::session::FeedSink{}, tq::session::ZoneMemory{},
                    std::make_shared<std::atomic<std::uint64_t>>(0), recording_clock(now_));
}

void SnapshotReplay::feed_line(std::string_view line, std::uint64_t line_number) {
    auto record = read_record_line(line, line_number, diagnostics_);
    if (!record) return;
    if (!worker_) start(record->at);
    *now_ = record->at;
    worker_->check_cadences();
    worker_->handle_packet(tq::capture::CapturedPacket{
        std::move(record->connection), std::move(record->payload), record->at, record->port,
        record->inbound ? tq::capture::Direction::in : tq::capture::Direction::out});
}

void SnapshotReplay::finish() {
    if (!worker_) start(0);
    const tq::session::SessionSummary summary = worker_->exit_sequence();
    std::string line;
    tq::core::JsonWriter json(line);
    json.begin_object().key("snapshot");
    game_->write_snapshot(json);
    json.end_object();
    line += "\n{\"summary\":";
    line += summary.compact_json;
    line += "}\n";
    out_ << line;
    write_closing_line(out_, game_->state().decoder);
}

}  // namespace tq::inspect
