/*
 * Turns decoded game messages into market-data uploads: observe picks a handler by message kind
 * and name, the handler reads numbered parameters, and addressed supplies the URL and server
 * number before the JSON body is written. Three pieces of state carry over between messages: the
 * current location, the history requests still waiting for an answer, and the time of the last
 * festival upload. Order matters, since orders and histories give nothing until a Join has set a
 * market location, and a history response needs the request seen before it. A handler that lacks
 * something it needs returns nullopt instead of a partial upload.
 */
#include "tq/tqdp/collector.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include "text.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/game/param_readers.hpp"
#include "tq/game/raw_order.hpp"

namespace tq::tqdp {

namespace {

using game::NamedMessage;
using game::OrderForm;
using game::RawOrder;
using photon::MessageKind;
using photon::PhotonTag;
using photon::PhotonValue;

// The Unix epoch in .NET ticks (100 ns since 0001-01-01).
constexpr std::int64_t unix_epoch_ticks = 621355968000000000;
// Least distance, in message time, between two festival uploads.
constexpr std::uint64_t festival_interval_ms = 60000;
// Keeps the low 13 bits of a request id, so pending_ holds at most 8192 entries. Request and
// response must both apply it: id 8195 is stored and looked up as 3, and a newer request with the
// same low bits replaces the older one.
constexpr std::uint64_t history_key_mask = 0x1fff;

// ---- the four ways of reading a parameter -----------------------------------------------------------------

std::optional<std::int64_t> integer_param(const NamedMessage& m, std::uint8_t key) {
    return game::read_int(m, key);
}

// Accepts two encodings of a number list: a byte array, whose elements come out as 0 to 255, or a
// general array. Elements that are not integers are dropped, so the result can be shorter than the
// array; a missing parameter gives an empty list.
std::vector<std::int64_t> integer_list(const NamedMessage& m, std::uint8_t key) {
    std::vector<std::int64_t> out;
    const PhotonValue* v = game::message_param(m, key);
    if (!v) return out;
    if (v->is(PhotonTag::Bytes)) {
        for (std::uint8_t b : v->as_bytes())
            out.push_back(b);
    } else {
        for (const PhotonValue& element : v->as_array())
            if (auto n = game::integer_of(element)) out.push_back(*n);
    }
    return out;
}

// Collects views that own no text, so use them while the message is still alive. Elements that are
// not strings are dropped, which is why festival_upload compares list lengths afterwards.
std::vector<std::string_view> text_list(const NamedMessage& m, std::uint8_t key) {
    std::vector<std::string_view> out;
    if (const PhotonValue* v = game::message_param(m, key)) {
        for (const PhotonValue& element : v->as_array())
            if (element.is(PhotonTag::String)) out.push_back(element.as_string());
    }
    return out;
}

std::optional<std::string_view> text_param(const NamedMessage& m, std::uint8_t key) {
    const PhotonValue* v = game::message_param(m, key);
    if (!v || !v->is(PhotonTag::String)) return std::nullopt;
    return v->as_string();
}

// An integer value from 0 to 255, else 0.
std::uint8_t byte_or_zero(const NamedMessage& m, std::uint8_t key) {
    const auto v = integer_param(m, key);
    return v && *v >= 0 && *v <= 255 ? static_cast<std::uint8_t>(*v) : std::uint8_t{0};
}

// True for empty text as well, so callers must check the length themselves.
bool all_digits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

// Strips only the two ends; separators inside the text stay.
std::string_view strip_commas_and_stops(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ',' || text.front() == '.'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ',' || text.back() == '.'))
        text.remove_suffix(1);
    return text;
}

// Dereferences the whole-number price without a check, so pass only orders in which it is set. A
// missing location is written as an empty string.
void write_order(core::JsonWriter& json, const RawOrder& order) {
    json.begin_object();
    json.field("Id", order.id);
    json.field("ItemTypeId", order.item_type_id);
    json.field("ItemGroupTypeId", order.item_group_type_id);
    json.field("LocationId", order.location_id.value_or(""));
    json.field("QualityLevel", order.quality_level);
    json.field("EnchantmentLevel", order.enchantment_level);
    json.field("UnitPriceSilver", *order.unit_price_silver.whole);  // the upload form reads integers only
    json.field("Amount", order.amount);
    json.field("AuctionType", order.auction_type);
    json.field("Expires", order.expires);
    json.end_object();
}

void write_integers(core::JsonWriter& json, std::string_view key, std::span<const std::int64_t> values) {
    json.key(key).begin_array();
    for (std::int64_t v : values)
        json.number(v);
    json.end_array();
}

struct HistoryRow {
    std::int64_t amount = 0;
    std::uint64_t silver = 0;
    std::uint64_t time = 0;
};

// Clamps before the cast, because -1 cast directly would become the largest 64-bit value.
std::uint64_t non_negative(std::int64_t v) {
    return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

}  // namespace

// The result becomes the last part of the upload URL, so a change here changes the address that is
// posted to.
std::string_view upload_topic(UploadKind kind) noexcept {
    switch (kind) {
        case UploadKind::orders:
            return "marketorders.ingest";
        case UploadKind::histories:
            return "markethistories.ingest";
        case UploadKind::gold:
            return "goldprices.ingest";
        case UploadKind::festivals:
            return "festivities.ingest";
    }
    // Reached only by a value outside the enumerators above.
    return "marketorders.ingest";
}

// Reduces raw location text to a form worth keeping, or nullopt if it matches no known pattern.
// Commas and stops go first, then white space, so ",3005." becomes "3005". An island marker is
// looked for before the other patterns and decides the result alone.
std::optional<std::string> normalize_location(std::string_view text) {
    const std::string_view stripped = detail::trim_white_space(strip_commas_and_stops(text));
    if (stripped.empty()) return std::nullopt;
    // ASCII lower-casing keeps every byte where it was, so an offset found in the copy is one in `stripped`.
    const std::string lower = detail::ascii_lower(stripped);
    constexpr std::string_view island_marker = "@island@";
    constexpr std::size_t identifier_length = 36;
    if (const auto at = lower.find(island_marker); at != std::string::npos) {
        // Taken from the original text, so the identifier keeps its letter case while the marker
        // is rewritten in capitals. With the marker at offset 3, the identifier starts at 3 + 8 =
        // 11; whatever follows its 36 characters is cut off.
        const std::string_view identifier = stripped.substr(at + island_marker.size());
        if (identifier.size() < identifier_length) return std::nullopt;
        const std::string_view id = identifier.substr(0, identifier_length);
        if (!std::all_of(id.begin(), id.end(), is_identifier_char)) return std::nullopt;
        return "@ISLAND@" + std::string(id);
    }
    // The lower-cased copy makes the island prefixes match in any case, while the BLACKBANK,
    // HellDen and Auction2 forms must match exactly. Plain numbers need 3 to 6 digits.
    const bool matches = (stripped.size() >= 3 && stripped.size() <= 6 && all_digits(stripped)) ||
                         lower.starts_with("island-player-") || lower.starts_with("@player-island") ||
                         lower.starts_with("@island-") || stripped.starts_with("BLACKBANK-") ||
                         stripped.ends_with("-HellDen") || stripped.ends_with("-Auction2");
    if (!matches) return std::nullopt;
    return std::string(stripped);
}

// Narrower than normalize_location: island locations can be remembered, but they fail this test,
// so no orders or histories are uploaded from them.
bool is_market_location(std::string_view text) noexcept {
    return (!text.empty() && all_digits(text)) || text.starts_with("BLACKBANK-") ||
           text.ends_with("-HellDen") || text.ends_with("-Auction2");
}

Collector::Collector(std::shared_ptr<const RegionTable> regions) : regions_(std::move(regions)) {}

// Join and the history request only change state and return nullopt; the other handled messages
// may return an upload. The same name, AuctionGetItemAverageStats, is a request to remember in one
// direction and the data itself in the other, so the kind has to be tested first.
std::optional<Upload> Collector::observe(const NamedMessage& message, std::string_view connection) {
    const std::string_view name = message.name_text();
    switch (message.kind) {
        case MessageKind::Response:
            if (name == "Join") {
                update_location(message);
            } else if (name == "AuctionGetOffers") {
                return build_order_upload(message, connection, true);
            } else if (name == "AuctionGetRequests") {
                return build_order_upload(message, connection, false);
            } else if (name == "GoldMarketGetAverageInfo") {
                return gold_upload(message, connection);
            } else if (name == "AuctionGetItemAverageStats") {
                return history_upload(message, connection);
            }
            return std::nullopt;
        case MessageKind::Request:
            if (name == "AuctionGetItemAverageStats") remember_history_request(message);
            return std::nullopt;
        case MessageKind::Event:
            if (name == "FestivitiesUpdate") return festival_upload(message, connection);
            return std::nullopt;
    }
    return std::nullopt;
}

// Replaces the location only when the new text is recognised; otherwise the previous one stays in
// force.
void Collector::update_location(const NamedMessage& message) {
    const auto text = text_param(message, 8);
    if (!text) return;
    if (auto location = normalize_location(*text)) location_ = std::move(location);
}

// Builds everything but the body and count. It fails when there is no region table, when the
// connection matches no region, or when that region has no pow_base, so an empty pow_base turns
// uploads off for the region. upload_with_pow later searches the URL for "/pow/", so that part
// must stay.
std::optional<Upload> Collector::addressed(UploadKind kind, const NamedMessage& message,
                                           std::string_view connection) const {
    if (!regions_) return std::nullopt;
    const auto region = server_region(*regions_, connection);
    if (!region) return std::nullopt;
    const RegionSettings& settings = (*regions_)[*region];
    if (settings.pow_base.empty()) return std::nullopt;
    Upload upload;
    upload.url = settings.pow_base + "/pow/" + std::string(upload_topic(kind));
    upload.captured = message.at;
    upload.kind = kind;
    // Servers are numbered from 1 while regions count from 0; verify_target subtracts the 1 again.
    upload.server = static_cast<std::uint8_t>(static_cast<std::uint8_t>(*region) + 1);
    return upload;
}

// Serves both order lists, with offers telling them apart. Texts that do not parse are skipped one
// by one, and the upload is dropped only if none remain.
std::optional<Upload> Collector::build_order_upload(const NamedMessage& message, std::string_view connection,
                                                    bool offers) const {
    if (!location_ || !is_market_location(*location_)) return std::nullopt;
    std::vector<RawOrder> orders;
    for (std::string_view text : text_list(message, 0)) {
        auto order = game::parse_raw_order(text, OrderForm::upload);
        if (!order) continue;
        // Requests always take the player's current location; an offer keeps its own unless that
        // is missing or empty.
        if (!offers || !order->location_id || order->location_id->empty()) order->location_id = *location_;
        orders.push_back(std::move(*order));
    }
    if (orders.empty()) return std::nullopt;
    auto upload = addressed(UploadKind::orders, message, connection);
    if (!upload) return std::nullopt;
    // The writer appends straight into the upload's body, so no copy is needed at the end.
    core::JsonWriter json(upload->body);
    json.begin_object().key("Orders").begin_array();
    for (const RawOrder& order : orders)
        write_order(json, order);
    json.end_array().end_object();
    upload->count = orders.size();
    return upload;
}

std::optional<Upload> Collector::gold_upload(const NamedMessage& message, std::string_view connection) const {
    const auto prices = integer_list(message, 0);
    const auto timestamps = integer_list(message, 1);
    if (prices.empty()) return std::nullopt;
    auto upload = addressed(UploadKind::gold, message, connection);
    if (!upload) return std::nullopt;
    core::JsonWriter json(upload->body);
    json.begin_object();
    write_integers(json, "Prices", prices);
    write_integers(json, "Timestamps", timestamps);
    json.end_object();
    // Counts prices, not timestamps.
    upload->count = prices.size();
    return upload;
}

// Stores what the later response does not repeat: the item and two small settings, under the
// masked request id from parameter 255. Without an item or an id nothing is stored.
void Collector::remember_history_request(const NamedMessage& message) {
    auto item = integer_param(message, 1);
    if (!item) return;
    const auto id = integer_param(message, 255);
    if (!id) return;
    std::int64_t value = *item;
    // For example, -1 becomes 255 and -128 becomes 128.
    if (value >= -128 && value <= -1) value += 256;  // a signed byte meant as unsigned
    // Zero marks the item as unusable: the entry is still stored, but history_upload refuses items
    // of 0 or less. The check also keeps the cast to 32 bits below from changing the value.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        value = 0;
    pending_[static_cast<std::uint64_t>(*id) & history_key_mask] =
        PendingHistory{static_cast<std::int32_t>(value), byte_or_zero(message, 2), byte_or_zero(message, 3)};
}

// Joins a response to its remembered request, then turns three parallel lists into rows, newest
// first.
std::optional<Upload> Collector::history_upload(const NamedMessage& message, std::string_view connection) {
    const auto id = integer_param(message, 255);
    if (!id) return std::nullopt;
    const auto entry = pending_.find(static_cast<std::uint64_t>(*id) & history_key_mask);
    if (entry == pending_.end()) return std::nullopt;
    const PendingHistory request = entry->second;
    // Taken out before the remaining checks, so a response uses up its request even when no upload
    // follows, and a repeated response finds nothing. The copy above is needed because erasing
    // invalidates the entry.
    pending_.erase(entry);
    if (request.item <= 0) return std::nullopt;
    if (!location_ || !is_market_location(*location_)) return std::nullopt;

    const auto amounts = integer_list(message, 0);
    const auto silver = integer_list(message, 1);
    const auto times = integer_list(message, 2);
    // Rows are paired by index, so the shortest list sets the count: sizes 5, 4 and 5 give at most
    // 4 rows.
    const std::size_t n = std::min({amounts.size(), silver.size(), times.size()});
    std::vector<HistoryRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t amount = amounts[i];
        // Amounts of -125 and below are left out; -124 passes and becomes 132 on the next line.
        if (amount <= -125) continue;
        if (amount < 0) amount += 256;  // -124..-1: a signed byte meant as unsigned
        rows.push_back(HistoryRow{amount, non_negative(silver[i]), non_negative(times[i])});
    }
    if (rows.empty()) return std::nullopt;
    // A stable sort keeps rows with equal times in the order they arrived.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const HistoryRow& a, const HistoryRow& b) { return a.time > b.time; });

    auto upload = addressed(UploadKind::histories, message, connection);
    if (!upload) return std::nullopt;
    core::JsonWriter json(upload->body);
    json.begin_object();
    json.field("TolvaneId", request.item);
    json.field("LocationId", *location_);
    json.field("QualityLevel", request.quality);
    json.field("Timescale", request.timescale);
    json.key("MarketHistories").begin_array();
    for (const HistoryRow& row : rows) {
        json.begin_object();
        json.field("ItemAmount", row.amount);
        json.field("SilverAmount", row.silver);
        json.field("Timestamp", row.time);
        json.end_object();
    }
    json.end_array().end_object();
    upload->count = rows.size();
    return upload;
}

// Uploads a festival list whole or not at all, and at most once per interval.
std::optional<Upload> Collector::festival_upload(const NamedMessage& message, std::string_view connection) {
    if (last_festival_upload_) {
        // A message older than the last upload counts as no time passed; the unsigned subtraction
        // would otherwise wrap to a huge gap and let it through.
        const std::uint64_t since =
            message.at < *last_festival_upload_ ? 0 : message.at - *last_festival_upload_;
        if (since < festival_interval_ms) return std::nullopt;
    }
    const auto kinds = integer_list(message, 0);
    const auto categories = text_list(message, 1);
    const auto names = text_list(message, 2);
    const auto starts = integer_list(message, 3);
    const auto ends = integer_list(message, 4);
    const std::size_t n = names.size();
    // The five lists describe the same events by index, so a single length that differs makes the
    // pairing unreliable and the message is refused.
    if (n == 0 || kinds.size() != n || categories.size() != n || starts.size() != n || ends.size() != n)
        return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        // Times are compared as .NET ticks, so a start before 1970 is refused, as is an event that
        // does not end after it starts. One bad entry rejects the whole list.
        const bool valid = kinds[i] >= 0 && kinds[i] <= 255 && ends[i] > starts[i] &&
                           starts[i] >= unix_epoch_ticks && !detail::trim_white_space(names[i]).empty();
        if (!valid) return std::nullopt;
    }
    auto upload = addressed(UploadKind::festivals, message, connection);
    if (!upload) return std::nullopt;
    core::JsonWriter json(upload->body);
    json.begin_object().key("Events").begin_array();
    for (std::size_t i = 0; i < n; ++i) {
        json.begin_object();
        json.field("Kind", kinds[i]);
        json.field("Category", categories[i]);
        json.field("UniqueName", detail::trim_white_space(names[i]));
        json.field("StartTime", starts[i]);
        json.field("EndTime", ends[i]);
        json.end_object();
    }
    json.end_array().end_object();
    upload->count = n;
    // Set only once an upload has been built, so a message refused above does not start the
    // waiting time.
    last_festival_upload_ = message.at;
    return upload;
}

}  // namespace tq::tqdp
