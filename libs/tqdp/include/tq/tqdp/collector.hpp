#pragma once
// Turns the market answers among the named game messages of one capture run into uploads: order lists of
// a market page, item price histories, gold prices and festivals. It also follows the market location the
// player stands at and the price-history requests waiting for their answer. No input or output of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tq/game/named_message.hpp"
#include "tq/tqdp/region.hpp"
#include "tq/tqdp/upload.hpp"

namespace tq::tqdp {

/// A price-history request waiting for its answer.
struct PendingHistory {
    std::int32_t item = 0;
    std::uint8_t quality = 0;
    std::uint8_t timescale = 0;
    bool operator==(const PendingHistory&) const = default;
};

/// One per capture run, owned by the session worker alone (no locks).
class Collector {
  public:
    /// An empty collector: no location, no pending request, no festival upload yet.
    explicit Collector(std::shared_ptr<const RegionTable> regions);

    /// Shows one message with the connection text of the datagram that carried it ("src:port>dst:port").
    /// Gives an upload, or nothing; malformed parameters only ever lead to nothing.
    std::optional<Upload> observe(const game::NamedMessage& message, std::string_view connection);

    /// The orders upload of a market page (`offers`: sell orders, else buy orders).
    std::optional<Upload> build_order_upload(const game::NamedMessage& message, std::string_view connection,
                                             bool offers) const;

    const std::optional<std::string>& location() const noexcept { return location_; }
    const std::unordered_map<std::uint64_t, PendingHistory>& pending() const noexcept { return pending_; }

  private:
    void update_location(const game::NamedMessage& message);
    void remember_history_request(const game::NamedMessage& message);
    std::optional<Upload> history_upload(const game::NamedMessage& message, std::string_view connection);
    std::optional<Upload> gold_upload(const game::NamedMessage& message, std::string_view connection) const;
    std::optional<Upload> festival_upload(const game::NamedMessage& message, std::string_view connection);
    /// The upload's address, region and time, or nothing when the connection's region is not known.
    std::optional<Upload> addressed(UploadKind kind, const game::NamedMessage& message,
                                    std::string_view connection) const;

    std::shared_ptr<const RegionTable> regions_;
    std::optional<std::string> location_;
    std::unordered_map<std::uint64_t, PendingHistory> pending_;  // key: request id AND 0x1fff
    std::optional<std::uint64_t> last_festival_upload_;
};

/// The market location of a location text, or nothing. Letters are compared lower-cased in ASCII only:
/// every marker is ASCII, and no other character lower-cases to one of their letters.
std::optional<std::string> normalize_location(std::string_view text);

/// Whether a location has a market: all ASCII digits, "BLACKBANK-...", "...-HellDen" or "...-Auction2".
bool is_market_location(std::string_view text) noexcept;

}  // namespace tq::tqdp
