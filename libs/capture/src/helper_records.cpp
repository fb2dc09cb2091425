/*
 * Carries typed records over a file descriptor: a fixed header with kind and length, then that
 * many payload bytes. The writers build a payload and pass it to one routine that sends header and
 * payload whole, while RecordReader collects bytes in its buffer until a record is complete.
 * Header and frame time travel as raw memory, so both ends need the same layout and byte order.
 * The payload a reader hands out, and a frame cut from it, are views into that buffer, good only
 * until the next read.
 */
#include "tq/capture/helper_records.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tq::capture::helper {

namespace {

/// Writes a header for `payload`'s parts, then the parts, whole.
bool write_parts(int fd, RecordKind kind, std::span<const std::span<const std::uint8_t>> payload) {
    // One slot is for the header, so a payload may have at most two parts; three or more are
    // refused before anything is written.
    constexpr std::size_t max_parts = 3;
    iovec parts[max_parts];
    std::size_t count = 0;
    if (payload.size() >= max_parts) return false;
    std::size_t length = 0;
    for (auto part : payload)
        length += part.size();
    RecordHeader header{kind, {0, 0, 0}, static_cast<std::uint32_t>(length)};
    parts[count++] = {&header, sizeof header};
    for (auto part : payload)
        parts[count++] = {const_cast<std::uint8_t*>(part.data()), part.size()};
    std::size_t left = sizeof header + length;
    std::size_t first = 0;
    while (left > 0) {
        ssize_t n = ::writev(fd, parts + first, static_cast<int>(count - first));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        left -= static_cast<std::size_t>(n);
        // A pipe may take part of a large record: go on from where it stopped.
        auto written = static_cast<std::size_t>(n);
        // Skips the parts that went out whole, then moves into the one that was cut. With parts of
        // 8, 8 and 100 bytes, a write of 20 skips the first two and leaves 96 bytes of the third,
        // starting at its byte 4.
        while (first < count && written >= parts[first].iov_len) {
            written -= parts[first].iov_len;
            ++first;
        }
        if (first < count) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + written;
            parts[first].iov_len -= written;
        }
    }
    return true;
}

}  // namespace

bool write_record(int fd, RecordKind kind, std::span<const std::uint8_t> payload) {
    const std::span<const std::uint8_t> parts[] = {payload};
    return write_parts(fd, kind, parts);
}

bool write_frame(int fd, const Frame& frame) {
    const std::span<const std::uint8_t> parts[] = {
        {reinterpret_cast<const std::uint8_t*>(&frame.captured_at), sizeof frame.captured_at}, frame.bytes};
    return write_parts(fd, RecordKind::frame, parts);
}

// The inverse of write_frame. A payload that holds just the time gives a frame with no bytes; a
// shorter one gives none.
std::optional<Frame> read_frame(std::span<const std::uint8_t> payload) {
    Frame frame;
    if (payload.size() < sizeof frame.captured_at) return std::nullopt;
    std::memcpy(&frame.captured_at, payload.data(), sizeof frame.captured_at);
    frame.bytes = payload.subspan(sizeof frame.captured_at);
    return frame;
}

bool write_text_record(int fd, RecordKind kind, std::string_view text) {
    if (text.size() > max_record_bytes - 1) text = text.substr(0, max_record_bytes - 1);
    return write_record(fd, kind, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool write_open_failed(int fd, const CaptureError& error) {
    std::string bytes(1, static_cast<char>(error.kind));
    // One byte less than the limit, because the failure kind takes the first byte; a longer record
    // would be rejected by the reader as malformed.
    bytes += error.message.substr(0, max_record_bytes - 1);
    return write_record(fd, RecordKind::open_failed,
                        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::optional<CaptureError> read_open_failed(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return std::nullopt;
    auto kind = static_cast<CaptureFailure>(payload[0]);
    // The byte comes from the other process, so a value other than these two kinds is refused
    // instead of being passed on as an enum value.
    if (kind != CaptureFailure::permission && kind != CaptureFailure::device) return std::nullopt;
    return CaptureError{kind,
                        std::string(reinterpret_cast<const char*>(payload.data()) + 1, payload.size() - 1)};
}

// Serves a record already in the buffer before it waits, so one read can feed several calls. The
// deadline covers the whole call: signals and partial records do not extend it.
RecordReader::Status RecordReader::next(Record& record, int timeout_ms, std::string& error) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::size_t held = end_ - begin_;
        if (held >= sizeof(RecordHeader)) {
            RecordHeader header;
            std::memcpy(&header, buffer_.data() + begin_, sizeof header);
            // Checked before waiting for the payload, since the buffer is only kept large enough
            // for records up to the limit. Nothing is consumed here, so a further call reports the
            // same record again.
            if (header.length > max_record_bytes) {
                error = "the capture helper sent a record of " + std::to_string(header.length) + " bytes";
                return Status::malformed;
            }
            if (held >= sizeof header + header.length) {
                record.kind = header.kind;
                record.payload = {buffer_.data() + begin_ + sizeof header, header.length};
                begin_ += sizeof header + header.length;
                return Status::record;
            }
        }
        // Room for a whole record behind what is held.
        if (begin_ == end_) {
            begin_ = end_ = 0;
        } else if (buffer_.size() - begin_ < sizeof(RecordHeader) + max_record_bytes) {
            // Moves the unfinished record to the front. This overwrites payloads handed out
            // earlier, which is why they end with the next call.
            std::memmove(buffer_.data(), buffer_.data() + begin_, held);
            begin_ = 0;
            end_ = held;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        // A negative time would make poll wait without limit; zero still picks up data that is
        // already there.
        if (left < 0) left = 0;
        pollfd wait{fd_, POLLIN, 0};
        int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            error = std::string("poll: ") + std::strerror(errno);
            return Status::ended;
        }
        if (ready == 0) return Status::timeout;
        ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            error = std::string("read: ") + std::strerror(errno);
            return Status::ended;
        }
        // End of file: the writing end is closed. The error text is left as it was, unlike after a
        // failed poll or read.
        if (n == 0) return Status::ended;
        end_ += static_cast<std::size_t>(n);
    }
}

}  // namespace tq::capture::helper
