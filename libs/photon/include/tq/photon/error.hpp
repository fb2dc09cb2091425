#pragma once
// Decode errors of the game protocol: a closed set of kinds, each with one fixed text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tq::photon {

/// The kinds of decode error; the order is the kind's number.
enum class PhotonErrorKind : std::uint8_t {
    Truncated,
    InvalidCommandLength,
    IncompleteHeader,
    InvalidSignature,
    UnreadPayload,
    TypeCodeNotImplemented,
    InvalidCount,
    CompressedIntegerTooLarge,
    InvalidCustomSize,
    NestingTooDeep,
    TooManyValues,
    InvalidFragment,
};

/// Why a fragment was refused.
enum class FragmentReason : std::uint8_t {
    CommandLength,
    Range,
    MemoryLimit,
    IncompatibleHeaders,
    ConflictingDuplicate,
    Overlapping,
};

struct PhotonErrorText {
    PhotonErrorKind kind;
    /// Each "{}" is replaced by the error's data, in order.
    std::string_view text;
};

/// The one table of error texts, in kind order (a static test keeps it in step with the enum).
inline constexpr std::array<PhotonErrorText, 12> photon_error_texts{{
    {PhotonErrorKind::Truncated, "Unable to read {} byte(s); got {}"},
    {PhotonErrorKind::InvalidCommandLength, "Invalid command length"},
    {PhotonErrorKind::IncompleteHeader, "Incomplete Photon message header"},
    {PhotonErrorKind::InvalidSignature, "Invalid Photon message signature"},
    {PhotonErrorKind::UnreadPayload, "Unread Photon payload: {} byte(s)"},
    {PhotonErrorKind::TypeCodeNotImplemented, "Type code {} not implemented"},
    {PhotonErrorKind::InvalidCount, "Invalid Protocol18 count"},
    {PhotonErrorKind::CompressedIntegerTooLarge, "Compressed integer is too large"},
    {PhotonErrorKind::InvalidCustomSize, "Custom type reported an invalid size"},
    {PhotonErrorKind::NestingTooDeep, "Value nesting is too deep"},
    {PhotonErrorKind::TooManyValues, "Message decodes to too many values"},
    {PhotonErrorKind::InvalidFragment, "Invalid fragment: {}"},
}};

struct FragmentReasonText {
    FragmentReason reason;
    std::string_view text;
};

/// The reasons' texts, in enum order.
inline constexpr std::array<FragmentReasonText, 6> fragment_reason_texts{{
    {FragmentReason::CommandLength, "command length"},
    {FragmentReason::Range, "range"},
    {FragmentReason::MemoryLimit, "memory limit"},
    {FragmentReason::IncompatibleHeaders, "incompatible headers"},
    {FragmentReason::ConflictingDuplicate, "conflicting duplicate"},
    {FragmentReason::Overlapping, "overlapping"},
}};

/// One decode error: a small copyable value with the data its text needs.
class PhotonError {
  public:
    /// A kind that carries no data (not Truncated, UnreadPayload, TypeCodeNotImplemented, InvalidFragment).
    static constexpr PhotonError plain(PhotonErrorKind kind) noexcept { return PhotonError(kind, 0, 0); }
    static constexpr PhotonError truncated(std::uint64_t needed, std::uint64_t available) noexcept {
        return PhotonError(PhotonErrorKind::Truncated, needed, available);
    }
    static constexpr PhotonError unread_payload(std::uint64_t bytes) noexcept {
        return PhotonError(PhotonErrorKind::UnreadPayload, bytes, 0);
    }
    static constexpr PhotonError type_code_not_implemented(std::uint8_t code) noexcept {
        return PhotonError(PhotonErrorKind::TypeCodeNotImplemented, code, 0);
    }
    static constexpr PhotonError invalid_fragment(FragmentReason reason) noexcept {
        return PhotonError(PhotonErrorKind::InvalidFragment, static_cast<std::uint64_t>(reason), 0);
    }

    constexpr PhotonErrorKind kind() const noexcept { return kind_; }
    /// Truncated: bytes asked for.
    constexpr std::uint64_t needed() const noexcept { return first_; }
    /// Truncated: bytes that were left.
    constexpr std::uint64_t available() const noexcept { return second_; }
    /// UnreadPayload: bytes left after the parameter table.
    constexpr std::uint64_t bytes() const noexcept { return first_; }
    /// TypeCodeNotImplemented: the type code.
    constexpr std::uint8_t code() const noexcept { return static_cast<std::uint8_t>(first_); }
    /// InvalidFragment: the reason.
    constexpr FragmentReason reason() const noexcept { return static_cast<FragmentReason>(first_); }

    friend constexpr bool operator==(const PhotonError&, const PhotonError&) = default;

  private:
    constexpr PhotonError(PhotonErrorKind kind, std::uint64_t first, std::uint64_t second) noexcept
        : kind_(kind), first_(first), second_(second) {}

    PhotonErrorKind kind_;
    std::uint64_t first_;
    std::uint64_t second_;
};

/// The error's text, numbers in decimal ("Unable to read 12 byte(s); got 0", "Invalid fragment: range").
std::string photon_error_text(const PhotonError& error);

/// The text of a fragment reason ("range").
constexpr std::string_view fragment_reason_text(FragmentReason reason) noexcept {
    return fragment_reason_texts[static_cast<std::size_t>(reason)].text;
}

}  // namespace tq::photon
