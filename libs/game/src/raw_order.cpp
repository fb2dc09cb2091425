#include <array>
#include <bitset>
#include <cstddef>
#include <limits>

#include <nlohmann/json.hpp>

#include "tq/game/market_orders.hpp"

namespace tq::game {

namespace {

// The nine keys, in the order in which the array form lists their values.
enum Field : std::size_t {
    f_id,
    f_reference_id,
    f_item_type_id,
    f_quality_level,
    f_enchantment_level,
    f_unit_price_silver,
    f_amount,
    f_auction_type,
    f_has_buyer_fetched,
    field_count,
    f_unknown = field_count,
};

constexpr std::array<std::string_view, field_count> field_keys = {
    "Id",     "ReferenceId", "ItemTypeId",      "QualityLevel", "EnchantmentLevel", "UnitPriceSilver",
    "Amount", "AuctionType", "HasBuyerFetched",
};

Field field_of_key(std::string_view key) {
    for (std::size_t i = 0; i < field_count; ++i)
        if (field_keys[i] == key) return static_cast<Field>(i);
    return f_unknown;
}

// SAX handler of one order text. The parser itself walks nesting with its own heap stack; the handler
// only counts depth while it skips a member it does not know, so no input depth reaches the call stack.
// Returning false stops the parse at once: the order is unreadable.
class OrderHandler {
  public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    RawOrder order;

    bool complete() const {
        if (array_form_) return elements_ == field_count - 1 || elements_ == field_count;
        return seen_[f_item_type_id] && seen_[f_unit_price_silver] && seen_[f_amount] &&
               seen_[f_auction_type];
    }

    bool null() { return skipping(); }  // null is accepted for none of the nine keys
    bool boolean(bool v) {
        if (skipping()) return true;
        Field f = target();
        if (f != f_has_buyer_fetched) return false;
        order.has_buyer_fetched = v;
        return true;
    }
    bool number_integer(number_integer_t v) {
        if (skipping()) return true;
        return integer(target(), v);
    }
    bool number_unsigned(number_unsigned_t v) {
        if (skipping()) return true;
        const Field f = target();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return integer(f, static_cast<std::int64_t>(v));
        if (f != f_unit_price_silver) return false;  // beyond every integer key's range
        order.unit_price_silver = static_cast<double>(v);
        return true;
    }
    bool number_float(number_float_t v, const string_t&) {
        if (skipping()) return true;
        // A fraction or an exponent is only acceptable for the price.
        if (target() != f_unit_price_silver) return false;
        order.unit_price_silver = v;
        return true;
    }
    bool string(string_t& v) {
        if (skipping()) return true;
        switch (target()) {
            case f_reference_id:
                order.reference_id = std::move(v);
                return true;
            case f_item_type_id:
                order.item_type_id = std::move(v);
                return true;
            case f_auction_type:
                order.auction_type = std::move(v);
                return true;
            default:
                return false;
        }
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(/*object=*/true); }
    bool start_array(std::size_t) { return open(/*object=*/false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        if (depth_ != 1) return true;  // a key inside a skipped member
        Field f = field_of_key(k);
        if (f != f_unknown) {
            if (seen_[f]) return false;  // a key given twice
            seen_[f] = true;
        }
        member_ = f;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  private:
    // Inside a member that is being skipped (depth 2 and below, or an unknown member at depth 1).
    bool skipping() const { return depth_ > 1 || (depth_ == 1 && !array_form_ && member_ == f_unknown); }

    // The field that the value now being read belongs to (depth 1 only).
    Field target() {
        if (depth_ == 0) return f_unknown;  // a bare scalar is no order
        if (!array_form_) return member_;
        if (elements_ >= field_count) return f_unknown;  // more values than keys
        seen_[elements_] = true;
        return static_cast<Field>(elements_++);
    }

    bool open(bool object) {
        if (depth_ == 0) {
            array_form_ = !object;
            depth_ = 1;
            return true;
        }
        if (!skipping()) return false;  // every one of the nine values is a scalar
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    // An integer without fraction or exponent, for the key `f`.
    bool integer(Field f, std::int64_t v) {
        switch (f) {
            case f_id:
                order.id = v;
                return true;
            case f_amount:
                order.amount = v;
                return true;
            case f_quality_level:
            case f_enchantment_level:
                if (v < 0 || v > 255) return false;
                (f == f_quality_level ? order.quality_level : order.enchantment_level) =
                    static_cast<std::uint8_t>(v);
                return true;
            case f_unit_price_silver:
                order.unit_price_silver = static_cast<double>(v);
                return true;
            default:
                return false;
        }
    }

    std::size_t depth_ = 0;
    bool array_form_ = false;
    Field member_ = f_unknown;
    std::size_t elements_ = 0;
    std::bitset<field_count> seen_;
};

}  // namespace

std::optional<RawOrder> parse_raw_order(std::string_view text) {
    // Only blanks may come before the value; the JSON library would quietly skip a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    OrderHandler handler;
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &handler,
                                              nlohmann::json::input_format_t::json, /*strict=*/true);
    if (!ok || !handler.complete()) return std::nullopt;
    return std::move(handler.order);
}

}  // namespace tq::game
