/*
 * Checks whether an earlier upload has become visible in the public price data. verify_target
 * reduces an order upload to one item, place, quality and best price; check_tqdp_upload takes the
 * last such target from its slot, fetches the matching prices and lets shows_upload compare them.
 * The outcome has three forms: no target to check, an error, or a result saying whether the price
 * was found. The JSON functions at the end write the first and last of these for a caller.
 */
#include "tq/tqdp/read_back.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "tq/core/strict_json.hpp"

namespace {

// The part of an uploaded order that verification needs; the names in its Record must match those
// written by the collector's write_order.
struct Order {
    std::string item_type_id;
    std::string location_id;
    std::int64_t quality_level = 0;
    std::int64_t unit_price_silver = 0;
    std::string auction_type;
};

struct Orders {
    std::vector<Order> orders;
};

// One row of the price answer. The sell and buy sides each carry their own date, and shows_upload
// reads only the side that fits the target.
struct PriceRow {
    std::string item_id;
    std::int64_t quality = 0;
    std::int64_t sell_price_min = 0;
    std::string sell_price_min_date;
    std::int64_t buy_price_max = 0;
    std::string buy_price_max_date;
};

}  // namespace

template <>
struct tq::core::json::Record<Order> {
    static constexpr std::string_view name = "Order";
    static auto fields() {
        return std::array{field<&Order::item_type_id>("ItemTypeId", required),
                          field<&Order::location_id>("LocationId", required),
                          field<&Order::quality_level>("QualityLevel", required),
                          field<&Order::unit_price_silver>("UnitPriceSilver", required),
                          field<&Order::auction_type>("AuctionType", required)};
    }
};

template <>
struct tq::core::json::Record<Orders> {
    static constexpr std::string_view name = "Orders";
    static auto fields() { return std::array{field<&Orders::orders>("Orders", required)}; }
};

template <>
struct tq::core::json::Record<PriceRow> {
    static constexpr std::string_view name = "PriceRow";
    static auto fields() {
        return std::array{field<&PriceRow::item_id>("item_id", required),
                          field<&PriceRow::quality>("quality", required),
                          field<&PriceRow::sell_price_min>("sell_price_min", required),
                          field<&PriceRow::sell_price_min_date>("sell_price_min_date", required),
                          field<&PriceRow::buy_price_max>("buy_price_max", required),
                          field<&PriceRow::buy_price_max_date>("buy_price_max_date", required)};
    }
};

namespace tq::tqdp {

namespace {

// Only uploads whose first order is at one of these locations are verified.
constexpr std::array<std::string_view, 7> market_locations = {"0007", "1002", "2004", "3005",
                                                              "3008", "4002", "5003"};

// The item goes into the query URL unescaped, so this limit on characters keeps it from altering
// the address.
bool is_item_id(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
               c == '_';
    });
}

// Rounds down where C++ division rounds towards zero: -1 / 400 is 0, but this gives -1. The
// divisor must be positive.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 the era is 4, the year in it 369 and the day of that year 306:
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Does not check the length, so at + count must lie within the text. Signs and spaces are refused,
// as only digits pass.
std::optional<std::int64_t> digits(std::string_view text, std::size_t at, std::size_t count) {
    std::int64_t v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

}  // namespace

// The first order decides what is verified. Nullopt means that the upload cannot be checked this
// way, not that it failed.
std::optional<VerifyTarget> verify_target(const Upload& upload) {
    if (upload.kind != UploadKind::orders || upload.server < 1 || upload.server > 3) return std::nullopt;
    Orders body;
    if (!core::json::read(upload.body, body) || body.orders.empty()) return std::nullopt;
    const Order& first = body.orders.front();
    bool is_request = false;
    if (first.auction_type == "request") {
        is_request = true;
    } else if (first.auction_type != "offer") {
        return std::nullopt;
    }
    if (std::find(market_locations.begin(), market_locations.end(), first.location_id) ==
        market_locations.end())
        return std::nullopt;
    if (!is_item_id(first.item_type_id)) return std::nullopt;
    std::int64_t price = first.unit_price_silver;
    // Other orders for the same item, place, quality and type compete for the best price, because
    // the service reports only the highest request and the lowest offer. Offers at 120000 and
    // 100000 give 100000.
    for (const Order& order : body.orders) {
        if (order.item_type_id != first.item_type_id || order.location_id != first.location_id ||
            order.quality_level != first.quality_level || order.auction_type != first.auction_type)
            continue;
        price =
            is_request ? std::max(price, order.unit_price_silver) : std::min(price, order.unit_price_silver);
    }
    return VerifyTarget{first.item_type_id,
                        first.location_id,
                        first.quality_level,
                        price,
                        upload.captured,
                        is_request,
                        static_cast<MarketRegion>(upload.server - 1)};
}

// Returns a copy made under the lock, so the caller can work on it while another thread replaces
// the slot.
std::optional<VerifyTarget> last_verify_target(const LastUploadSlot& slot) {
    std::lock_guard lock(slot.mutex);
    return slot.target;
}

std::string prices_url(const RegionTable& regions, const VerifyTarget& target) {
    return regions[target.region].api_base + "/api/v2/stats/prices/" + target.item +
           "?locations=" + target.location + "&qualities=" + std::to_string(target.quality);
}

core::Result<std::string, std::string> get_text(TqdpClient& client, const std::string& url) {
    auto answer = client.get(url, max_prices_body);
    if (!answer) return core::err("TQDP read failed: " + answer.error());
    if (answer->status >= 400 && answer->status <= 599)
        return core::err("TQDP read failed: " + status_description(answer->status, url));
    return std::move(answer->body);
}

// Reads the first 19 characters, as in "1970-01-02T00:00:10", which gives 86410. Anything after
// them is ignored, and the time is taken as UTC.
std::optional<std::int64_t> parse_utc_seconds(std::string_view text) {
    // The length test comes first, as the fixed offsets here and in digits rely on it.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// True if some row matches item, quality and price and is recent enough. An empty list of rows
// gives false, while unreadable JSON is an error.
core::Result<bool, std::string> shows_upload(const VerifyTarget& target, std::string_view answer) {
    std::vector<PriceRow> rows;
    if (auto read = core::json::read(answer, rows); !read)
        return core::err("Unreadable TQDP answer: " + read.error());
    // Uploaded prices are 10000 times the unit of the answer, with the fraction dropped: 125000 is
    // compared as 12.
    const std::int64_t expected = floor_div(target.price, 10000);
    constexpr std::uint64_t step_ms = 300000;
    // Allows one minute of leeway, then rounds down to a five-minute step, so a row dated at the
    // start of the step still counts. An upload at 1000000 ms gives 940000, then a cutoff of
    // 900000. The comparison avoids wrapping below zero.
    const std::uint64_t earliest = target.uploaded > 60000 ? target.uploaded - 60000 : 0;
    const std::uint64_t cutoff = earliest / step_ms * step_ms;
    return std::any_of(rows.begin(), rows.end(), [&](const PriceRow& row) {
        const std::int64_t price = target.is_request ? row.buy_price_max : row.sell_price_min;
        const std::string& date = target.is_request ? row.buy_price_max_date : row.sell_price_min_date;
        if (row.item_id != target.item || row.quality != target.quality || price != expected) return false;
        const auto seconds = parse_utc_seconds(date);
        // Negative seconds are ruled out before the cast, which would turn them into a huge time
        // that passes the cutoff.
        return seconds && *seconds >= 0 && static_cast<std::uint64_t>(*seconds) * 1000 >= cutoff;
    });
}

std::string tqdp_user_agent(std::string_view version, std::string_view release_page) {
    return "tolvane-manager/" + std::string(version) + " (+" + std::string(release_page) + ")";
}

// An empty optional is a success with nothing to verify, and it returns before a client is built.
// A price that does not show yet is also no error: it gives found = false and a warning if a
// callback is set.
core::Result<std::optional<CheckResult>, std::string> check_tqdp_upload(const CheckInputs& inputs) {
    const auto target = last_verify_target(inputs.slot);
    if (!target) return std::optional<CheckResult>();
    auto client = build_client(inputs.user_agent, inputs.client);
    if (!client) return core::err(client.error());
    // Must come before prices_url, which would otherwise build an address without a host.
    if (inputs.regions[target->region].api_base.empty())
        return core::err("TQDP read failed: no market-data API address is set for " +
                         std::string(region_name(target->region)));
    auto text = get_text(**client, prices_url(inputs.regions, *target));
    if (!text) return core::err(text.error());
    auto found = shows_upload(*target, *text);
    if (!found) return core::err(found.error());
    if (!*found && inputs.warn)
        inputs.warn(log_target,
                    "TQDP does not show the upload of " + target->item + " at " + target->location + " yet");
    return std::optional<CheckResult>(CheckResult{*found, target->item, target->location, target->uploaded});
}

// Writes null when there was nothing to check, which a reader can tell apart from found = false.
void serialize_check_answer(const std::optional<CheckResult>& answer, core::JsonWriter& json) {
    if (!answer) {
        json.null();
        return;
    }
    json.begin_object();
    json.field("found", answer->found);
    json.field("item", answer->item);
    json.field("location", answer->location);
    json.field("at", answer->at);
    json.end_object();
}

std::string check_answer_json(const std::optional<CheckResult>& answer) {
    std::string out;
    core::JsonWriter json(out);
    serialize_check_answer(answer, json);
    return out;
}

}  // namespace tq::tqdp
