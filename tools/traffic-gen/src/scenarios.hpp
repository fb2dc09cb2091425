#pragma once
// Short stretches of play made up on the spot, in the messages this tree's decoder reads, for the pages
// that no recording reaches: the Tolvane Journal opened in game, a player island with its farm buildings,
// plots and animals, a market visit with its own trades, the market mails that follow, a craft at a
// station and the specialization board.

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

/// The scenario's datagrams, or none for an unknown name ("journal", "farm", "session", "market", "mails",
/// "craft", "board"). Plot times are counted back from `now_ms` (milliseconds since the Unix epoch), so that
/// the page sees plots ready, growing and going hungry; the datagrams carry a header challenge of their own
/// per run (its millisecond), so a second run, even of another scenario, is not taken for resent commands
/// of the first.
std::optional<std::vector<Datagram>> scenario(std::string_view name, std::uint64_t now_ms);

}  // namespace tq::traffic
