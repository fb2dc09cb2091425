#include "tq/session/capture_thread.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>
#include <thread>

#include "tq/core/thread_name.hpp"
#include "tq/session/capture_error_code.hpp"
#include "tq/session/log.hpp"

namespace tq::session {

void forward_packet(PacketForwarder& forwarder, capture::CapturedPacket packet) {
    switch (forwarder.sender.offer(std::move(packet))) {
        case SessionSender::Offer::accepted:
            return;
        case SessionSender::Offer::full:
            forwarder.dropped->fetch_add(1, std::memory_order_relaxed);
            return;
        case SessionSender::Offer::closed:
            if (!forwarder.worker_stopped.exchange(true))
                forward_diagnostic(forwarder, core::CommandError::of(core::ErrorCode::WorkerStopped,
                                                                     std::string(worker_stopped_message)));
            return;
    }
}

void forward_diagnostic(PacketForwarder& forwarder, const core::CommandError& error) {
    forwarder.sink.send(error_message(error));
}

bool device_went_away(std::string_view error) {
    // The library's texts (a removed device while reading or opening, one taken down while opening) and
    // the system's for ENODEV and ENETDOWN, as another reader of the device may pass them on.
    static constexpr std::array<std::string_view, 5> texts = {
        "the interface disappeared", "the interface went down", "that device is not up", "no such device",
        "network is down"};
    std::string low(error);
    std::ranges::transform(low, low.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::any_of(texts,
                               [&](std::string_view text) { return low.find(text) != std::string::npos; });
}

bool device_listed(const std::string& device) {
    auto devices = capture::list_devices();
    return devices && std::ranges::any_of(devices.value(), [&](const auto& d) { return d.name == device; });
}

namespace {

/// The capture thread's hold on its device, opened again after it went away.
class DeviceReader {
  public:
    DeviceReader(std::unique_ptr<capture::FrameSource> source, CaptureCounters& counters)
        : source_(std::move(source)), counters_(counters) {}

    capture::FrameSource& source() { return *source_; }

    /// Brings the kernel's drop count up to date: those of earlier openings and this one's.
    void count_drops() {
        if (!source_) return;
        counters_.library_dropped.store(earlier_drops_ + source_->library_dropped(),
                                        std::memory_order_relaxed);
    }

    /// Waits for the device to be listed again and opens it. False when the stop came first or the
    /// opening failed otherwise than by the device's absence (`error` then holds that failure).
    bool reopen(const DeviceReturn& device_return, const std::atomic<bool>& stop,
                std::optional<capture::CaptureError>& error) {
        count_drops();
        earlier_drops_ = counters_.library_dropped.load(std::memory_order_relaxed);
        source_.reset();  // the gone device's handle is of no more use
        counters_.device_lost.store(true);
        while (wait(device_return.interval, stop)) {
            if (!device_return.listed(device_return.device)) continue;
            auto opened = device_return.opener(device_return.device);
            if (opened) {
                source_ = std::move(opened).value();
                counters_.device_lost.store(false);
                return true;
            }
            if (!device_went_away(opened.error().message)) {
                error = std::move(opened).error();
                break;
            }
        }
        counters_.device_lost.store(false);  // the capture ends: it waits for nothing any more
        return false;
    }

  private:
    /// False when the stop is set before `interval` has passed; looks at it every read time-out.
    static bool wait(std::chrono::milliseconds interval, const std::atomic<bool>& stop) {
        const auto until = std::chrono::steady_clock::now() + interval;
        while (!stop.load(std::memory_order_relaxed)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) return true;
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                until - now, std::chrono::milliseconds(capture::read_timeout_ms)));
        }
        return false;
    }

    std::unique_ptr<capture::FrameSource> source_;
    CaptureCounters& counters_;
    std::uint64_t earlier_drops_ = 0;
};

/// A frame's time: when the kernel captured it, as frames of one block are read together up to a read
/// time-out later; the time of the read where the source cannot tell or the kernel's time lies ahead of it.
std::uint64_t packet_time(std::uint64_t captured_at, std::uint64_t read_at) {
    return captured_at != 0 && captured_at <= read_at ? captured_at : read_at;
}

/// How often the kernel's drop count is read while frames keep coming (without them, at every read
/// time-out).
constexpr std::uint64_t drops_interval_ms = 1000;

}  // namespace

void packet_reader_loop(std::unique_ptr<capture::FrameSource> source,
                        std::optional<capture::Recorder> recorder, const std::atomic<bool>& stop,
                        PacketForwarder& forwarder, const core::WallClock& clock,
                        const std::optional<DeviceReturn>& device_return) {
    DeviceReader reader(std::move(source), *forwarder.counters);
    int link = reader.source().link_type();
    std::uint64_t drops_counted_at = 0;  // in read time: the first packet counts them
    auto recording_failed = [&](const std::string& error) {
        forward_diagnostic(forwarder, command_error(capture::recording_stopped_error(error)));
        recorder.reset();  // writes what the buffer still holds, errors ignored
    };
    while (!stop.load(std::memory_order_relaxed)) {
        capture::Frame frame;
        std::string error;
        capture::ReadOutcome outcome = reader.source().next(frame, error);
        if (outcome == capture::ReadOutcome::timeout) {
            if (recorder) {
                auto flushed = recorder->flush(clock());
                if (!flushed) recording_failed(flushed.error());
            }
            reader.count_drops();
            continue;
        }
        if (outcome == capture::ReadOutcome::error) {
            if (device_return && device_went_away(error)) {
                log_warning("tq_manager_lib::capture", "The capture device " + device_return->device +
                                                           " went away (" + error +
                                                           "); waiting for it to come back");
                if (recorder) {
                    auto flushed = recorder->flush(clock());
                    if (!flushed) recording_failed(flushed.error());
                }
                std::optional<capture::CaptureError> failure;
                if (reader.reopen(*device_return, stop, failure)) {
                    link = reader.source().link_type();
                    continue;
                }
                if (failure) forward_diagnostic(forwarder, command_error(std::move(*failure)));
                break;
            }
            forward_diagnostic(forwarder, command_error(capture::classify_capture_error(error)));
            break;
        }
        auto udp = capture::parse_udp_frame(link, frame.bytes);
        if (!udp) continue;
        const std::uint64_t read_at = clock();
        capture::CapturedPacket packet = capture::make_packet(*udp, packet_time(frame.captured_at, read_at));
        if (recorder) {
            auto recorded = recorder->record(packet, read_at);
            if (!recorded) recording_failed(recorded.error());
        }
        // A clock that stepped back counts as a second gone by.
        if (read_at - drops_counted_at >= drops_interval_ms) {
            reader.count_drops();
            drops_counted_at = read_at;
        }
        forwarder.counters->captured.fetch_add(1, std::memory_order_relaxed);
        forward_packet(forwarder, std::move(packet));
    }
    reader.count_drops();
    if (recorder) (void)recorder->flush(clock());
}

void CaptureHandle::stop() {
    if (!thread_) return;
    stop_->store(true);
    if (thread_->joinable()) thread_->join();
    thread_.reset();
}

core::Result<CaptureHandle, core::CommandError> start_capture_device(
    std::string device, std::optional<std::string> recording_path, std::unique_ptr<PacketForwarder> forwarder,
    const DeviceOpener& opener, DeviceReturn device_return) {
    auto source = opener(device);
    if (!source) return core::err(command_error(std::move(source).error()));
    std::optional<capture::Recorder> recorder;
    if (recording_path) {
        auto opened = capture::open_recording(*recording_path);
        if (!opened) return core::err(command_error(std::move(opened).error()));
        recorder.emplace(std::move(opened).value());
    }
    CaptureHandle handle;
    handle.device_ = std::move(device);
    handle.counters_ = forwarder->counters;
    device_return.device = handle.device_;
    device_return.opener = opener;
    auto body = [source = std::move(source).value(), recorder = std::move(recorder), stop = handle.stop_,
                 forwarder = std::move(forwarder), device_return = std::move(device_return)]() mutable {
        core::name_this_thread("capture");
        packet_reader_loop(std::move(source), std::move(recorder), *stop, *forwarder, core::now_ms,
                           device_return);
    };
    try {
        handle.thread_ = std::make_unique<std::thread>(std::move(body));
    } catch (const std::system_error& e) {
        return core::err(core::CommandError::of(core::ErrorCode::InternalError,
                                                "Cannot start capture thread: " + std::string(e.what())));
    }
    return handle;
}

}  // namespace tq::session
