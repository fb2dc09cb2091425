/*
 * Turns market mails into trade records and writes the latest ones as JSON. A mail's row and its
 * body arrive separately and in either order, so a body without a row waits in pending_ until the
 * row comes. Both paths end in record_mail, which parses the body by the kind in the row and keeps
 * each mail once while it is in the list. The waiting bodies, the rows and the records are all
 * bounded.
 */
#include "tq/game/store/market_mails.hpp"

#include <charconv>
#include <cstdlib>
#include <string>

#include "tq/game/rows/item_rows.hpp"
#include "tq/game/store/location.hpp"
#include "tq/game/text_bounds.hpp"

namespace tq::game {

namespace {

// Whether the text reads as a floating-point number in the usual decimal grammar, including the
// infinity and not-a-number words in any letter case.
bool reads_as_float(std::string_view text) {
    if (text.empty()) return false;
    std::string_view rest = text;
    // The sign is removed here because std::from_chars does not accept a leading plus.
    if (rest.front() == '+' || rest.front() == '-') rest.remove_prefix(1);
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    };
    const std::string word = lower(rest);
    if (word == "inf" || word == "infinity" || word == "nan") return true;
    double value = 0;
    const char* first = rest.data();
    const char* last = rest.data() + rest.size();
    // Rejects a second sign: std::from_chars would accept the minus left over from "+-5".
    if (first == last || *first == '+' || *first == '-') return false;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // A value out of range still reads as a number.
    return ptr == last && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

}  // namespace

std::string_view market_mail_kind_text(MarketMailKind kind) {
    switch (kind) {
        case MarketMailKind::sold:
            return "sold";
        case MarketMailKind::bought:
            return "bought";
        case MarketMailKind::expired:
            return "expired";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

// The views point into body, which must outlive them. Empty fields are kept so that positions
// hold: "a| b |" gives "a", "b" and "", and an empty body gives one empty field.
std::vector<std::string_view> split_mail_body(std::string_view body) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = body.find('|', start);
        if (bar == std::string_view::npos) {
            fields.push_back(trim_unicode_space(body.substr(start)));
            return fields;
        }
        fields.push_back(trim_unicode_space(body.substr(start, bar - start)));
        start = bar + 1;
    }
}

std::optional<std::int64_t> parse_field_i64(const std::vector<std::string_view>& fields, std::size_t index) {
    if (index >= fields.size()) return std::nullopt;
    std::string_view text = fields[index];
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Checked by hand so that a second sign or an inner space fails before the conversion.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parsed as the magnitude so that the i64 minimum, whose magnitude exceeds the maximum, still reads.
    std::uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t max = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > max + 1) return std::nullopt;
        // The minimum is returned directly, since its magnitude does not fit in an int64_t and
        // could not be negated from one.
        return magnitude == max + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<MailRecord> parse_market_mail(const MailRow& info, std::uint64_t at, std::string_view body) {
    MailRecord record;
    bool finished = true;
    if (info.kind == "MARKETPLACE_SELLORDER_FINISHED_SUMMARY") {
        record.kind = MarketMailKind::sold;
    } else if (info.kind == "MARKETPLACE_BUYORDER_FINISHED_SUMMARY") {
        record.kind = MarketMailKind::bought;
    } else if (info.kind == "MARKETPLACE_SELLORDER_EXPIRED_SUMMARY" ||
               info.kind == "MARKETPLACE_BUYORDER_EXPIRED_SUMMARY") {
        record.kind = MarketMailKind::expired;
        // Expired mails have another field order and carry a sold count, so they are read by the
        // second branch below.
        finished = false;
    } else {
        return std::nullopt;
    }
    const auto fields = split_mail_body(body);
    // Makes the access to fields[1] below valid; the later positions are checked by
    // parse_field_i64.
    if (fields.size() < 2) return std::nullopt;
    if (finished) {
        const auto amount = parse_field_i64(fields, 0);
        const auto price = parse_field_i64(fields, 3);
        // The number checks come first, so amount and price are dereferenced only when both were
        // read.
        if (!amount || !price || fields[1].empty() || *amount < 1 || *price < 0) return std::nullopt;
        record.item_id = bounded_text(fields[1], max_id_bytes);
        record.quantity = *amount;
        // Prices arrive in ten-thousandths: "5|BAG|x|250000" gives quantity 5, unit price 25 and
        // total 125.
        record.unit_price = static_cast<double>(*price) / 10000.0;
        record.total = static_cast<double>(*amount) * record.unit_price;
    } else {
        const std::string_view* item = nullptr;
        for (const auto& field : fields) {
            // The item is found by content, not position: the first field that is neither empty
            // nor a number.
            if (!field.empty() && !reads_as_float(field)) {
                item = &field;
                break;
            }
        }
        if (!item) return std::nullopt;
        const auto amount = parse_field_i64(fields, 1);
        // Here the sold count comes first and the ordered amount second, while a finished mail
        // starts with its amount.
        const auto sold = parse_field_i64(fields, 0);
        const auto price = parse_field_i64(fields, 2);
        if (!amount || !sold || !price || *amount < 1 || *price < 0) return std::nullopt;
        record.item_id = bounded_text(*item, max_id_bytes);
        record.quantity = *amount;
        record.sold = *sold;
        record.unit_price = static_cast<double>(*price) / 10000.0;
        // The total covers only what was sold: "3|10|250000|BAG" gives quantity 10, sold 3, unit
        // price 25 and total 75.
        record.total = static_cast<double>(*sold) * record.unit_price;
    }
    record.mail_id = info.id;
    record.mail_type = info.kind;
    if (!info.location.empty()) record.location = bounded_text(info.location, max_zone_bytes);
    record.expires_at = info.expires_at;
    record.received_at = at;
    return record;
}

void MarketMails::observe_mail_read(const MailRead& event) {
    // A mail already recorded is skipped here, so reading it again neither adds a row nor leaves a
    // waiting body.
    if (event.body.size() > max_body_bytes || recorded_.contains(event.mail_id)) return;
    if (infos_.contains(event.mail_id)) {
        record_mail(event.mail_id, event.at, event.body);
        return;
    }
    // When full, all waiting bodies are dropped; those mails need to be read again to be recorded.
    if (pending_.size() >= max_pending) pending_.clear();
    pending_[event.mail_id] = PendingBody{event.at, event.body};
}

void MarketMails::observe_mail_infos(const MailInfos& event) {
    for (const MailRow& row : event.mails) {
        if (infos_.size() >= max_infos && !infos_.contains(row.id)) infos_.clear();
        // Stored before the waiting body is handled, because record_mail looks the row up in
        // infos_.
        infos_[row.id] = row;
        auto pending = pending_.find(row.id);
        if (pending == pending_.end()) continue;
        const PendingBody body = std::move(pending->second);
        pending_.erase(pending);
        // Uses the time the body was read, not the time of this list, as the received time.
        record_mail(row.id, body.at, body.body);
    }
}

void MarketMails::record_mail(std::int64_t mail_id, std::uint64_t at, std::string_view body) {
    auto info = infos_.find(mail_id);
    if (info == infos_.end()) return;
    auto record = parse_market_mail(info->second, at, body);
    // The id is marked only after a successful parse, so a mail that failed to parse can be tried
    // again. The insert also stops duplicates.
    if (!record || !recorded_.insert(mail_id).second) return;
    mails_.push_back(std::move(*record));
    // Counts every mail recorded and does not go down when old ones are removed from the list.
    ++mail_count_;
    if (mails_.size() > max_mails) {
        // Keeps recorded_ in step with mails_, so the set stays bounded; a mail pushed out of the
        // list can be recorded again. The id must be read before pop_front destroys the record.
        recorded_.erase(mails_.front().mail_id);
        mails_.pop_front();
    }
}

void write_market_mail_row(core::JsonWriter& w, const MailRecord& mail, const data::Catalog& catalog,
                           std::string_view locale) {
    std::optional<std::string_view> name;
    if (auto index = catalog.item_index_by_name(mail.item_id)) name = catalog.item_name(*index, locale);
    std::optional<std::string_view> location_name;
    if (mail.location) {
        if (const data::MapInfo* map = catalog.map_info(*mail.location)) location_name = map->name;
    }
    w.begin_object()
        .field("mailId", mail.mail_id)
        .field("kind", market_mail_kind_text(mail.kind))
        .field("mailType", mail.mail_type)
        .field("itemId", mail.item_id)
        .field("name", name ? *name : std::string_view(mail.item_id))
        .field("quantity", mail.quantity);
    w.key("sold");
    write_optional_number(w, mail.sold);
    w.field("unitPrice", mail.unit_price).field("total", mail.total);
    w.key("location");
    write_optional_text(w, mail.location);
    w.key("locationName");
    write_optional_text(w, location_name);
    w.field("receivedAt", mail.received_at);
    w.key("expiresAt");
    write_optional_number(w, mail.expires_at);
    w.end_object();
}

void MarketMails::write_mails(core::JsonWriter& w, const data::Catalog& catalog, std::string_view locale,
                              std::size_t cap) const {
    w.begin_array();
    std::size_t written = 0;
    // Newest first in the order of recording, which can differ from the received times when a body
    // had to wait for its row.
    for (auto it = mails_.rbegin(); it != mails_.rend() && written < cap; ++it, ++written) {
        write_market_mail_row(w, *it, catalog, locale);
    }
    w.end_array();
}

}  // namespace tq::game
