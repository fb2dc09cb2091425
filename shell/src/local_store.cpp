#include "tq/shell/local_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tq/core/private_folder.hpp"

namespace tq::shell {

namespace fs = std::filesystem;
using tq::core::CommandError;
using tq::core::err;
using tq::core::ErrorCode;

bool valid_local_store_prefix(std::string_view prefix) {
    if (prefix.size() > local_store_max_key) return false;
    return std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '/' || c == ':' || c == '.';
    });
}

bool valid_local_store_key(std::string_view key) {
    return !key.empty() && valid_local_store_prefix(key);
}

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct DatabaseDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseDeleter>;

const std::vector<std::string> journal_files = {"-wal", "-shm", "-journal"};

// The database's own text of its last failure.
std::string database_text(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

CommandError io_error(std::string message) {
    return CommandError::of(ErrorCode::IoError, std::move(message));
}

CommandError io_error(sqlite3* db) {
    return io_error(database_text(db));
}

// What opening found: usable, damaged (set it aside and start anew) or failing for another reason (the disk,
// the rights, a lock), which is reported and leaves the file alone.
enum class Opened { ok, damaged, failed };

// `checking`: the first, read-only look at an existing file, where a file SQLite cannot open at all counts
// as damaged too; once the file has passed, only damage itself does.
bool damage_code(int code, bool checking) {
    int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || (checking && primary == SQLITE_CANTOPEN);
}

// Makes the file (if missing) and gives it 0600 whatever the umask; SQLite gives its journal files the
// database's mode.
bool private_file(const fs::path& path, bool create) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return !create && errno == ENOENT;
    bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

struct LocalStore::Connection {
    Database db;
    Statement read, prefix_all, prefix_range, upsert, erase, begin, commit, rollback;
};

LocalStore::LocalStore(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
LocalStore::LocalStore(LocalStore&&) noexcept = default;
LocalStore& LocalStore::operator=(LocalStore&&) noexcept = default;
LocalStore::~LocalStore() = default;

namespace {

struct Attempt {
    Opened outcome = Opened::failed;
    std::string error;
    std::unique_ptr<sqlite3, DatabaseDeleter> db;
};

int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A damaged file is found without writing to it or its journal: the header is read by hand, then the
// structure check (it reads every page, so damage shows now and not halfway through the user's session)
// runs on a read-only connection, which never replays or trims a journal.
Attempt check_existing(const fs::path& path, std::size_t size) {
    Attempt a;
    static constexpr char magic[] = "SQLite format 3";  // with its closing zero: the first 16 bytes
    char header[sizeof magic] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(header, sizeof header);
    if (size < 100 || !in || std::memcmp(header, magic, sizeof magic) != 0) {
        a.outcome = Opened::damaged;
        a.error = "file is not a database";
        return a;
    }
    in.close();
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    a.db.reset(raw);
    sqlite3_stmt* check = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(a.db.get(), "PRAGMA quick_check", -1, &check, nullptr);
    Statement checked(check);
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    const auto* verdict =
        rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : nullptr;
    if (rc == SQLITE_ROW && verdict && std::strcmp(verdict, "ok") == 0) {
        a.outcome = Opened::ok;
    } else if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        a.outcome = Opened::damaged;
        a.error = verdict ? verdict : "the database check failed";
    } else {
        a.outcome = damage_code(rc, true) ? Opened::damaged : Opened::failed;
        a.error = database_text(a.db.get());
    }
    checked.reset();
    a.db.reset();
    return a;
}

// Opens the database for use, after checking an existing one.
Attempt open_checked(const fs::path& path) {
    Attempt a;
    if (!private_file(path, true)) {
        int code = errno;
        // A file the program may not open (its rights, a folder or a link in its place) is moved aside like
        // a damaged one; a failing disk is only reported.
        bool unusable = code == EACCES || code == EPERM || code == EISDIR || code == ELOOP;
        a.outcome = unusable ? Opened::damaged : Opened::failed;
        a.error = path.string() + ": " + std::strerror(code);
        return a;
    }
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) {
        a.error = path.string() + ": " + ec.message();
        return a;
    }
    if (size > 0) {
        Attempt checked = check_existing(path, size);
        if (checked.outcome != Opened::ok) return checked;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    a.db.reset(raw);
    auto fail = [&](int code) {
        a.outcome = damage_code(code, false) ? Opened::damaged : Opened::failed;
        a.error = database_text(a.db.get());
        a.db.reset();
        return std::move(a);
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(a.db.get(), 1);
    sqlite3_busy_timeout(a.db.get(), 5000);
    // FULL: with the WAL journal every commit is flushed before it returns, so a commit survives a power
    // cut as well as a killed process.
    for (const char* sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA trusted_schema=OFF",
          "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"}) {
        if ((rc = exec(a.db.get(), sql)) != SQLITE_OK) return fail(rc);
    }
    for (const auto& suffix : journal_files) {
        if (!private_file(path.string() + suffix, false)) {
            a.error = path.string() + suffix + ": " + std::strerror(errno);
            a.db.reset();
            return a;
        }
    }
    a.outcome = Opened::ok;
    return a;
}

Statement prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    return Statement(s);
}

// Runs a statement that yields no rows and readies it for the next use.
int run(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void bind_text(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string column_text(sqlite3_stmt* s, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, index))) : std::string();
}

}  // namespace

tq::core::Result<LocalStore, CommandError> LocalStore::open(const fs::path& folder, SetAsideLog& log,
                                                            std::chrono::system_clock::time_point now) {
    if (auto made = tq::core::create_private_folder(folder, folder); !made)
        return err(io_error(made.error()));
    fs::path path = folder / std::string(local_store_file);
    Attempt attempt = open_checked(path);
    if (attempt.outcome == Opened::damaged) {
        auto moved = set_aside(path, now, log, journal_files);
        if (!moved) return err(io_error(moved.error()));
        attempt = open_checked(path);
    }
    if (attempt.outcome != Opened::ok) return err(io_error(std::move(attempt.error)));

    auto c = std::make_unique<Connection>();
    c->db = std::move(attempt.db);
    sqlite3* db = c->db.get();
    int rc = SQLITE_OK;
    struct {
        Statement* slot;
        const char* sql;
    } statements[] = {
        {&c->read, "SELECT value FROM entries WHERE key = ?1"},
        {&c->prefix_all, "SELECT key, value FROM entries ORDER BY key"},
        // A range over the key index rather than LIKE: no character of a key is a pattern.
        {&c->prefix_range, "SELECT key, value FROM entries WHERE key >= ?1 AND key < ?2 ORDER BY key"},
        {&c->upsert,
         "INSERT INTO entries (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = ?2"},
        {&c->erase, "DELETE FROM entries WHERE key = ?1"},
        {&c->begin, "BEGIN IMMEDIATE"},
        {&c->commit, "COMMIT"},
        {&c->rollback, "ROLLBACK"},
    };
    for (auto& [slot, sql] : statements) {
        *slot = prepare(db, sql, rc);
        if (rc != SQLITE_OK) return err(io_error(db));
    }
    return LocalStore(std::move(c));
}

tq::core::Result<std::optional<std::string>, CommandError> LocalStore::read(std::string_view key) {
    if (!valid_local_store_key(key)) return err(CommandError::of(ErrorCode::InvalidKey));
    sqlite3_stmt* s = connection_->read.get();
    bind_text(s, 1, key);
    int rc = sqlite3_step(s);
    std::optional<std::string> value;
    if (rc == SQLITE_ROW) value = column_text(s, 0);
    std::optional<CommandError> error;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = io_error(connection_->db.get());
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (error) return err(std::move(*error));
    return value;
}

tq::core::Result<std::vector<LocalStoreEntry>, CommandError> LocalStore::read_prefix(
    std::string_view prefix) {
    if (!valid_local_store_prefix(prefix)) return err(CommandError::of(ErrorCode::InvalidKey));
    sqlite3_stmt* s = connection_->prefix_all.get();
    // Every key that starts with the prefix lies in [prefix, prefix with its last byte raised by one).
    std::string upper(prefix);
    if (!prefix.empty()) {
        s = connection_->prefix_range.get();
        upper.back() = static_cast<char>(upper.back() + 1);
        bind_text(s, 1, prefix);
        bind_text(s, 2, upper);
    }
    std::vector<LocalStoreEntry> entries;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        entries.push_back({column_text(s, 0), column_text(s, 1)});
    std::optional<CommandError> error;
    if (rc != SQLITE_DONE) error = io_error(connection_->db.get());
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (error) return err(std::move(*error));
    return entries;
}

namespace {

// Runs `body` between BEGIN and COMMIT; any failure rolls the whole transaction back. The error is the
// database's text of the failed step (taken before the rollback replaces it).
template <typename Body>
tq::core::Result<void, CommandError> in_transaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit,
                                                    sqlite3_stmt* rollback, Body body) {
    if (run(begin) != SQLITE_OK) return err(io_error(db));
    int rc = body();
    if (rc == SQLITE_OK) rc = run(commit);
    if (rc == SQLITE_OK) return {};
    CommandError error = io_error(db);
    if (!sqlite3_get_autocommit(db)) run(rollback);
    return err(std::move(error));
}

}  // namespace

tq::core::Result<void, CommandError> LocalStore::write(const std::vector<LocalStoreEntry>& entries) {
    std::size_t total = 0;
    for (const auto& e : entries) {
        if (!valid_local_store_key(e.key)) return err(CommandError::of(ErrorCode::InvalidKey));
        if (e.value.size() > local_store_max_value) return err(CommandError::of(ErrorCode::TooLarge));
        total += e.key.size() + e.value.size();
        if (total > local_store_max_write) return err(CommandError::of(ErrorCode::TooLarge));
    }
    auto* c = connection_.get();
    return in_transaction(c->db.get(), c->begin.get(), c->commit.get(), c->rollback.get(), [&] {
        for (const auto& e : entries) {
            bind_text(c->upsert.get(), 1, e.key);
            bind_text(c->upsert.get(), 2, e.value);
            if (int r = run(c->upsert.get()); r != SQLITE_OK) return r;
        }
        return SQLITE_OK;
    });
}

tq::core::Result<void, CommandError> LocalStore::remove(const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        if (!valid_local_store_key(key)) return err(CommandError::of(ErrorCode::InvalidKey));
    }
    auto* c = connection_.get();
    return in_transaction(c->db.get(), c->begin.get(), c->commit.get(), c->rollback.get(), [&] {
        for (const auto& key : keys) {
            bind_text(c->erase.get(), 1, key);
            if (int r = run(c->erase.get()); r != SQLITE_OK) return r;
        }
        return SQLITE_OK;
    });
}

}  // namespace tq::shell
