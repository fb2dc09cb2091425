#pragma once
// The overlay link's access token: 32 hexadecimal digits, kept in the file "overlay-token" of the local
// application-data folder (the 32 characters alone, no line end, file mode 0600).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"

namespace tq::overlay {

inline constexpr std::string_view token_file_name = "overlay-token";

/// The stored token when the file holds, around white space, exactly 32 hexadecimal digits of either case;
/// it is used as stored. Nothing when the file is missing, unreadable or holds anything else.
std::optional<std::string> read_stored_token(const std::filesystem::path& file);

/// A new token: 16 bytes of the system's secure random source as 32 lower-case hexadecimal digits.
/// Failure: io-error with the system's text.
tq::core::Result<std::string, tq::core::CommandError> make_token();

/// Stores `token` as `file` atomically: the folder is created with its missing parents, a left-over
/// "<file>.tmp" is removed, the new one is created exclusively with mode 0600, written, flushed to the disk
/// and moved over `file`. Failure: io-error with the system's text.
tq::core::Result<void, tq::core::CommandError> store_token(const std::filesystem::path& file,
                                                           std::string_view token);

}  // namespace tq::overlay
