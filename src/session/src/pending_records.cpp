/*
 * Keeps JSON records as files named NAME.json in two folders below the data root, one per kind,
 * until they are deleted or cleared. The functions that take a data root work out the path and
 * hand over to those that take a path. Listing is also the clean-up: it deletes records past their
 * age or beyond the number kept, then reads the rest within a size limit. Names are checked before
 * they become part of a path, and a file that vanishes during the work is passed over rather than
 * reported.
 */
#include "tq/session/pending_records.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tq/core/atomic_file.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/core/private_folder.hpp"
#include "tq/core/strict_json.hpp"

namespace {
struct PendingOwner {
    std::string account;
};
}  // namespace

template <>
struct tq::core::json::Record<PendingOwner> {
    static constexpr std::string_view name = "PendingOwner";
    static auto fields() { return std::array{field<&PendingOwner::account>("account", required)}; }
};

namespace tq::session {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view record_suffix = ".json";

using core::CommandError;
using core::ErrorCode;

CommandError io_error(const std::error_code& ec) {
    return CommandError::of(ErrorCode::IoError, ec.message());
}

CommandError io_error(std::string message) {
    return CommandError::of(ErrorCode::IoError, std::move(message));
}

bool valid_utf8(std::string_view text) {
    // The least code point each length may carry, which rules out overlong forms: C0 80 would
    // decode to 0, below 0x80, and is refused.
    static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = c < 0x80           ? 0
                            : (c >> 5) == 0x6  ? 1
                            : (c >> 4) == 0xE  ? 2
                            : (c >> 3) == 0x1E ? 3
                                               : 4;
        // A stray continuation byte or a lead byte above F7 gives 4. The second test wants extra +
        // 1 bytes left: a lead of E2 with two bytes left has extra 2 and fails.
        if (extra == 4 || extra >= text.size() - i) return false;
        // Drops the length bits of the lead byte. For C3 A9 the mask is 0x1F, which leaves 3, and
        // the next byte makes it 3 * 64 + 0x29 = 0xE9.
        std::uint32_t code = extra == 0 ? c : c & (0x7Fu >> (extra + 1));
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A record file: valid name, exactly ".json", a regular file (not a link).
std::optional<std::string> record_name(const fs::directory_entry& entry) {
    std::string file = entry.path().filename().string();
    if (file.size() <= record_suffix.size() || !file.ends_with(record_suffix)) return std::nullopt;
    std::string name = file.substr(0, file.size() - record_suffix.size());
    if (!valid_pending_name(name)) return std::nullopt;
    std::error_code ec;
    // is_regular_file follows links, so a link to a regular file passes it and needs the second
    // test.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return std::nullopt;
    return name;
}

// Deletes a record; one that vanished meanwhile counts as deleted.
core::Result<void, CommandError> remove_record(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return core::err(io_error(ec));
    return {};
}

enum class ReadOutcome { ok, vanished, failed };

// Tells a file that is gone from one that cannot be read, since listing skips the first and fails
// on the second.
ReadOutcome read_file(const fs::path& path, std::string& out, std::error_code& ec) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ec = std::error_code(errno, std::generic_category());
        return errno == ENOENT ? ReadOutcome::vanished : ReadOutcome::failed;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        ec = std::make_error_code(std::errc::io_error);
        return ReadOutcome::failed;
    }
    return ReadOutcome::ok;
}

}  // namespace

// Letters, digits, '-' and '_' only: without dots and slashes a name cannot lead out of its
// folder.
bool valid_pending_name(std::string_view name) {
    if (name.empty() || name.size() > pending_max_name) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

core::Result<fs::path, CommandError> pending_dir(const DataRoot& root, std::string_view kind) {
    std::string_view folder;
    if (kind == "session") {
        folder = "live-pending";
    } else if (kind == "flip") {
        folder = "live-pending/flips";
    } else {
        return core::err(CommandError::of(ErrorCode::InvalidKind));
    }
    auto base = root();
    if (!base) return core::err(io_error(base.error()));
    return base.value() / folder;
}

core::Result<std::vector<PendingFile>, CommandError> scan_pending_folder(const fs::path& folder) {
    std::vector<PendingFile> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec == std::errc::no_such_file_or_directory) return files;
    if (ec) return core::err(io_error(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return core::err(io_error(ec));
        auto name = record_name(*it);
        if (!name) continue;
        std::error_code size_error, time_error;
        auto size = it->file_size(size_error);
        auto modified = it->last_write_time(time_error);
        if (size_error || time_error) continue;  // gone between the listing and the look
        files.push_back(PendingFile{std::move(*name), it->path(), size, modified});
    }
    // A failed increment turns the iterator into the end one, so the loop stops and the error is
    // seen here.
    if (ec) return core::err(io_error(ec));
    return files;
}

core::Result<std::vector<PendingEntry>, CommandError> list_pending_files(const fs::path& folder,
                                                                         fs::file_time_type now) {
    auto scanned = scan_pending_folder(folder);
    if (!scanned) return core::err(scanned.error());
    std::vector<PendingFile> kept;
    for (auto& file : scanned.value()) {
        // A time in the future, as after a clock was set back, counts as age zero and does not
        // make a record expire.
        auto age = file.modified > now ? fs::file_time_type::duration::zero() : now - file.modified;
        if (age > pending_max_age) {
            auto removed = remove_record(file.path);
            if (!removed) return core::err(removed.error());
            continue;
        }
        kept.push_back(std::move(file));
    }
    // Newest first, so the cut below takes the oldest; equal times are ordered by name to make the
    // choice repeatable.
    std::stable_sort(kept.begin(), kept.end(), [](const PendingFile& a, const PendingFile& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.name < b.name;
    });
    for (std::size_t i = pending_max_kept; i < kept.size(); ++i) {
        auto removed = remove_record(kept[i].path);
        if (!removed) return core::err(removed.error());
    }
    if (kept.size() > pending_max_kept) kept.resize(pending_max_kept);
    // With the cut done, name order decides both the order of the result and which records the
    // size limit leaves out.
    std::sort(kept.begin(), kept.end(),
              [](const PendingFile& a, const PendingFile& b) { return a.name < b.name; });

    std::vector<PendingEntry> entries;
    std::uint64_t total = 0;
    for (const auto& file : kept) {
        if (file.size > pending_max_text) continue;
        std::uint64_t before = total;
        // Stays at the largest value instead of wrapping round to a small total that would pass
        // the limit.
        total = total > UINT64_MAX - file.size ? UINT64_MAX : total + file.size;
        // The first record gets in even if it alone exceeds the limit. With a limit of 100 and
        // sizes 60, 50 and 10, the second makes 110 and ends the loop; the third, though it would
        // fit, is not looked at.
        if (!entries.empty() && total > pending_max_listing) break;
        std::string text;
        std::error_code ec;
        ReadOutcome read = read_file(file.path, text, ec);
        if (read == ReadOutcome::failed) return core::err(io_error(ec));
        if (read == ReadOutcome::vanished || !valid_utf8(text)) {
            // Takes back the size of a record that is not returned, so it uses up no room for
            // later ones.
            total = before;
            continue;
        }
        entries.push_back(PendingEntry{file.name, std::move(text)});
    }
    return entries;
}

core::Result<void, CommandError> write_pending_file(const fs::path& folder, std::string_view name,
                                                    std::string_view text) {
    // Both checks come before the folder is made, so a refused record leaves nothing behind.
    if (!valid_pending_name(name)) return core::err(CommandError::of(ErrorCode::InvalidName));
    if (text.size() > pending_max_text) return core::err(CommandError::of(ErrorCode::TooLarge));
    auto made = core::create_private_folder(folder, folder);
    if (!made) return core::err(io_error(made.error()));
    fs::path target = folder / (std::string(name) + std::string(record_suffix));
    auto written = core::write_file_atomically(target, text, {.temporary = {}, .mode = 0600, .sync = true});
    if (!written) return core::err(io_error(written.error()));
    return {};
}

// Succeeds also when there is no such record, as remove_record counts that as deleted.
core::Result<void, CommandError> delete_pending_file(const fs::path& folder, std::string_view name) {
    if (!valid_pending_name(name)) return core::err(CommandError::of(ErrorCode::InvalidName));
    return remove_record(folder / (std::string(name) + std::string(record_suffix)));
}

core::Result<void, CommandError> clear_pending_files(const fs::path& root,
                                                     const std::optional<std::string>& account) {
    std::error_code ec;
    // Without an account the whole tree goes, whatever files lie in it; with one, just the records
    // that name it.
    if (!account) {
        fs::remove_all(root, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return core::err(io_error(ec));
        return {};
    }
    // The scan does not go into subfolders, so flips is given on its own.
    for (const fs::path& folder : {root, root / "flips"}) {
        auto scanned = scan_pending_folder(folder);
        if (!scanned) return core::err(scanned.error());
        for (const auto& file : scanned.value()) {
            std::string bytes;
            std::error_code read_error;
            if (read_file(file.path, bytes, read_error) != ReadOutcome::ok) continue;
            PendingOwner owner;
            // A record whose owner cannot be read is left in place and the clearing goes on.
            if (!core::json::read(bytes, owner)) continue;
            if (owner.account != *account) continue;
            auto removed = remove_record(file.path);
            if (!removed) return core::err(removed.error());
        }
    }
    return {};
}

core::Result<std::vector<PendingEntry>, CommandError> list_pending(const DataRoot& root,
                                                                   std::string_view kind) {
    auto folder = pending_dir(root, kind);
    if (!folder) return core::err(folder.error());
    // File times have a clock of their own, so the present must come from it for the ages to be
    // right.
    return list_pending_files(folder.value(), fs::file_time_type::clock::now());
}

core::Result<void, CommandError> write_pending(const DataRoot& root, std::string_view kind,
                                               std::string_view name, std::string_view text) {
    auto folder = pending_dir(root, kind);
    if (!folder) return core::err(folder.error());
    return write_pending_file(folder.value(), name, text);
}

core::Result<void, CommandError> delete_pending(const DataRoot& root, std::string_view kind,
                                                std::string_view name) {
    auto folder = pending_dir(root, kind);
    if (!folder) return core::err(folder.error());
    return delete_pending_file(folder.value(), name);
}

core::Result<void, CommandError> clear_pending(const DataRoot& root,
                                               const std::optional<std::string>& account) {
    auto base = root();
    if (!base) return core::err(io_error(base.error()));
    return clear_pending_files(base.value() / "live-pending", account);
}

// No entries give an empty array. Each text goes in as a string value, not as nested JSON.
std::string pending_entries_json(const std::vector<PendingEntry>& entries) {
    std::string out;
    core::JsonWriter json(out);
    json.begin_array();
    for (const auto& entry : entries)
        json.begin_object().field("name", entry.name).field("text", entry.text).end_object();
    json.end_array();
    return out;
}

}  // namespace tq::session
