/*
 * Manages the updater's folder on disk: the downloaded package, the record of the last install,
 * the refused releases and a log. A package first goes through stage() under a fixed name, then
 * keep_staged() gives it its version's name, under which waiting() finds it. Nothing is cached in
 * memory, so each question reads the files again. Missing or malformed JSON reads as no record or
 * no refusals, not as an error.
 */
#include "app/update_folder.hpp"

#include <fstream>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/core/atomic_file.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/shell/xdg.hpp"

namespace tq::app {

using tq::core::err;

namespace {

constexpr std::string_view record_file = "last-install.json";
constexpr std::string_view refusals_file = "refused.json";
// Lacks the prefix that is_package asks for, so drop_waiting() leaves a staged download alone.
constexpr std::string_view staged_file = ".incoming.deb";
// Enough for every release of a long time; the oldest refusals go first.
constexpr std::size_t kept_refusals = 16;

// An empty file gives an empty string; nothing is returned only when opening or reading fails.
std::optional<std::string> read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

tq::core::AtomicWriteOptions private_file() {
    tq::core::AtomicWriteOptions options;
    options.mode = 0600;
    return options;
}

bool is_package(const std::filesystem::path& file) {
    return file.extension() == ".deb" && file.filename().string().starts_with("tq-manager_");
}

}  // namespace

// Must keep the prefix and ending that is_package looks for, or drop_waiting() would miss the
// package. A version text of 1.2.3 gives "tq-manager_1.2.3_amd64.deb".
std::string package_file_name(const Version& version) {
    return "tq-manager_" + version.text() + "_amd64.deb";
}

tq::core::Result<void, std::string> UpdateFolder::create() const {
    if (!shell::xdg::create_private_folder(folder_)) return err("could not create " + folder_.string());
    return {};
}

// Finds a package of exactly this version and returns its bytes, not its path; packages of other
// versions are not considered.
std::optional<std::string> UpdateFolder::waiting(const Version& version) const {
    return read_whole(folder_ / package_file_name(version));
}

// There is one staged name, so a new download takes the place of an earlier one.
tq::core::Result<std::filesystem::path, std::string> UpdateFolder::stage(std::string_view bytes) {
    if (auto made = create(); !made) return err(made.error());
    auto file = folder_ / staged_file;
    if (auto written = tq::core::write_file_atomically(file, bytes, private_file()); !written)
        return err(written.error());
    return file;
}

tq::core::Result<void, std::string> UpdateFolder::keep_staged(const Version& version) {
    // Packages of all versions go first, so that at most the new one is waiting afterwards.
    drop_waiting();
    std::error_code ec;
    // Both names lie in the same folder, so the package appears under its final name in one step,
    // never half copied.
    std::filesystem::rename(folder_ / staged_file, folder_ / package_file_name(version), ec);
    if (ec) return err("could not keep the package: " + ec.message());
    return {};
}

void UpdateFolder::drop_staged() {
    std::error_code ec;
    std::filesystem::remove(folder_ / staged_file, ec);
}

void UpdateFolder::drop_waiting() {
    std::error_code ec;
    // If the folder does not exist, the error code form gives an empty range and the loop does
    // nothing.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        if (is_package(entry.path())) std::filesystem::remove(entry.path(), ec);
    }
}

namespace {

struct Refusal {
    std::string url, signature;
};

std::vector<Refusal> read_refusals(const std::filesystem::path& file) {
    std::vector<Refusal> out;
    auto text = read_whole(file);
    if (!text) return out;
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    // Text that does not parse gives a discarded value, which is no array either.
    if (!doc.is_array()) return out;
    for (const auto& entry : doc) {
        // An entry without a usable url is skipped on its own; the rest of the list still counts.
        if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) continue;
        auto signature = entry.find("signature");
        // A missing signature, or one that is not a string, becomes empty, which refused() takes
        // to match any signature.
        out.push_back({entry["url"].get<std::string>(), signature != entry.end() && signature->is_string()
                                                            ? signature->get<std::string>()
                                                            : std::string()});
    }
    return out;
}

}  // namespace

bool UpdateFolder::refused(const std::string& url, const std::string& signature) const {
    for (const auto& r : read_refusals(folder_ / refusals_file)) {
        // The same url with a new signature is not refused, so a release signed anew can be
        // offered again. An entry without a signature refuses its url whatever the signature.
        if (r.url == url && (r.signature.empty() || r.signature == signature)) return true;
    }
    return false;
}

void UpdateFolder::remember_refusal(const std::string& url, const std::string& signature) {
    if (!create()) return;
    auto refusals = read_refusals(folder_ / refusals_file);
    refusals.push_back({url, signature});
    // New refusals are added at the end, so the front holds the oldest: with 17 entries the first
    // is erased and 16 stay.
    if (refusals.size() > kept_refusals)
        refusals.erase(refusals.begin(), refusals.end() - static_cast<std::ptrdiff_t>(kept_refusals));
    std::string out;
    tq::core::JsonWriter w(out, tq::core::JsonWriter::Style::pretty);
    w.begin_array();
    for (const auto& r : refusals)
        w.begin_object().field("url", r.url).field("signature", r.signature).end_object();
    w.end_array();
    out += '\n';
    (void)tq::core::write_file_atomically(folder_ / refusals_file, out, private_file());
}

std::optional<InstallRecord> UpdateFolder::last_install() const {
    auto text = read_whole(folder_ / record_file);
    if (!text) return std::nullopt;
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    InstallRecord r;
    // A missing member and one of another type both read as empty text.
    auto text_of = [&doc](const char* key) {
        auto it = doc.find(key);
        return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    r.version = text_of("version");
    r.result = text_of("result");
    r.error = text_of("error");
    auto shown = doc.find("shown");
    r.shown = shown != doc.end() && shown->is_boolean() && shown->get<bool>();
    // Version and result are required; a missing error text is accepted, and a missing "shown"
    // reads as false.
    if (r.version.empty() || r.result.empty()) return std::nullopt;
    return r;
}

// Replaces the record before it, so a caller that changes only `shown` must pass the other fields
// again.
tq::core::Result<void, std::string> UpdateFolder::record(const InstallRecord& record) {
    if (auto made = create(); !made) return made;
    std::string out;
    tq::core::JsonWriter w(out, tq::core::JsonWriter::Style::pretty);
    w.begin_object()
        .field("version", record.version)
        .field("result", record.result)
        .field("error", record.error)
        .field("shown", record.shown)
        .end_object();
    out += '\n';
    return tq::core::write_file_atomically(folder_ / record_file, out, private_file());
}

// Each call replaces the whole log; nothing is appended.
tq::core::Result<void, std::string> UpdateFolder::write_log(std::string_view text) {
    if (auto made = create(); !made) return made;
    return tq::core::write_file_atomically(log_file(), text, private_file());
}

}  // namespace tq::app
