#pragma once
// The program's side of the capture helper, the package's one small program that may open a capture
// device: where it lives, and a frame source that starts it for one device and reads what it hands over.
// The program itself then never holds a packet socket or a capability.

#include <memory>
#include <string>

#include "tq/capture/device.hpp"

namespace tq::capture {

inline constexpr std::string_view capture_helper_name = "tq-capture-helper";

/// This process's own file, as the system names it.
std::string own_program_path();

/// The helper beside this program: `<program's folder>/../lib/tq-manager/tq-capture-helper`, the same
/// layout in the installed package and in the build tree; the helper itself names its own file. Never
/// taken from PATH or the environment.
std::string capture_helper_path();

/// What a capture grant must name: the helper when there is one beside this program, else this program
/// (a tool that opens devices itself).
std::string capture_grant_path();

/// `path` as one word for a shell: unchanged when plain, else in single quotes.
std::string shell_quoted(const std::string& path);

/// Starts the helper at `helper` (an absolute path) with an empty environment for `device` and waits for
/// the device to open; the failure is the helper's own text (the capture's permission or device failure)
/// or why the helper could not be started or did not answer. The helper ends with the thread that started
/// it (or when the source is let go): start it from a thread that outlives the source.
core::Result<std::unique_ptr<FrameSource>, CaptureError> open_device_through_helper(
    const std::string& device, const std::string& helper);

/// The process id of a source that `open_device_through_helper` made; 0 for any other source.
int helper_process_id(const FrameSource& source);

}  // namespace tq::capture
