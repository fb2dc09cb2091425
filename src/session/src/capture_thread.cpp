#include "tq/session/capture_thread.hpp"

#include <system_error>

#include "tq/core/thread_name.hpp"
#include "tq/session/capture_error_code.hpp"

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

void packet_reader_loop(capture::FrameSource& source, std::optional<capture::Recorder> recorder,
                        const std::atomic<bool>& stop, PacketForwarder& forwarder,
                        const core::WallClock& clock) {
    const int link = source.link_type();
    auto recording_failed = [&](const std::string& error) {
        forward_diagnostic(forwarder, command_error(capture::recording_stopped_error(error)));
        recorder.reset();  // writes what the buffer still holds, errors ignored
    };
    while (!stop.load(std::memory_order_relaxed)) {
        std::span<const std::uint8_t> frame;
        std::string error;
        capture::ReadOutcome outcome = source.next(frame, error);
        if (outcome == capture::ReadOutcome::timeout) {
            if (recorder) {
                auto flushed = recorder->flush(clock());
                if (!flushed) recording_failed(flushed.error());
            }
            continue;
        }
        if (outcome == capture::ReadOutcome::error) {
            forward_diagnostic(forwarder, command_error(capture::classify_capture_error(error)));
            break;
        }
        auto udp = capture::parse_udp_frame(link, frame);
        if (!udp) continue;
        capture::CapturedPacket packet = capture::make_packet(*udp, clock());
        if (recorder) {
            auto recorded = recorder->record(packet, packet.at);
            if (!recorded) recording_failed(recorded.error());
        }
        forwarder.counters->captured.fetch_add(1, std::memory_order_relaxed);
        forward_packet(forwarder, std::move(packet));
    }
    forwarder.counters->library_dropped.store(source.library_dropped());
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
    const DeviceOpener& opener) {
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
    auto body = [source = std::move(source).value(), recorder = std::move(recorder), stop = handle.stop_,
                 forwarder = std::move(forwarder)]() mutable {
        core::name_this_thread("capture");
        packet_reader_loop(*source, std::move(recorder), *stop, *forwarder);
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
