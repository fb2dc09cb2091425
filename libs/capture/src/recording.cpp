/*
 * Appends captured packets to a file, one JSON object per line. Recorder gathers lines in a buffer
 * and writes them out when it fills, when the flush interval has passed, on an explicit flush and
 * on destruction. It tracks the file's length so that a failed write can be rolled back to the
 * last whole line, which assumes that nothing else appends to the file meanwhile.
 */
#include "tq/capture/recording.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tq/core/clock.hpp"
#include "tq/core/hex.hpp"
#include "tq/core/json_writer.hpp"

namespace tq::capture {

std::string record_line(const CapturedPacket& packet) {
    std::string out;
    // Hex takes two characters per payload byte; the 96 are for the other fields.
    out.reserve(96 + 2 * packet.payload.size());
    core::JsonWriter json(out);
    json.begin_object()
        .field("at", packet.at)
        .field("direction", packet.direction == Direction::in ? "in" : "out")
        .field("port", packet.port)
        .field("connection", packet.connection)
        .field("hex", core::hex_encode(packet.payload))
        .end_object();
    return out;
}

// The source is left with -1, so its destructor neither writes nor closes the descriptor that
// moved here.
Recorder::Recorder(Recorder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      last_flush_(other.last_flush_),
      size_(other.size_),
      write_(other.write_),
      buffer_(std::move(other.buffer_)) {}

Recorder::~Recorder() {
    if (fd_ < 0) return;
    (void)write_out();
    ::close(fd_);
}

core::Result<Recorder, std::string> Recorder::open(const std::string& path, std::uint64_t now,
                                                   WriteCall write) {
    // Append mode puts writes at the current end of the file, so after a truncation no seek is
    // needed.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return core::err(std::string(std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Taken before close, which may change errno.
        std::string error = std::strerror(errno);
        ::close(fd);
        return core::err(std::move(error));
    }
    return Recorder(fd, now, static_cast<std::uint64_t>(info.st_size), write ? write : ::write);
}

core::Result<void, std::string> Recorder::write_out() {
    std::size_t done = 0;
    std::string error;
    while (done < buffer_.size()) {
        ssize_t n = write_(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, since retrying it could loop forever.
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "failed to write the buffered data";
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error.empty()) {
        size_ += buffer_.size();
        buffer_.clear();
        return {};
    }
    // The lines written whole stay; a line cut by the failure is taken back off the file, so that a
    // reader never meets half a line, and waits in the buffer with the lines after it.
    const std::size_t last_end = buffer_.rfind('\n', done == 0 ? 0 : done - 1);
    // With "aaa\nbbb\n" buffered and 6 bytes written, the last newline written is at 3, so 4 bytes
    // stay in the file and "bbb\n" stays buffered. If no whole line went out, everything is kept
    // for the next attempt.
    const std::size_t whole = done == 0 || last_end == std::string::npos ? 0 : last_end + 1;
    if (whole < done && ::ftruncate(fd_, static_cast<off_t>(size_ + whole)) != 0)
        error += "; the recording's last line is cut: " + std::string(std::strerror(errno));
    size_ += whole;
    buffer_.erase(0, whole);
    return core::err(std::move(error));
}

core::Result<void, std::string> Recorder::record(const CapturedPacket& packet, std::uint64_t now) {
    std::string line = record_line(packet);
    line += '\n';
    // Makes room first, so the buffer outgrows its limit only for a single oversized line, which
    // is written at once below. If this write fails, the new packet is not taken in; after a later
    // failure it can still be in the buffer.
    if (buffer_.size() + line.size() > buffer_size && !buffer_.empty()) {
        auto written = write_out();
        if (!written) return written;
    }
    buffer_ += line;
    if (buffer_.size() >= buffer_size) {
        auto written = write_out();
        if (!written) return written;
    }
    // A clock that was set back counts as no time passed instead of wrapping to a huge interval.
    std::uint64_t since = now >= last_flush_ ? now - last_flush_ : 0;
    if (since >= flush_interval_ms) return flush(now);
    return {};
}

core::Result<void, std::string> Recorder::flush(std::uint64_t now) {
    // Set even if the write fails, so the next timed attempt comes a full interval later.
    last_flush_ = now;
    return write_out();
}

core::Result<Recorder, CaptureError> open_recording(const std::string& path) {
    auto recorder = Recorder::open(path, core::now_ms());
    if (!recorder)
        return core::err(CaptureError{CaptureFailure::recording,
                                      "Cannot open recording " + path + ": " + recorder.error()});
    return std::move(recorder).value();
}

CaptureError recording_stopped_error(std::string_view error) {
    return {CaptureFailure::recording, "Recording stopped: " + std::string(error)};
}

}  // namespace tq::capture
