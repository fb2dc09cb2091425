#pragma once
// The failures the program's commands and the shell's component operations answer the page with: a closed
// set of codes, each with its one fixed text on the wire, and the error value that carries a code and a
// message up to the reply.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace tq::core {

/// The codes; the order is the code's number.
enum class ErrorCode : std::uint8_t {
    IoError,
    WriteError,
    PortInUse,
    InternalError,
    KeychainError,
    NoKeychain,
    InvalidCall,
    InvalidKey,
    InvalidValue,
    TooLarge,
    InvalidPath,
    InvalidFileName,
    InvalidImage,
    InvalidOrigin,
    InvalidToken,
    InvalidEmail,
    InvalidCode,
    InvalidLevel,
    InvalidKind,
    InvalidName,
    CapturePermission,
    NpcapMissing,
    NoNetworkDevice,
    CaptureFailed,
    RecordingFailed,
    WorkerStopped,
    AlreadyRunning,
    NoAnswer,
    UnsupportedPlatform,
};

struct ErrorCodeText {
    ErrorCode code;
    std::string_view text;
};

/// The one table of code texts, in code order; the static check below keeps it in step with the enum.
inline constexpr std::array<ErrorCodeText, 29> error_code_texts{{
    {ErrorCode::IoError, "io-error"},
    {ErrorCode::WriteError, "write-error"},
    {ErrorCode::PortInUse, "port-in-use"},
    {ErrorCode::InternalError, "internal-error"},
    {ErrorCode::KeychainError, "keychain-error"},
    {ErrorCode::NoKeychain, "no-keychain"},
    {ErrorCode::InvalidCall, "invalid-call"},
    {ErrorCode::InvalidKey, "invalid-key"},
    {ErrorCode::InvalidValue, "invalid-value"},
    {ErrorCode::TooLarge, "too-large"},
    {ErrorCode::InvalidPath, "invalid-path"},
    {ErrorCode::InvalidFileName, "invalid-file-name"},
    {ErrorCode::InvalidImage, "invalid-image"},
    {ErrorCode::InvalidOrigin, "invalid-origin"},
    {ErrorCode::InvalidToken, "invalid-token"},
    {ErrorCode::InvalidEmail, "invalid-email"},
    {ErrorCode::InvalidCode, "invalid-code"},
    {ErrorCode::InvalidLevel, "invalid-level"},
    {ErrorCode::InvalidKind, "invalid-kind"},
    {ErrorCode::InvalidName, "invalid-name"},
    {ErrorCode::CapturePermission, "capture-permission"},
    {ErrorCode::NpcapMissing, "npcap-missing"},
    {ErrorCode::NoNetworkDevice, "no-network-device"},
    {ErrorCode::CaptureFailed, "capture-failed"},
    {ErrorCode::RecordingFailed, "recording-failed"},
    {ErrorCode::WorkerStopped, "worker-stopped"},
    {ErrorCode::AlreadyRunning, "already-running"},
    {ErrorCode::NoAnswer, "no-answer"},
    {ErrorCode::UnsupportedPlatform, "unsupported-platform"},
}};

/// An entry out of place would send another failure's code.
constexpr bool error_code_table_in_order() {
    for (std::size_t i = 0; i < error_code_texts.size(); ++i)
        if (static_cast<std::size_t>(error_code_texts[i].code) != i) return false;
    return static_cast<std::size_t>(ErrorCode::UnsupportedPlatform) + 1 == error_code_texts.size();
}
static_assert(error_code_table_in_order(), "error_code_texts must list every ErrorCode in enum order");

/// The code's text on the wire ("io-error").
constexpr std::string_view error_code_text(ErrorCode code) noexcept {
    return error_code_texts[static_cast<std::size_t>(code)].text;
}

/// The code whose text is exactly `text`, or nothing.
std::optional<ErrorCode> error_code_named(std::string_view text) noexcept;

/// One failure as the page receives it: a code with a message (which may be empty), or, for the failures
/// that are sentences of their own ("Command stop_capture not found", the arguments' texts), no code and
/// the sentence as the message.
struct CommandError {
    std::optional<ErrorCode> code;
    std::string message;

    static CommandError of(ErrorCode code, std::string message = {}) { return {code, std::move(message)}; }
    static CommandError sentence(std::string text) { return {std::nullopt, std::move(text)}; }

    friend bool operator==(const CommandError&, const CommandError&) = default;
};

/// The failure as one text, for logs and messages that carry no code of their own: the code, ": " and the
/// message; the code alone when the message is empty; the sentence when there is no code.
std::string failure_text(const CommandError& error);

/// Writes `failure_text(error)` (logs, test output).
std::ostream& operator<<(std::ostream& out, const CommandError& error);

}  // namespace tq::core
