/*
 * Runs a table of capture failure kinds through command_error and expects the paired command error
 * code with the message text unchanged. The table is written by hand, so a new failure kind is
 * covered only once it has a row here.
 */
#include "tq/session/capture_error_code.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tq::session {
namespace {

using capture::CaptureError;
using capture::CaptureFailure;
using core::ErrorCode;

TEST(CaptureErrorCode, EachKindHasItsCodeAndKeepsTheLibraryText) {
    struct Case {
        CaptureFailure kind;
        ErrorCode code;
    };
    for (const auto& c : std::vector<Case>{
             {CaptureFailure::permission, ErrorCode::CapturePermission},
             {CaptureFailure::device, ErrorCode::CaptureFailed},
             {CaptureFailure::no_network_device, ErrorCode::NoNetworkDevice},
             {CaptureFailure::recording, ErrorCode::RecordingFailed},
         }) {
        auto error = command_error(CaptureError{c.kind, "eth0: it failed"});
        EXPECT_EQ(error, core::CommandError::of(c.code, "eth0: it failed")) << error;
    }
}

}  // namespace
}  // namespace tq::session
