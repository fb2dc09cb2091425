#pragma once
// The capture session's shared state and the life of one capture run: start builds the session worker
// and the capture thread and announces the run; stop takes them down in a fixed order, receives the
// run's summary and saves it; subscribe attaches a new page channel to whatever runs.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tq/core/clock.hpp"
#include "tq/core/result.hpp"
#include "tq/session/capture_thread.hpp"
#include "tq/session/data_files.hpp"
#include "tq/session/market_data.hpp"
#include "tq/session/page_channel.hpp"
#include "tq/session/session_game.hpp"
#include "tq/session/session_worker.hpp"
#include "tq/tqdp/uploader.hpp"

namespace tq::session {

/// What the capture session needs of its surroundings; each part can be replaced in tests.
struct CaptureEnvironment {
    /// The user's data folder: the program passes its own, tests a folder of theirs.
    DataRoot data_root;
    GameFactory game_factory;
    DeviceOpener open_device = capture::open_device;
    /// Looked at while a device that went away is waited for, every `device_retry_interval`.
    std::function<bool(const std::string&)> device_listed = session::device_listed;
    std::chrono::milliseconds device_retry_interval{1000};
    std::function<core::Result<std::string, capture::CaptureError>()> default_device =
        capture::default_device;
    core::WallClock wall_clock = core::now_ms;
    WorkerClock worker_clock;
    /// Left empty, the embedded game data is used.
    std::shared_ptr<const data::Ids> ids;
    std::shared_ptr<const data::Catalog> catalog;
    /// Sees every decoded message on the worker (the headless inspector).
    MessageTap tap;
    /// The game servers' market regions; the empty table knows no server and uploads nothing.
    std::shared_ptr<const tqdp::RegionTable> regions = built_region_table();
    std::string user_agent = built_user_agent();
    /// How long the exit lets queued uploads drain before it calls the rest off; a plain stop lets them
    /// drain in the background.
    std::chrono::milliseconds upload_grace{3000};
    tqdp::ClientOptions tqdp_client;
    std::size_t queue_items = SessionQueue::default_max_items;
    std::size_t queue_bytes = SessionQueue::default_max_bytes;
    /// The private-mode flag, when the program keeps it elsewhere too (its `set_private_mode` command);
    /// left empty, the state keeps its own, initially on.
    std::shared_ptr<std::atomic<bool>> private_mode;
};

struct PvpSettings {
    PvpTarget target = PvpTarget::everyone;
    bool manual_end = false;
};

struct StartRequest {
    std::optional<std::string> device;
    bool record = false;
    std::string locale;
    bool private_mode = true;
};

struct StartResult {
    std::string device;
    std::optional<std::string> recording;
};

struct StopResult {
    std::optional<SessionSummary> summary;
    std::optional<std::string> path;
};

struct SubscribeResult {
    bool running = false;
    std::optional<std::string> device;
};

/// The counters of the run in progress, for the headless inspector's closing line.
struct RunCounters {
    std::uint64_t captured = 0;
    std::uint64_t dropped = 0;
    std::uint64_t library_dropped = 0;
};

class CaptureState {
  public:
    explicit CaptureState(CaptureEnvironment environment);
    ~CaptureState();
    CaptureState(const CaptureState&) = delete;
    CaptureState& operator=(const CaptureState&) = delete;

    core::Result<StartResult, core::CommandError> start(const StartRequest& request,
                                                        std::shared_ptr<PageChannel> channel);
    /// Stops the running capture; {null, null} when none runs. `counters` receives the run's counters. The
    /// run's uploader goes on sending what is still queued and ends by itself.
    core::Result<StopResult, core::CommandError> stop(RunCounters* counters = nullptr);
    SubscribeResult subscribe(std::shared_ptr<PageChannel> channel);
    /// Runs the stop, then gives the uploads still queued (of this run and of earlier ones) the grace and
    /// calls the rest off; an error is logged, a result dropped.
    void save_session_on_exit();
    /// A further sending end of the running capture's queue; none when nothing runs.
    std::optional<SessionSender> current_session_sender();

    void set_keep_meter(bool keep) { keep_meter_.store(keep); }
    bool keep_meter() const { return keep_meter_.load(); }
    void set_pvp_settings(PvpSettings settings);
    PvpSettings pvp_settings();
    /// Reaches the running worker's upload queue and the uploader, which checks it before every send.
    void set_private_mode(bool enabled) { private_mode_->store(enabled); }
    bool private_mode() const { return private_mode_->load(); }

    /// The work of `check_tqdp_upload`: does the service show the last accepted orders upload?
    core::Result<std::optional<tqdp::CheckResult>, core::CommandError> check_tqdp_upload() const;

    const FeedSink& feed_sink() const noexcept { return sink_; }
    const CaptureEnvironment& environment() const noexcept { return env_; }

  private:
    struct RunningCapture {
        // Declared first, so it ends last: after the worker, whose end releases the upload queue.
        std::unique_ptr<tqdp::UploaderThread> uploader;
        SessionHandle session;
        CaptureHandle capture;
    };

    core::Result<StopResult, core::CommandError> stop_run(RunCounters* counters, bool exiting);
    void call_off_uploaders(std::unique_ptr<tqdp::UploaderThread> current);

    CaptureEnvironment env_;
    FeedSink sink_;
    std::shared_ptr<std::atomic<bool>> private_mode_;
    /// Outlives the runs: the check reads the last upload of a run that has ended.
    std::shared_ptr<tqdp::LastUploadSlot> last_upload_ = std::make_shared<tqdp::LastUploadSlot>();
    std::mutex running_mutex_;
    std::optional<RunningCapture> running_;
    /// Uploaders of stopped runs, still sending what their queue held.
    std::mutex draining_mutex_;
    std::vector<std::unique_ptr<tqdp::UploaderThread>> draining_;
    std::mutex pvp_mutex_;
    PvpSettings pvp_;
    std::atomic<bool> keep_meter_{false};
};

}  // namespace tq::session
