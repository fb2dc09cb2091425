/*
 * Checks that the two text tables match their enums and that photon_error_text prints the expected
 * text, numbers included. The order and size of the tables are checked while compiling, by
 * constexpr functions in static_assert, and the texts at run time from a list of cases.
 */
#include "tq/photon/error.hpp"

#include <gtest/gtest.h>

namespace tq::photon {
namespace {

// The text tables must stay in enum order: an entry out of place would print another error's text.
constexpr bool error_table_in_order() {
    for (std::size_t i = 0; i < photon_error_texts.size(); ++i)
        if (static_cast<std::size_t>(photon_error_texts[i].kind) != i) return false;
    // The loop alone would accept a table that lacks its last entries, so the size is tied to the
    // last kind. A kind added behind InvalidFragment needs a table entry and has to be named here
    // instead.
    return static_cast<std::size_t>(PhotonErrorKind::InvalidFragment) + 1 == photon_error_texts.size();
}
constexpr bool reason_table_in_order() {
    for (std::size_t i = 0; i < fragment_reason_texts.size(); ++i)
        if (static_cast<std::size_t>(fragment_reason_texts[i].reason) != i) return false;
    // The same holds for Overlapping as the last reason.
    return static_cast<std::size_t>(FragmentReason::Overlapping) + 1 == fragment_reason_texts.size();
}
// A misplaced entry stops the build, before any test can run.
static_assert(error_table_in_order());
static_assert(reason_table_in_order());

TEST(PhotonErrorText, EveryKindHasItsText) {
    struct Case {
        PhotonError error;
        const char* text;
    };
    // truncated takes the wanted length first and the available one second. The last case wants
    // 2^64 - 1 bytes, the largest 64-bit length, which must be printed in full and not as a
    // negative or shortened number.
    const Case cases[] = {
        {PhotonError::truncated(12, 0), "Unable to read 12 byte(s); got 0"},
        {PhotonError::plain(PhotonErrorKind::InvalidCommandLength), "Invalid command length"},
        {PhotonError::plain(PhotonErrorKind::IncompleteHeader), "Incomplete Photon message header"},
        {PhotonError::plain(PhotonErrorKind::InvalidSignature), "Invalid Photon message signature"},
        {PhotonError::unread_payload(1), "Unread Photon payload: 1 byte(s)"},
        {PhotonError::type_code_not_implemented(72), "Type code 72 not implemented"},
        {PhotonError::plain(PhotonErrorKind::InvalidCount), "Invalid Protocol18 count"},
        {PhotonError::plain(PhotonErrorKind::CompressedIntegerTooLarge), "Compressed integer is too large"},
        {PhotonError::plain(PhotonErrorKind::InvalidCustomSize), "Custom type reported an invalid size"},
        {PhotonError::plain(PhotonErrorKind::NestingTooDeep), "Value nesting is too deep"},
        {PhotonError::plain(PhotonErrorKind::TooManyValues), "Message decodes to too many values"},
        {PhotonError::invalid_fragment(FragmentReason::Range), "Invalid fragment: range"},
        {PhotonError::invalid_fragment(FragmentReason::CommandLength), "Invalid fragment: command length"},
        {PhotonError::invalid_fragment(FragmentReason::MemoryLimit), "Invalid fragment: memory limit"},
        {PhotonError::invalid_fragment(FragmentReason::IncompatibleHeaders),
         "Invalid fragment: incompatible headers"},
        {PhotonError::invalid_fragment(FragmentReason::ConflictingDuplicate),
         "Invalid fragment: conflicting duplicate"},
        {PhotonError::invalid_fragment(FragmentReason::Overlapping), "Invalid fragment: overlapping"},
        {PhotonError::truncated(18446744073709551615ull, 3),
         "Unable to read 18446744073709551615 byte(s); got 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(photon_error_text(c.error), c.text);
}

}  // namespace
}  // namespace tq::photon
