/*
 * Maps the capture library's failure kinds to the error codes of the session commands, keeping the
 * library's message text as the detail.
 */
#include "tq/session/capture_error_code.hpp"

#include <utility>

namespace tq::session {

namespace {

core::ErrorCode code_of(capture::CaptureFailure kind) {
    using capture::CaptureFailure;
    using core::ErrorCode;
    // Without a default label, compilers can warn when a new kind is added but not mapped here.
    switch (kind) {
        case CaptureFailure::permission:
            return ErrorCode::CapturePermission;
        case CaptureFailure::device:
            return ErrorCode::CaptureFailed;
        case CaptureFailure::no_network_device:
            return ErrorCode::NoNetworkDevice;
        case CaptureFailure::recording:
            return ErrorCode::RecordingFailed;
    }
    return ErrorCode::CaptureFailed;  // not reached: the switch names every kind
}

}  // namespace

core::CommandError command_error(capture::CaptureError error) {
    // Only the message is moved from, so reading `kind` in the same call is unaffected.
    return core::CommandError::of(code_of(error.kind), std::move(error.message));
}

}  // namespace tq::session
