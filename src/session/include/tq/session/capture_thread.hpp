#pragma once
// The "capture" thread: reads frames from the opened device, cuts and stamps each game datagram, records
// it when recording is on, and offers it to the session queue without ever waiting. A device that goes
// away is waited for and opened again, so that the run goes on once it is back.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tq/capture/device.hpp"
#include "tq/capture/recording.hpp"
#include "tq/core/clock.hpp"
#include "tq/core/result.hpp"
#include "tq/session/capture_counters.hpp"
#include "tq/session/page_channel.hpp"
#include "tq/session/session_queue.hpp"

namespace tq::session {

/// The capture thread's hand-off to the worker and to the page.
struct PacketForwarder {
    SessionSender sender;
    std::shared_ptr<std::atomic<std::uint64_t>> dropped;
    FeedSink sink;
    std::atomic<bool> worker_stopped{false};
    std::shared_ptr<CaptureCounters> counters = std::make_shared<CaptureCounters>();

    PacketForwarder(SessionSender s, std::shared_ptr<std::atomic<std::uint64_t>> d, FeedSink f)
        : sender(std::move(s)), dropped(std::move(d)), sink(std::move(f)) {}
};

inline constexpr std::string_view worker_stopped_message =
    "The session worker stopped: packets are no longer analysed.";

/// Offers one packet: a full queue counts it in `dropped`; a gone worker is told to the page once.
void forward_packet(PacketForwarder& forwarder, capture::CapturedPacket packet);
/// A failure of the running capture becomes one error message on the page.
void forward_diagnostic(PacketForwarder& forwarder, const core::CommandError& error);

using DeviceOpener = std::function<core::Result<std::unique_ptr<capture::FrameSource>, capture::CaptureError>(
    const std::string&)>;

/// True for a read or open failure that says the device is not there (removed, or down): the library's
/// texts and the system's for ENODEV and ENETDOWN.
bool device_went_away(std::string_view error);

/// How the capture thread gets a device back that went away: every `interval` it looks whether the
/// device is listed again and, when it is, opens it with `opener`. The traffic between the device's return
/// and that look is not seen, so the looks come often (listing costs about a millisecond).
struct DeviceReturn {
    std::string device;
    DeviceOpener opener;
    std::function<bool(const std::string&)> listed;
    std::chrono::milliseconds interval{250};
};

/// Whether the capture library lists a device of that name.
bool device_listed(const std::string& device);

/// Reads until `stop` is set or the device fails. A device that went away is waited for when
/// `device_return` says how; any other failure ends the loop with one diagnostic. A packet is stamped
/// with the kernel's capture time; wall time otherwise (a source without it, the reads) comes from `clock`.
void packet_reader_loop(std::unique_ptr<capture::FrameSource> source,
                        std::optional<capture::Recorder> recorder, const std::atomic<bool>& stop,
                        PacketForwarder& forwarder, const core::WallClock& clock = core::now_ms,
                        const std::optional<DeviceReturn>& device_return = std::nullopt);

/// What the starter keeps of the capture thread. Releasing it unstopped stops and joins it.
class CaptureHandle {
  public:
    CaptureHandle(CaptureHandle&&) noexcept = default;
    CaptureHandle& operator=(CaptureHandle&&) = delete;
    CaptureHandle(const CaptureHandle&) = delete;
    ~CaptureHandle() { stop(); }

    const std::string& device() const noexcept { return device_; }
    const std::shared_ptr<CaptureCounters>& counters() const noexcept { return counters_; }
    /// Sets the stop flag and waits for the thread (at most about one read time-out).
    void stop();

  private:
    friend core::Result<CaptureHandle, core::CommandError> start_capture_device(
        std::string, std::optional<std::string>, std::unique_ptr<PacketForwarder>, const DeviceOpener&,
        DeviceReturn);
    CaptureHandle() = default;

    std::string device_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<CaptureCounters> counters_;
    std::unique_ptr<std::thread> thread_;
};

/// Opens `device` (through `opener`), opens the recording when a path is given, and starts the thread
/// "capture", which opens the device again through `opener` when it went away and came back (`device` and
/// `opener` of `device_return` are set here). The errors are the device's classified failures, the
/// recording's, or internal-error with "Cannot start capture thread: E".
core::Result<CaptureHandle, core::CommandError> start_capture_device(
    std::string device, std::optional<std::string> recording_path, std::unique_ptr<PacketForwarder> forwarder,
    const DeviceOpener& opener = capture::open_device, DeviceReturn device_return = {{}, {}, device_listed});

}  // namespace tq::session
