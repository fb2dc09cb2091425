/*
 * Remembers which zone belonged to which network link, so that a later session can resume on the
 * same link without having seen the join. The record is loaded once into a ZoneMemory, compared by
 * link key and rewritten when link or zone changes. Failures to read or write cost only the
 * memory, never the session.
 */
#include "tq/session/zone_memory.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tq/core/atomic_file.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/core/strict_json.hpp"
#include "tq/session/data_files.hpp"
#include "tq/session/log.hpp"

template <>
struct tq::core::json::Record<tq::session::Remembered> {
    static constexpr std::string_view name = "Remembered";
    static auto fields() {
        // Both fields are required, since a zone without its link could not be matched to a
        // packet.
        return std::array{field<&tq::session::Remembered::flow>("flow", required),
                          field<&tq::session::Remembered::zone>("zone", required)};
    }
};

namespace tq::session {

// A file that is absent, unreadable or malformed gives the same result: the path is kept for later
// saves and nothing is remembered.
ZoneMemory load_remembered_zone(const std::filesystem::path& path) {
    ZoneMemory memory{path, std::nullopt};
    std::ifstream in(path, std::ios::binary);
    if (!in) return memory;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return memory;
    // Parsed into a local record, so a half-filled one never reaches the memory.
    Remembered record;
    if (core::json::read(text, record)) memory.remembered = std::move(record);
    return memory;
}

std::optional<std::string> zone_link_key(const capture::CapturedPacket& packet) {
    if (packet.port != 5056) return std::nullopt;
    std::string_view connection = packet.connection;
    auto split = connection.find('>');
    if (split == std::string_view::npos) return std::nullopt;
    std::string_view a = connection.substr(0, split);
    std::string_view b = connection.substr(split + 1);
    if (a.empty() || b.empty()) return std::nullopt;
    // Sorting the two ends gives both directions one key: "b>a" and "a>b" both become "a|b".
    if (b < a) std::swap(a, b);
    std::string key;
    key.reserve(a.size() + 1 + b.size());
    key.append(a).append("|").append(b);
    return key;
}

void save_remembered_zone(ZoneMemory& memory, const capture::CapturedPacket& packet,
                          const std::string& zone) {
    auto key = zone_link_key(packet);
    if (!key || zone.empty()) return;
    Remembered record{std::move(*key), zone};
    // Spares the file a write when link and zone are unchanged.
    if (memory.remembered == record) return;
    if (memory.path.empty()) {
        // A run without a data folder (the inspector's replays) remembers in memory only.
        memory.remembered = std::move(record);
        return;
    }
    std::string text;
    core::JsonWriter json(text);
    json.begin_object().field("flow", record.flow).field("zone", record.zone).end_object();
    // Replaced whole through a temporary file, so an interrupted write never leaves a cut-off record.
    auto written =
        core::write_file_atomically(memory.path, text, {.temporary = {}, .mode = 0600, .sync = false});
    if (!written)
        log_warning("tq_manager_lib::capture::zone_memory",
                    "Could not save the current zone: " + written.error());
    // Set even after a failed write, so the same record is not tried and logged again on each
    // call.
    memory.remembered = std::move(record);
}

}  // namespace tq::session
