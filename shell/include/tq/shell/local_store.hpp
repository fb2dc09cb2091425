#pragma once
// The local store: what the user keeps on this computer, as text values under short keys, in one SQLite
// database (WAL journal, every commit flushed to the storage device, so a committed write survives the
// program being killed or the power failing). A database that is not one, fails its check or cannot be
// opened is set aside with its journal files and a new one made. The folder is made 0700, the database and
// its journal files 0600. Keys and values are outside input: they only ever reach SQLite as bound values.
// One LocalStore is one connection: not thread-safe, callers serialize their calls.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/command_error.hpp"
#include "tq/core/result.hpp"
#include "tq/shell/set_aside.hpp"

namespace tq::shell {

inline constexpr std::string_view local_store_file = "local-store.db";
inline constexpr std::size_t local_store_max_key = 200;
inline constexpr std::size_t local_store_max_value = 8u << 20;
inline constexpr std::size_t local_store_max_write = 64u << 20;

/// 1 to 200 bytes of A-Z a-z 0-9 and - _ / : .
bool valid_local_store_key(std::string_view key);
/// A key, or the empty prefix (every key).
bool valid_local_store_prefix(std::string_view prefix);

struct LocalStoreEntry {
    std::string key;
    std::string value;
};

class LocalStore {
  public:
    /// Opens (or makes) `folder`/local-store.db. A damaged database is set aside into `log` first. The error
    /// is io-error with the system's or the database's text.
    static tq::core::Result<LocalStore, tq::core::CommandError> open(
        const std::filesystem::path& folder, SetAsideLog& log, std::chrono::system_clock::time_point now);

    LocalStore(LocalStore&&) noexcept;
    LocalStore& operator=(LocalStore&&) noexcept;
    ~LocalStore();

    /// The value of `key`, or nothing. invalid-key; io-error with the database's text.
    tq::core::Result<std::optional<std::string>, tq::core::CommandError> read(std::string_view key);
    /// Every entry whose key starts with `prefix`, in key order. invalid-key; io-error.
    tq::core::Result<std::vector<LocalStoreEntry>, tq::core::CommandError> read_prefix(
        std::string_view prefix);
    /// Stores all entries in one transaction, or none of them. invalid-key; too-large for a value over
    /// 8 MiB or a write over 64 MiB in all; io-error.
    tq::core::Result<void, tq::core::CommandError> write(const std::vector<LocalStoreEntry>& entries);
    /// Removes the keys (missing ones are no error) in one transaction. invalid-key; io-error.
    tq::core::Result<void, tq::core::CommandError> remove(const std::vector<std::string>& keys);

  private:
    struct Connection;
    explicit LocalStore(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace tq::shell
