#pragma once
// What the capture helper tells the program over its standard output, a pipe: the device's link type once
// it is open, then each frame, the library's drop count now and then, and a failure's text. Each record is
// a small header (its kind and length, in this machine's byte order: both ends run here) and its bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tq/capture/capture_error.hpp"
#include "tq/capture/device.hpp"

namespace tq::capture::helper {

enum class RecordKind : std::uint8_t {
    /// The device is open and the helper holds no capability: the link type, 4 bytes.
    link_type = 1,
    /// One frame: the time the kernel captured it (8 bytes, milliseconds since the epoch, 0 when unknown),
    /// then its bytes as the library returned them.
    frame = 2,
    /// The library's count of frames dropped so far, 8 bytes.
    dropped = 3,
    /// Reading failed with the library's text; the helper ends.
    read_error = 4,
    /// The device could not be opened: the failure's kind (1 byte) and its text; the helper ends.
    open_failed = 5,
};

struct RecordHeader {
    RecordKind kind;
    std::uint8_t reserved[3];
    std::uint32_t length;
};
static_assert(sizeof(RecordHeader) == 8);

/// No record is longer: a full frame and a failure's text fit.
inline constexpr std::uint32_t max_record_bytes = 70000;

/// Writes one record whole (the pipe has one writer); false when the reader has gone.
bool write_record(int fd, RecordKind kind, std::span<const std::uint8_t> payload);
bool write_text_record(int fd, RecordKind kind, std::string_view text);
bool write_open_failed(int fd, const CaptureError& error);
bool write_frame(int fd, const Frame& frame);

/// A frame record's time and bytes (which stay the payload's), or none when it is too short for its time.
std::optional<Frame> read_frame(std::span<const std::uint8_t> payload);

/// An open failure as the record carries it, or none when its bytes are not one.
std::optional<CaptureError> read_open_failed(std::span<const std::uint8_t> payload);

/// Reads records from the helper's pipe. A record's bytes stay valid until the next read.
class RecordReader {
  public:
    explicit RecordReader(int fd) : fd_(fd) {}

    enum class Status { record, timeout, ended, malformed };
    struct Record {
        RecordKind kind{};
        std::span<const std::uint8_t> payload;
    };
    /// Waits at most `timeout_ms` for the next whole record.
    Status next(Record& record, int timeout_ms, std::string& error);

  private:
    int fd_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(256 * 1024);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace tq::capture::helper
