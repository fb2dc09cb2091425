#pragma once
// Market summary mails: the mail list and the bodies read are joined, and the bodies of the four market
// summary types are parsed into sale records. Either message may come first.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tq/core/json_writer.hpp"
#include "tq/data/catalog.hpp"
#include "tq/game/game_event.hpp"

namespace tq::game {

enum class MarketMailKind : std::uint8_t { sold, bought, expired };
std::string_view market_mail_kind_text(MarketMailKind kind);

struct MailRecord {
    std::int64_t mail_id = 0;
    MarketMailKind kind = MarketMailKind::sold;
    std::string mail_type;
    std::string item_id;
    std::int64_t quantity = 0;
    /// Expired mails: how many were sold or bought before the order expired.
    std::optional<std::int64_t> sold;
    double unit_price = 0;
    double total = 0;
    std::optional<std::string> location;
    std::uint64_t received_at = 0;
    std::optional<std::uint64_t> expires_at;
};

/// The body split at every "|", each field without the Unicode white space at its ends; empty fields kept
/// (an empty body is one empty field).
std::vector<std::string_view> split_mail_body(std::string_view body);
/// Field `index` as a signed 64-bit integer: an optional sign and ASCII digits only, in range.
std::optional<std::int64_t> parse_field_i64(const std::vector<std::string_view>& fields, std::size_t index);
/// Parses the body of a market summary mail; nothing for another mail type or a malformed body.
std::optional<MailRecord> parse_market_mail(const MailRow& info, std::uint64_t at, std::string_view body);

class MarketMails {
  public:
    static constexpr std::size_t max_mails = 500;
    static constexpr std::size_t max_infos = 2000;
    static constexpr std::size_t max_pending = 200;
    static constexpr std::size_t max_body_bytes = 4096;
    static constexpr std::size_t snapshot_rows = 200;

    void observe_mail_infos(const MailInfos& event);
    void observe_mail_read(const MailRead& event);

    const std::deque<MailRecord>& mails() const noexcept { return mails_; }
    /// Records ever added; the engine counts its growth over one event.
    std::uint64_t mail_count() const noexcept { return mail_count_; }
    std::size_t pending_count() const noexcept { return pending_.size(); }

    /// The snapshot's "marketMails": at most 200, newest first.
    void write_mails(core::JsonWriter& writer, const data::Catalog& catalog, std::string_view locale,
                     std::size_t cap = snapshot_rows) const;

  private:
    struct PendingBody {
        std::uint64_t at = 0;
        std::string body;
    };
    void record_mail(std::int64_t mail_id, std::uint64_t at, std::string_view body);

    std::deque<MailRecord> mails_;
    std::unordered_set<std::int64_t> recorded_;
    std::unordered_map<std::int64_t, MailRow> infos_;
    std::unordered_map<std::int64_t, PendingBody> pending_;
    std::uint64_t mail_count_ = 0;
};

/// One "marketMails" row.
void write_market_mail_row(core::JsonWriter& writer, const MailRecord& mail, const data::Catalog& catalog,
                           std::string_view locale);

}  // namespace tq::game
