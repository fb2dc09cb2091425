// tq-capture-helper DEVICE: the package's one program with a capability (cap_net_raw). It opens DEVICE with
// the capture's fixed parameters and the game's filter, locks that filter, gives up every capability, and
// hands the frames to the program that started it over its standard output. It takes nothing else from
// its caller: no filter, no path, no option, and none of its environment.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "capture-helper/device_name.hpp"
#include "capture-helper/filter_lock.hpp"
#include "tq/capture/device.hpp"
#include "tq/capture/helper_records.hpp"
#include "tq/capture/privileges.hpp"

namespace {

using tq::capture::CaptureError;
using tq::capture::CaptureFailure;
namespace helper = tq::capture::helper;

/// The library's drop count goes out this often, which also finds a reader that has gone.
constexpr auto dropped_interval = std::chrono::seconds(1);

/// Nothing of the caller's but the three standard descriptors and the one argument.
void forget_the_caller() {
    ::clearenv();
    ::umask(077);
    ::signal(SIGPIPE, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != fd) std::_Exit(2);
    }
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    // The caller's end is the pipe's: when the caller dies the helper goes too.
    pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
    if (::getppid() != parent) std::_Exit(0);
}

/// Says the failure on the pipe (for the program) and on standard error (for a person), then ends.
[[noreturn]] void fail(const CaptureError& error, int status) {
    if (!::isatty(STDOUT_FILENO)) (void)helper::write_open_failed(STDOUT_FILENO, error);
    std::fprintf(stderr, "tq-capture-helper: %s\n", error.message.c_str());
    std::exit(status);
}

[[noreturn]] void refuse(const std::string& text) {
    fail(CaptureError{CaptureFailure::device, text}, 2);
}

bool send_dropped(tq::capture::FrameSource& source) {
    std::uint64_t dropped = source.library_dropped();
    return helper::write_record(STDOUT_FILENO, helper::RecordKind::dropped,
                                {reinterpret_cast<const std::uint8_t*>(&dropped), sizeof dropped});
}

}  // namespace

int main(int argc, char** argv) {
    forget_the_caller();
    if (argc != 2) refuse("The capture helper takes one argument, the name of a capture device.");
    std::string_view device = argv[1];
    if (auto refusal = tq::capture_helper::check_device_name(device)) refuse(*refusal);

    auto opened = tq::capture::open_device(std::string(device));
    if (!opened) fail(opened.error(), 1);
    auto source = std::move(opened).value();
    if (auto locked = tq::capture_helper::lock_packet_filters(); !locked)
        fail(CaptureError{CaptureFailure::device,
                          "The capture helper cannot lock the filter: " + locked.error()},
             1);
    auto dropped = tq::capture::drop_capabilities();
    if (dropped) dropped = tq::capture::forbid_new_privileges();
    if (!dropped)
        fail(CaptureError{CaptureFailure::device,
                          "The capture helper cannot give up its capabilities: " + dropped.error()},
             1);

    // Only now is the first frame read: the device is open, its filter fixed, and no capability is left.
    int link = source->link_type();
    if (!helper::write_record(STDOUT_FILENO, helper::RecordKind::link_type,
                              {reinterpret_cast<const std::uint8_t*>(&link), sizeof link}))
        return 0;
    auto last_dropped = std::chrono::steady_clock::now();
    for (;;) {
        tq::capture::Frame frame;
        std::string error;
        auto outcome = source->next(frame, error);
        if (outcome == tq::capture::ReadOutcome::error) {
            (void)helper::write_text_record(STDOUT_FILENO, helper::RecordKind::read_error, error);
            return 1;
        }
        if (outcome == tq::capture::ReadOutcome::frame && !helper::write_frame(STDOUT_FILENO, frame))
            return 0;  // the program has gone
        auto now = std::chrono::steady_clock::now();
        if (now - last_dropped >= dropped_interval) {
            last_dropped = now;
            if (!send_dropped(*source)) return 0;
        }
    }
}
