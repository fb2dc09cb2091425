/*
 * Starts, stops and describes the single capture run. `start` builds the chain from its far end,
 * uploader, then session worker, then capture device, so that each stage finds its receiver ready;
 * stopping goes the other way. `running_mutex_` covers the run and is held through the whole start
 * and through the joining of its threads, while the PvP settings and the uploaders still draining
 * have mutexes of their own. An uploader may outlive its run in `draining_` until it finishes or
 * the program exits.
 */
#include "tq/session/capture_state.hpp"

#include <algorithm>
#include <system_error>

#include "tq/core/json_writer.hpp"
#include "tq/session/capture_error_code.hpp"
#include "tq/session/log.hpp"
#include "tq/session/zone_memory.hpp"

namespace tq::session {

// `private_mode_` reads `env_` and not the moved-from parameter, so `env_` must stay declared
// before it in the class. Without a flag from the environment the state begins in private mode.
CaptureState::CaptureState(CaptureEnvironment environment)
    : env_(std::move(environment)),
      private_mode_(env_.private_mode ? env_.private_mode : std::make_shared<std::atomic<bool>>(true)) {
    // Guarantees a table, possibly empty, so check_tqdp_upload can dereference the pointer without
    // a test.
    if (!env_.regions) env_.regions = std::make_shared<const tqdp::RegionTable>();
}

CaptureState::~CaptureState() {
    std::lock_guard lock(running_mutex_);
    // The capture thread goes first, so no packet reaches the queue after the worker's stop.
    if (running_) running_->capture.stop();
    // Releasing the session handle stops and joins the worker and discards its summary; unlike
    // stop_run, this path writes no summary file.
    running_.reset();
}

// Only stores the settings. `start` copies them into the worker's configuration, so this call
// alone does not reach a worker that is already running.
void CaptureState::set_pvp_settings(PvpSettings settings) {
    std::lock_guard lock(pvp_mutex_);
    pvp_ = settings;
}

PvpSettings CaptureState::pvp_settings() {
    std::lock_guard lock(pvp_mutex_);
    return pvp_;
}

core::Result<StartResult, core::CommandError> CaptureState::start(const StartRequest& request,
                                                                  std::shared_ptr<PageChannel> channel) {
    bool keep_meter = keep_meter_.load();
    // Read before `running_mutex_` is taken, so the two mutexes are never held together here.
    PvpSettings pvp = pvp_settings();

    // Held until the run is stored, so two starts cannot both find `running_` empty, and a stop
    // waits for a complete run.
    std::lock_guard lock(running_mutex_);
    if (running_)
        return core::err(
            core::CommandError::of(core::ErrorCode::AlreadyRunning, "Capture is already running."));

    std::string device;
    if (request.device) {
        device = *request.device;
    } else {
        auto chosen = env_.default_device();
        if (!chosen) return core::err(command_error(std::move(chosen).error()));
        device = std::move(chosen).value();
    }

    std::optional<std::filesystem::path> recording;
    if (request.record) {
        auto reserved =
            create_unique_file(env_.data_root, "recordings", "session", "jsonl", env_.wall_clock());
        if (!reserved) return core::err(core::CommandError::sentence(reserved.error()));
        recording = reserved->path;  // closed at once; the capture thread opens it again
    }
    // Everything after the reservation removes the reserved file when it fails.
    auto fail = [&](core::CommandError error) -> core::Result<StartResult, core::CommandError> {
        // Takes `recording` by reference and removes the reserved file, so a failed start leaves
        // no empty recording behind. A removal error is ignored, so the caller still sees the
        // original cause.
        if (recording) {
            std::error_code ignored;
            std::filesystem::remove(*recording, ignored);
        }
        return core::err(std::move(error));
    };

    // Set before the uploader and the worker exist; both get this same flag by pointer and so see
    // the request's choice from their first use.
    private_mode_->store(request.private_mode);

    // The uploader runs before the worker, so the worker's first upload finds it.
    auto upload_channel = tqdp::make_upload_channel(tqdp::upload_queue_capacity);
    auto upload_stats = std::make_shared<tqdp::TqdpStats>();
    tqdp::UploaderConfig uploader_config;
    uploader_config.user_agent = env_.user_agent;
    uploader_config.private_mode = private_mode_;
    uploader_config.stats = upload_stats;
    // Shared by the uploaders of successive runs and read by check_tqdp_upload, so the check can
    // work on it after a run has ended.
    uploader_config.last_upload = last_upload_;
    uploader_config.warn = tqdp_log_sink();
    uploader_config.client = env_.tqdp_client;
    auto uploader =
        tqdp::UploaderThread::start(std::move(upload_channel.receiver), std::move(uploader_config));
    if (!uploader) return fail(core::CommandError::of(core::ErrorCode::InternalError, uploader.error()));

    // Comes after the checks that may refuse the start, so an "already running" answer leaves the
    // earlier page channel in place, and before the worker is spawned with this sink.
    sink_.set_channel(std::move(channel));

    auto capture_folder = data_subdir(env_.data_root, "capture");
    if (!capture_folder) return fail(core::CommandError::sentence(capture_folder.error()));
    ZoneMemory zone = load_remembered_zone(capture_folder.value() / "zone.json");

    // One counter object for both sides: the forwarder's side counts, and the worker reads the
    // kernel's drops from it for the status and the summary.
    auto counters = std::make_shared<CaptureCounters>();
    WorkerConfig config;
    config.capture = counters;
    config.settings = GameSettings{request.locale, keep_meter, pvp.target, pvp.manual_end};
    config.device = device;
    config.ids = env_.ids;
    config.catalog = env_.catalog;
    config.tap = env_.tap;
    config.regions = env_.regions;
    config.tqdp = tqdp::TqdpQueue{std::move(upload_channel.sender), private_mode_, upload_stats, {}};
    auto session = spawn_session_worker(env_.game_factory, std::move(config), sink_, std::move(zone),
                                        env_.worker_clock, env_.queue_items, env_.queue_bytes);
    if (!session) return fail(session.error());

    auto forwarder = std::make_unique<PacketForwarder>(session->sender(), session->dropped(), sink_);
    forwarder->counters = std::move(counters);
    std::optional<std::string> recording_text;
    if (recording) recording_text = recording->string();
    // When this fails, the locals are released in reverse order of declaration: the session handle
    // before the uploader, so the worker is gone before the uploader is.
    auto capture = start_capture_device(device, recording_text, std::move(forwarder), env_.open_device,
                                        DeviceReturn{{}, {}, env_.device_listed, env_.device_retry_interval});
    if (!capture) return fail(capture.error());  // releasing the session handle stops and joins the worker

    // Sent while the lock is still held; stop_run sends the closing status under the same lock, so
    // the page cannot get the two in the wrong order.
    sink_.send(initial_status(capture->device()));
    StartResult result{capture->device(), recording_text};
    running_.emplace(
        RunningCapture{std::move(uploader).value(), std::move(session).value(), std::move(capture).value()});
    return result;
}

core::Result<StopResult, core::CommandError> CaptureState::stop(RunCounters* counters) {
    return stop_run(counters, false);
}

// Ends the run and saves its summary; with nothing running it answers an empty result, not an
// error. `exiting` decides only what happens to the uploaders: drain in the background, or finish
// within the grace.
core::Result<StopResult, core::CommandError> CaptureState::stop_run(RunCounters* counters, bool exiting) {
    core::Result<SessionSummary, core::CommandError> stopped = core::err(core::CommandError{});
    std::unique_ptr<tqdp::UploaderThread> uploader;
    {
        std::unique_lock lock(running_mutex_);
        if (!running_) {
            // Unlocked first because calling off the uploaders can wait for the grace. Uploaders
            // of earlier runs may still be draining even though nothing is running now.
            lock.unlock();
            if (exiting) call_off_uploaders(nullptr);
            return StopResult{};
        }
        RunningCapture run = std::move(*running_);
        running_.reset();
        // The capture stops first, so the drop count read next includes its last datagrams and
        // nothing more from it enters the queue when the worker is told to stop.
        run.capture.stop();
        std::uint64_t dropped = run.session.dropped()->load();
        stopped = run.session.stop();
        uploader = std::move(run.uploader);
        // After the worker is joined, so the closing status follows the last feed and snapshot of
        // its exit sequence.
        sink_.send(closing_status());
        if (counters) {
            counters->captured = run.capture.counters()->captured.load();
            counters->dropped = dropped;
            counters->library_dropped = run.capture.counters()->library_dropped.load();
        }
    }
    // The worker has ended, and with it the queue's sending side: the uploader takes what is still queued
    // and then ends by itself. Only the exit cuts that short, after a grace, outside the lock so that a
    // subscribe is not held up by it.
    if (exiting) {
        call_off_uploaders(std::move(uploader));
    } else if (uploader) {
        std::lock_guard lock(draining_mutex_);
        // Uploaders that have ended are dropped at each stop, so the list does not grow with the
        // number of runs.
        std::erase_if(draining_, [](const auto& thread) { return thread->finished(); });
        draining_.push_back(std::move(uploader));
    }
    // Checked only now, so that a crashed worker's uploader has still been kept or called off
    // above.
    if (!stopped) return core::err(stopped.error());
    SessionSummary summary = std::move(stopped).value();
    // A run without a start time returns its summary but gets no file.
    if (!summary.started_at) return StopResult{std::move(summary), std::nullopt};
    auto path = write_session_file(env_.data_root, "sessions", "summary", "json", summary.indented_json,
                                   env_.wall_clock());
    if (!path) return core::err(core::CommandError::sentence(path.error()));
    return StopResult{std::move(summary), std::move(path).value()};
}

SubscribeResult CaptureState::subscribe(std::shared_ptr<PageChannel> channel) {
    // The channel is replaced whether or not a run exists. The lock below then makes the answer
    // wait for a start or stop in progress.
    sink_.set_channel(std::move(channel));
    std::lock_guard lock(running_mutex_);
    if (!running_) return SubscribeResult{};
    return SubscribeResult{true, running_->capture.device()};
}

void CaptureState::call_off_uploaders(std::unique_ptr<tqdp::UploaderThread> current) {
    std::vector<std::unique_ptr<tqdp::UploaderThread>> uploaders;
    {
        std::lock_guard lock(draining_mutex_);
        uploaders = std::move(draining_);
        // A moved-from vector is only guaranteed to be valid, not empty, so it is cleared
        // explicitly.
        draining_.clear();
    }
    if (current) uploaders.push_back(std::move(current));
    // One grace for all of them together, so the exit waits no longer with more of them.
    const auto until = std::chrono::steady_clock::now() + env_.upload_grace;
    for (auto& uploader : uploaders) {
        // With a grace of 3000 ms and a first uploader that takes 1000 ms, the second is given
        // about 2000 ms. Once the time is used up, `left` turns negative and is raised to 0.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        uploader->finish(std::max(left, std::chrono::milliseconds(0)));
    }
}

// On exit there is no page call left to answer, so a failure goes to the log only.
void CaptureState::save_session_on_exit() {
    auto stopped = stop_run(nullptr, true);
    if (!stopped)
        log_error("tq_manager_lib::capture",
                  "Could not save the capture session: " + core::failure_text(stopped.error()));
}

core::Result<std::optional<tqdp::CheckResult>, core::CommandError> CaptureState::check_tqdp_upload() const {
    auto checked = tqdp::check_tqdp_upload(
        tqdp::CheckInputs{*last_upload_, *env_.regions, env_.user_agent, tqdp_log_sink(), env_.tqdp_client});
    // The check's failures are sentences of their own.
    if (!checked) return core::err(core::CommandError::sentence(std::move(checked).error()));
    return std::move(checked).value();
}

std::optional<SessionSender> CaptureState::current_session_sender() {
    std::lock_guard lock(running_mutex_);
    if (!running_) return std::nullopt;
    // Hands out a sender of its own, used after the lock is released; the run may therefore have
    // been stopped by the time the caller sends.
    return running_->session.sender();
}

}  // namespace tq::session
