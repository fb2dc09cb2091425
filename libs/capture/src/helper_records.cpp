#include "tq/capture/helper_records.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tq::capture::helper {

bool write_record(int fd, RecordKind kind, std::span<const std::uint8_t> payload) {
    RecordHeader header{kind, {0, 0, 0}, static_cast<std::uint32_t>(payload.size())};
    iovec parts[2] = {{&header, sizeof header}, {const_cast<std::uint8_t*>(payload.data()), payload.size()}};
    std::size_t left = sizeof header + payload.size();
    int first = 0;
    while (left > 0) {
        ssize_t n = ::writev(fd, parts + first, 2 - first);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        left -= static_cast<std::size_t>(n);
        // A pipe may take part of a large record: go on from where it stopped.
        auto written = static_cast<std::size_t>(n);
        while (first < 2 && written >= parts[first].iov_len) {
            written -= parts[first].iov_len;
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + written;
            parts[first].iov_len -= written;
        }
    }
    return true;
}

bool write_text_record(int fd, RecordKind kind, std::string_view text) {
    if (text.size() > max_record_bytes - 1) text = text.substr(0, max_record_bytes - 1);
    return write_record(fd, kind, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool write_open_failed(int fd, const CaptureError& error) {
    std::string bytes(1, static_cast<char>(error.kind));
    bytes += error.message.substr(0, max_record_bytes - 1);
    return write_record(fd, RecordKind::open_failed,
                        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::optional<CaptureError> read_open_failed(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return std::nullopt;
    auto kind = static_cast<CaptureFailure>(payload[0]);
    if (kind != CaptureFailure::permission && kind != CaptureFailure::device) return std::nullopt;
    return CaptureError{kind,
                        std::string(reinterpret_cast<const char*>(payload.data()) + 1, payload.size() - 1)};
}

RecordReader::Status RecordReader::next(Record& record, int timeout_ms, std::string& error) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::size_t held = end_ - begin_;
        if (held >= sizeof(RecordHeader)) {
            RecordHeader header;
            std::memcpy(&header, buffer_.data() + begin_, sizeof header);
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
            std::memmove(buffer_.data(), buffer_.data() + begin_, held);
            begin_ = 0;
            end_ = held;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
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
        if (n == 0) return Status::ended;
        end_ += static_cast<std::size_t>(n);
    }
}

}  // namespace tq::capture::helper
