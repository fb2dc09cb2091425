#pragma once
// The capture library's side: device listing, the default device, the game's filter, the texts of
// library failures, and one opened device that the capture thread reads frames from.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tq/capture/capture_error.hpp"
#include "tq/core/result.hpp"

namespace tq::capture {

/// One capture device as the page lists it.
struct CaptureDevice {
    std::string name;
    std::optional<std::string> description;
    /// IPv4 (dotted decimal) and IPv6 addresses in the library's order.
    std::vector<std::string> addresses;
};

/// JSON object {"name","description","addresses"}.
std::string device_json(const CaptureDevice& device);

/// "udp and (port 5055 or port 5056 or port 4535)".
std::string capture_filter();

/// A library failure as the page shows it: a permission failure "E. <how to allow capture>" when E speaks
/// of a missing permission, else a device failure with E. When the capability is held already
/// (`capability_held`), a refusal is the device's own: a device failure that says so.
CaptureError classify_capture_error(std::string_view error, bool capability_held = false);

/// The devices the capture library offers that can carry the game's traffic (the system's network
/// interfaces and "any"), in its order, or the classified failure.
core::Result<std::vector<CaptureDevice>, CaptureError> list_devices();

/// The first device with an IPv4 address outside 127.0.0.0/8, or no_network_device with
/// "No network interface with an IPv4 address found.".
core::Result<std::string, CaptureError> choose_default_device(const std::vector<CaptureDevice>& devices);
/// choose_default_device over list_devices.
core::Result<std::string, CaptureError> default_device();

/// What one read of an opened device gave.
enum class ReadOutcome { frame, timeout, error };

/// One frame read: its bytes and the wall-clock time the kernel captured it, in milliseconds since the
/// epoch (0 when the source cannot tell). The kernel hands frames over in blocks, so the time of the read
/// can be a read time-out later than the capture.
struct Frame {
    std::span<const std::uint8_t> bytes;
    std::uint64_t captured_at = 0;
};

/// The source of frames the capture thread reads; the opened device in the program, a scripted one in
/// tests.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    /// Waits at most one read time-out. On `frame` the bytes stay valid until the next read; on `error`
    /// the text is the library's.
    virtual ReadOutcome next(Frame& frame, std::string& error) = 0;
    virtual int link_type() const = 0;
    /// What the library reports as dropped so far (0 when it cannot tell).
    virtual std::uint64_t library_dropped() = 0;
};

/// Device parameters: full frames, a 10 MiB kernel buffer, and a 250 ms read time-out, which also bounds
/// how long the kernel holds a frame back.
inline constexpr int snap_length = 65535;
inline constexpr int kernel_buffer_bytes = 10 * 1024 * 1024;
inline constexpr int read_timeout_ms = 250;

/// Opens `device` with the parameters above and the game's filter; the error is classified.
core::Result<std::unique_ptr<FrameSource>, CaptureError> open_device(const std::string& device);

}  // namespace tq::capture
