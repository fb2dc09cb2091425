#pragma once
// The zone remembered per game connection in "zone.json", so that a capture started while the game is
// already connected knows the zone before the game names it again.

#include <filesystem>
#include <optional>
#include <string>

#include "tq/capture/packet.hpp"

namespace tq::session {

struct Remembered {
    std::string flow;
    std::string zone;
    bool operator==(const Remembered&) const = default;
};

struct ZoneMemory {
    std::filesystem::path path;
    std::optional<Remembered> remembered;
};

/// The memory of `path`; no record when the file is missing or not exactly {"flow":TEXT,"zone":TEXT}.
ZoneMemory load_remembered_zone(const std::filesystem::path& path);

/// The two endpoints of the packet's connection, the smaller text first, joined by "|"; only for the
/// game's port 5056.
std::optional<std::string> zone_link_key(const capture::CapturedPacket& packet);

/// Remembers `zone` for the packet's connection and replaces the file when the record changes. A failed
/// write is logged as a warning; the memory holds the new record all the same. A memory without a path
/// writes no file.
void save_remembered_zone(ZoneMemory& memory, const capture::CapturedPacket& packet, const std::string& zone);

}  // namespace tq::session
