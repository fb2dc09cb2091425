#pragma once
// The "session" worker: owns the run's game state, feeds each datagram to the decoder, names and applies
// every message, collects the feed's events, answers the session commands, and speaks to the page at its
// cadences (a feed at most every 250 ms, a status every second, a snapshot when something happened).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tq/capture/packet.hpp"
#include "tq/core/clock.hpp"
#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"
#include "tq/data/catalog.hpp"
#include "tq/data/ids.hpp"
#include "tq/session/capture_counters.hpp"
#include "tq/session/page_channel.hpp"
#include "tq/session/session_game.hpp"
#include "tq/session/session_queue.hpp"
#include "tq/session/zone_memory.hpp"
#include "tq/tqdp/collector.hpp"
#include "tq/tqdp/uploader.hpp"

namespace tq::session {

/// Sees every decoded message before it is named (the headless inspector prints them).
using MessageTap = std::function<void(const photon::PhotonMessage&, const capture::CapturedPacket&)>;

struct WorkerConfig {
    GameSettings settings;
    std::string device;
    std::shared_ptr<const data::Ids> ids;
    std::shared_ptr<const data::Catalog> catalog;
    /// The game servers' market regions: the status's `server`, and where the collector's uploads go.
    /// Left empty, no server is known and nothing is collected.
    std::shared_ptr<const tqdp::RegionTable> regions;
    /// The run's upload queue and counters; left empty, nothing is uploaded and the counts stay zero.
    std::optional<tqdp::TqdpQueue> tqdp;
    MessageTap tap;
    /// The capture thread's counters: the kernel's drops join the queue's in the status and the summary,
    /// and a device that went away is told. Left empty, the worker knows only the queue's drops.
    std::shared_ptr<const CaptureCounters> capture;
};

/// The worker's clocks: wall time for the game state, a monotonic clock for the cadences.
struct WorkerClock {
    core::WallClock wall = core::now_ms;
    core::MonotonicClock monotonic = std::chrono::steady_clock::now;
};

inline constexpr auto feed_interval = std::chrono::milliseconds(250);
inline constexpr auto tick_interval = std::chrono::seconds(1);
inline constexpr std::size_t feed_budget_per_tick = 200;
inline constexpr std::uint64_t max_encrypted_marks = 64;

/// True for the twenty-five event kinds that the feed shows.
bool is_feed_kind(const game::GameEvent& event);

/// The worker's state and steps, driven by `session_worker_loop` on the thread and directly by tests.
class SessionWorker {
  public:
    SessionWorker(std::unique_ptr<SessionGame> game, WorkerConfig config, FeedSink sink, ZoneMemory zone,
                  std::shared_ptr<std::atomic<std::uint64_t>> dropped, WorkerClock clock = {});

    void handle_packet(const capture::CapturedPacket& packet);
    void handle_command(SessionCommand& command);
    /// The flush check, then the tick check; run after every wait on the queue.
    void check_cadences();
    /// Last feed, finish, last snapshot; the run's summary, which also says how many datagrams were lost.
    SessionSummary exit_sequence();

    std::size_t pending_feed() const noexcept { return pending_.size(); }
    std::size_t budget() const noexcept { return budget_; }
    const ZoneMemory& zone_memory() const noexcept { return zone_; }
    SessionGame& game() noexcept { return *game_; }

  private:
    void on_game_message(photon::PhotonMessage&& message, const capture::CapturedPacket& packet);
    void send_snapshot();
    void send_status();
    /// Datagrams lost before they reached the worker: refused by the full queue or dropped by the kernel.
    std::uint64_t lost_datagrams() const;

    std::unique_ptr<SessionGame> game_;
    WorkerConfig config_;
    std::optional<tqdp::Collector> collector_;
    FeedSink sink_;
    ZoneMemory zone_;
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_;
    WorkerClock clock_;

    std::vector<FeedItem> pending_;
    std::vector<game::GameEvent> datagram_events_;
    std::size_t budget_ = feed_budget_per_tick;
    bool dirty_ = true;  // so that the first tick always sends a snapshot
    bool zone_changed_ = false;
    std::optional<std::uint64_t> last_packet_at_;
    /// The wall-clock time of the datagram being handled, taken once for all its uploads.
    std::uint64_t datagram_wall_ = 0;
    std::uint64_t packet_count_ = 0;
    std::optional<std::string> server_;
    std::chrono::steady_clock::time_point flush_clock_;
    std::chrono::steady_clock::time_point tick_clock_;
};

/// Adds "dropped" with the count as the summary's last member, in both of its forms.
void add_lost_datagrams(SessionSummary& summary, std::uint64_t dropped);

/// Takes items until the stop or the end of every sender, checking the cadences after every wait of at
/// most 250 ms; then the exit sequence.
SessionSummary session_worker_loop(SessionWorker& worker, const SessionReceiver& receiver);

/// What the starter keeps of the worker. Releasing it unstopped sends the stop, joins the worker and
/// discards its summary.
class SessionHandle {
  public:
    SessionHandle(SessionHandle&&) noexcept = default;
    SessionHandle& operator=(SessionHandle&&) = delete;
    SessionHandle(const SessionHandle&) = delete;
    ~SessionHandle();

    /// A further sending end of the session queue.
    SessionSender sender() const { return sender_; }
    const std::shared_ptr<std::atomic<std::uint64_t>>& dropped() const noexcept { return dropped_; }

    /// Sends the stop, joins the worker and answers its summary: "Session already stopped" when joined
    /// before, "The session worker crashed: its summary is lost." when it ended by a fault.
    core::Result<SessionSummary, core::CommandError> stop();

  private:
    struct Outcome {
        std::optional<SessionSummary> summary;
    };
    friend core::Result<SessionHandle, core::CommandError> spawn_session_worker(GameFactory, WorkerConfig,
                                                                                FeedSink, ZoneMemory,
                                                                                WorkerClock, std::size_t,
                                                                                std::size_t);
    SessionHandle(SessionSender sender, std::shared_ptr<std::atomic<std::uint64_t>> dropped)
        : sender_(std::move(sender)), dropped_(std::move(dropped)) {}

    SessionSender sender_;
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_;
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
    std::unique_ptr<std::thread> thread_;
};

/// Makes the session queue and starts the thread "session", which makes the game state with `factory`;
/// internal-error with "Cannot start session thread: E" when the thread cannot start.
core::Result<SessionHandle, core::CommandError> spawn_session_worker(
    GameFactory factory, WorkerConfig config, FeedSink sink, ZoneMemory zone, WorkerClock clock = {},
    std::size_t max_items = SessionQueue::default_max_items,
    std::size_t max_bytes = SessionQueue::default_max_bytes);

}  // namespace tq::session
