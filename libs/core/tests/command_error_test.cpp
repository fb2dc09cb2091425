/*
 * Checks the table of error codes and the one-text form of a failure in both directions.
 * failure_text writes a CommandError as text, and read_failure_text splits it again at the first
 * ": " if what stands before it is a declared code. Text that fits neither coded form stays a
 * sentence.
 */
#include "tq/core/command_error.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tq/core/testing/failure_text.hpp"

namespace tq::core {
namespace {

using testing::read_failure_text;

TEST(CommandError, EveryCodeHasItsOwnText) {
    std::set<std::string_view> seen;
    for (const auto& entry : error_code_texts) {
        // insert reports false for a text already in the set, so two codes sharing one text fail
        // here.
        EXPECT_TRUE(seen.insert(entry.text).second) << entry.text;
        EXPECT_EQ(error_code_named(entry.text), entry.code) << entry.text;
        EXPECT_EQ(error_code_text(entry.code), entry.text);
    }
    // The loop only compares the table with itself; these fixed words also catch a changed text.
    EXPECT_EQ(error_code_text(ErrorCode::IoError), "io-error");
    EXPECT_EQ(error_code_text(ErrorCode::UnsupportedPlatform), "unsupported-platform");
    // Only the exact text names a code: a trailing space, capitals or a mere prefix give nullopt.
    for (std::string_view other : {"", "io-error ", "IO-ERROR", "io", "Session is not running"})
        EXPECT_EQ(error_code_named(other), std::nullopt) << other;
}

TEST(CommandError, AOneTextFailureKeepsItsCodeOnlyWhenTheCodeIsDeclared) {
    struct Case {
        std::string_view text;
        CommandError read;
    };
    // In "Unknown PvP target: io-error" the head is not a code, so the whole text stays a sentence
    // although its tail is one. "io-error: " keeps its code with an empty message.
    const Case cases[] = {
        {"already-running: Capture is already running.",
         CommandError::of(ErrorCode::AlreadyRunning, "Capture is already running.")},
        {"unsupported-platform", CommandError::of(ErrorCode::UnsupportedPlatform)},
        // Only the first ": " ends the code; the message keeps the rest as it is.
        {"capture-failed: eth9: No such device exists",
         CommandError::of(ErrorCode::CaptureFailed, "eth9: No such device exists")},
        {"io-error: ", CommandError::of(ErrorCode::IoError, "")},
        // Sentences of their own, a head that is no code, a code without its space.
        {"Session is not running", CommandError::sentence("Session is not running")},
        {"Unknown PvP target: io-error", CommandError::sentence("Unknown PvP target: io-error")},
        {"Cannot create /x/sessions: Permission denied",
         CommandError::sentence("Cannot create /x/sessions: Permission denied")},
        {"io-error:disk", CommandError::sentence("io-error:disk")},
        {"", CommandError::sentence("")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_failure_text(c.text), c.read) << c.text;
}

TEST(CommandError, TheOneTextFormReadsBackAsTheSameFailure) {
    const CommandError failures[] = {
        CommandError::of(ErrorCode::WriteError, "No space left on device"),
        CommandError::of(ErrorCode::InvalidKey),
        CommandError::sentence("Command stop_Capture not found"),
    };
    EXPECT_EQ(failure_text(failures[0]), "write-error: No space left on device");
    EXPECT_EQ(failure_text(failures[1]), "invalid-key");
    EXPECT_EQ(failure_text(failures[2]), "Command stop_Capture not found");
    // The sentence survives the round trip because it is no code itself and holds no ": ".
    for (const auto& f : failures)
        EXPECT_EQ(read_failure_text(failure_text(f)), f) << f;
}

}  // namespace
}  // namespace tq::core
