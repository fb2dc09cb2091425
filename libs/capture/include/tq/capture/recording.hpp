#pragma once
// Packet recordings: one compact JSON line per captured datagram, appended through a small buffer that
// reaches the file at most about once a second while packets flow, and at every idle read time-out. The
// file holds whole lines only: a write that fails part way (a full disk) is cut back to its last line end.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "tq/capture/capture_error.hpp"
#include "tq/capture/packet.hpp"
#include "tq/core/result.hpp"

namespace tq::capture {

/// {"at":..,"direction":"in"|"out","port":..,"connection":"..","hex":".."} without the line feed.
std::string record_line(const CapturedPacket& packet);

/// The recording writer; belongs to the capture thread alone. Releasing it writes what its buffer holds,
/// errors ignored, and closes the file.
class Recorder {
  public:
    static constexpr std::size_t buffer_size = 8192;
    static constexpr std::uint64_t flush_interval_ms = 1000;

    Recorder(Recorder&& other) noexcept;
    Recorder& operator=(Recorder&&) = delete;
    Recorder(const Recorder&) = delete;
    ~Recorder();

    /// The system's write(2), or a stand-in of the same contract.
    using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

    /// Opens `path` for appending, creating it when missing. `now` starts the flush clock.
    static core::Result<Recorder, std::string> open(const std::string& path, std::uint64_t now,
                                                    WriteCall write = nullptr);

    /// Buffers the packet's line; flushes when `now` is at least a second past the last flush (a clock
    /// that went back counts as no time passed). The error is the system's text.
    core::Result<void, std::string> record(const CapturedPacket& packet, std::uint64_t now);
    /// Writes whatever is buffered and restarts the flush clock at `now`.
    core::Result<void, std::string> flush(std::uint64_t now);

    std::uint64_t last_flush() const noexcept { return last_flush_; }
    std::size_t buffered() const noexcept { return buffer_.size(); }

  private:
    Recorder(int fd, std::uint64_t now, std::uint64_t size, WriteCall write)
        : fd_(fd), last_flush_(now), size_(size), write_(write) {
        buffer_.reserve(buffer_size);
    }
    core::Result<void, std::string> write_out();

    int fd_ = -1;
    std::uint64_t last_flush_ = 0;
    /// The file's length: where the buffer's lines begin.
    std::uint64_t size_ = 0;
    WriteCall write_ = nullptr;
    std::string buffer_;
};

/// A recording failure "Cannot open recording PATH: E" when the file cannot be opened.
core::Result<Recorder, CaptureError> open_recording(const std::string& path);
/// A recording failure "Recording stopped: E".
CaptureError recording_stopped_error(std::string_view error);

}  // namespace tq::capture
