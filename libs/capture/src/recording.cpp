#include "tq/capture/recording.hpp"

#include <fcntl.h>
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

Recorder::Recorder(Recorder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), last_flush_(other.last_flush_), buffer_(std::move(other.buffer_)) {}

Recorder::~Recorder() {
    if (fd_ < 0) return;
    (void)write_out();
    ::close(fd_);
}

core::Result<Recorder, std::string> Recorder::open(const std::string& path, std::uint64_t now) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return core::err(std::string(std::strerror(errno)));
    return Recorder(fd, now);
}

core::Result<void, std::string> Recorder::write_out() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string error = std::strerror(errno);
            buffer_.erase(0, done);
            return core::err(std::move(error));
        }
        if (n == 0) {
            buffer_.erase(0, done);
            return core::err(std::string("failed to write the buffered data"));
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return {};
}

core::Result<void, std::string> Recorder::record(const CapturedPacket& packet, std::uint64_t now) {
    std::string line = record_line(packet);
    line += '\n';
    if (buffer_.size() + line.size() > buffer_size && !buffer_.empty()) {
        auto written = write_out();
        if (!written) return written;
    }
    buffer_ += line;
    if (buffer_.size() >= buffer_size) {
        auto written = write_out();
        if (!written) return written;
    }
    std::uint64_t since = now >= last_flush_ ? now - last_flush_ : 0;
    if (since >= flush_interval_ms) return flush(now);
    return {};
}

core::Result<void, std::string> Recorder::flush(std::uint64_t now) {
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
