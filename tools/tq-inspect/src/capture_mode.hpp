#pragma once
// The --capture mode: a live capture instead of a recording, through the program's own capture thread,
// session queue and session worker, headless.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace tq::inspect {

struct CaptureOptions {
    std::string device;
    /// Also write every captured game datagram to this recording file.
    std::optional<std::string> record;
    /// Stop after this many seconds; without it the run stops at SIGINT or SIGTERM.
    std::optional<std::uint64_t> seconds;
    bool events = false;
    /// Run the program's game state and print its last snapshot and summary at the stop.
    bool snapshot = false;
};

/// Reads --capture DEVICE, --record FILE or --seconds N at argv[i], moving i past the value: 1 when it was
/// one of them, 0 when it is another argument, -1 for a missing or bad value or an option given twice.
int parse_capture_option(int argc, char** argv, int& i, CaptureOptions& options);
/// Whether any of the capture options was given.
bool capture_requested(const CaptureOptions& options);

/// Runs the capture and writes the message lines and the closing counters line to `out`. Returns the
/// exit status: 0, or 1 when the device cannot be opened (the reason goes to `diagnostics`).
int run_capture(const CaptureOptions& options, std::ostream& out, std::ostream& diagnostics);

}  // namespace tq::inspect
