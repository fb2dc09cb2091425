#pragma once
// Short stretches of play made up on the spot, in the messages this tree's decoder reads, for the pages
// that no recording reaches: the Tolvane Journal opened in game, and a player island with its farm
// buildings, plots and animals.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tq::traffic {

struct Datagram {
    bool inbound = true;
    std::uint16_t port = 5056;
    std::vector<std::uint8_t> payload;
};

/// The scenario's datagrams, or none for an unknown name ("journal", "farm", "session"). Plot times are
/// counted back from `now_ms` (milliseconds since the Unix epoch), so that the page sees plots ready, growing
/// and going hungry; the datagrams carry a header challenge of their own per run, so a second run is not
/// taken for resent commands of the first.
std::optional<std::vector<Datagram>> scenario(std::string_view name, std::uint64_t now_ms);

}  // namespace tq::traffic
