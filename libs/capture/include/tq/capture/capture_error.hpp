#pragma once
// The capture library's failures: what went wrong, in the few kinds the page tells apart, with the text
// that explains it. The capture session gives each kind its error code.

#include <string>

namespace tq::capture {

enum class CaptureFailure {
    /// The program may not capture; the text says how to allow it.
    permission,
    /// The library could not list, open or read a device.
    device,
    /// No device qualifies as the default one.
    no_network_device,
    /// The recording file cannot be opened or written.
    recording,
};

struct CaptureError {
    CaptureFailure kind;
    std::string message;

    friend bool operator==(const CaptureError&, const CaptureError&) = default;
};

}  // namespace tq::capture
