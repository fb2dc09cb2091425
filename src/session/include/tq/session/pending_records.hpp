#pragma once
// Pending records: what the page has not yet uploaded (saved live sessions, market flips), one text file
// per record below the data root, listed with pruning by age and count.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"
#include "tq/session/data_files.hpp"

namespace tq::session {

inline constexpr std::size_t pending_max_name = 200;
inline constexpr std::size_t pending_max_text = 8 * 1024 * 1024;
inline constexpr std::size_t pending_max_kept = 500;
inline constexpr std::uint64_t pending_max_listing = 64ull * 1024 * 1024;
inline constexpr auto pending_max_age = std::chrono::seconds(2592000);

struct PendingFile {
    std::string name;
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::filesystem::file_time_type modified;
};

struct PendingEntry {
    std::string name;
    std::string text;
    bool operator==(const PendingEntry&) const = default;
};

/// 1 to 200 bytes of A-Z a-z 0-9 "-" "_".
bool valid_pending_name(std::string_view name);

/// "live-pending" for "session", "live-pending/flips" for "flip"; invalid-kind, or io-error when
/// the data root cannot be resolved.
core::Result<std::filesystem::path, core::CommandError> pending_dir(const DataRoot& root,
                                                                    std::string_view kind);

/// The folder's records in listing order; a missing folder has none.
core::Result<std::vector<PendingFile>, core::CommandError> scan_pending_folder(
    const std::filesystem::path& folder);
/// Deletes records older than 30 days and all but the newest 500, then reads the rest in name order,
/// skipping oversized and non-UTF-8 records and stopping at 64 MiB.
core::Result<std::vector<PendingEntry>, core::CommandError> list_pending_files(
    const std::filesystem::path& folder, std::filesystem::file_time_type now);
core::Result<void, core::CommandError> write_pending_file(const std::filesystem::path& folder,
                                                          std::string_view name, std::string_view text);
core::Result<void, core::CommandError> delete_pending_file(const std::filesystem::path& folder,
                                                           std::string_view name);
/// Without an account removes "live-pending" whole; with one, only the records whose "account" is it.
core::Result<void, core::CommandError> clear_pending_files(const std::filesystem::path& root,
                                                           const std::optional<std::string>& account);

// The four commands of the page.
core::Result<std::vector<PendingEntry>, core::CommandError> list_pending(const DataRoot& root,
                                                                         std::string_view kind);
core::Result<void, core::CommandError> write_pending(const DataRoot& root, std::string_view kind,
                                                     std::string_view name, std::string_view text);
core::Result<void, core::CommandError> delete_pending(const DataRoot& root, std::string_view kind,
                                                      std::string_view name);
core::Result<void, core::CommandError> clear_pending(const DataRoot& root,
                                                     const std::optional<std::string>& account);

/// [{"name":..,"text":..},...]
std::string pending_entries_json(const std::vector<PendingEntry>& entries);

}  // namespace tq::session
