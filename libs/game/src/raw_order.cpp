#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tq/core/utf8.hpp"
#include "tq/game/raw_order.hpp"

namespace tq::game {

namespace {

// The members that either form reads.
enum class Key : std::uint8_t {
    id,
    reference_id,
    item_type_id,
    item_group_type_id,
    location_id,
    quality_level,
    enchantment_level,
    unit_price_silver,
    amount,
    auction_type,
    has_buyer_fetched,
    expires,
};

// What a member's value must be.
enum class Type : std::uint8_t {
    integer,       // a JSON integer, without fraction or exponent, that fits i64
    byte,          // such an integer from 0 to 255
    number,        // any JSON number that a double can hold
    whole_number,  // a number written as an integer that fits i64
    text,          // a JSON string whose escapes decode to well-formed text
    text_or_null,  // such a string, or null
    boolean,
};

struct Member {
    std::string_view name;
    Key key;
    Type type;
    bool required;
};

// The market events' members, in the order in which their array form lists the values.
constexpr std::array market_event_members = {
    Member{"Id", Key::id, Type::integer, false},
    Member{"ReferenceId", Key::reference_id, Type::text, false},
    Member{"ItemTypeId", Key::item_type_id, Type::text, true},
    Member{"QualityLevel", Key::quality_level, Type::byte, false},
    Member{"EnchantmentLevel", Key::enchantment_level, Type::byte, false},
    Member{"UnitPriceSilver", Key::unit_price_silver, Type::number, true},
    Member{"Amount", Key::amount, Type::integer, true},
    Member{"AuctionType", Key::auction_type, Type::text, true},
    Member{"HasBuyerFetched", Key::has_buyer_fetched, Type::boolean, false},
};

constexpr std::array upload_members = {
    Member{"Id", Key::id, Type::integer, true},
    Member{"ItemTypeId", Key::item_type_id, Type::text, true},
    Member{"ItemGroupTypeId", Key::item_group_type_id, Type::text, true},
    Member{"LocationId", Key::location_id, Type::text_or_null, false},
    Member{"QualityLevel", Key::quality_level, Type::integer, true},
    Member{"EnchantmentLevel", Key::enchantment_level, Type::integer, true},
    Member{"UnitPriceSilver", Key::unit_price_silver, Type::whole_number, true},
    Member{"Amount", Key::amount, Type::integer, true},
    Member{"AuctionType", Key::auction_type, Type::text, true},
    Member{"Expires", Key::expires, Type::text, true},
};

constexpr std::size_t max_members = std::max(market_event_members.size(), upload_members.size());

struct Form {
    std::span<const Member> members;
    std::size_t fewest_array_values;  // 0: objects only
};

Form form_of(OrderForm form) {
    switch (form) {
        case OrderForm::market_event:
            return {market_event_members, market_event_members.size() - 1};
        case OrderForm::upload:
            break;
    }
    return {upload_members, 0};
}

// The member that the integer or the text of a key goes to; nullptr for a key of another type.
std::int64_t* integer_member(RawOrder& o, Key key) {
    switch (key) {
        case Key::id:
            return &o.id;
        case Key::quality_level:
            return &o.quality_level;
        case Key::enchantment_level:
            return &o.enchantment_level;
        case Key::amount:
            return &o.amount;
        default:
            return nullptr;
    }
}

std::string* text_member(RawOrder& o, Key key) {
    switch (key) {
        case Key::reference_id:
            return &o.reference_id;
        case Key::item_type_id:
            return &o.item_type_id;
        case Key::item_group_type_id:
            return &o.item_group_type_id;
        case Key::auction_type:
            return &o.auction_type;
        case Key::expires:
            return &o.expires;
        default:
            return nullptr;
    }
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One JSON number as written: its text and whether it has neither a fraction nor an exponent.
struct NumberText {
    std::string_view text;
    bool integral = false;
};

bool to_i64(const NumberText& n, std::int64_t& out) {
    if (!n.integral) return false;
    const char* end = n.text.data() + n.text.size();
    auto [ptr, ec] = std::from_chars(n.text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Whether a number that no double can hold is too large (else it is too small, and reads as zero).
bool is_too_large(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    std::int64_t lead = 0;  // decimal exponent of the first significant digit
    bool found = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        if (found) ++lead;
        if (text[i] != '0' && !found) found = true;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && is_digit(text[i]); ++i) {
            if (!found) --lead;
            if (text[i] != '0') found = true;
        }
    }
    std::int64_t exponent = 0;
    if (i < text.size()) {  // 'e' or 'E', a sign, digits
        ++i;
        const bool negative = text[i] == '-';
        if (text[i] == '-' || text[i] == '+') ++i;
        for (; i < text.size(); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    return lead + exponent > 0;
}

// Any JSON number as a double; one beyond the range of doubles makes the order unreadable, one too
// small for a double reads as zero.
bool to_double(const NumberText& n, double& out) {
    const char* end = n.text.data() + n.text.size();
    auto [ptr, ec] = std::from_chars(n.text.data(), end, out);
    if (ec == std::errc()) return ptr == end;
    if (ec != std::errc::result_out_of_range || is_too_large(n.text)) return false;
    out = n.text.starts_with('-') ? -0.0 : 0.0;
    return true;
}

// Reads one order text by the JSON grammar, byte by byte and without recursion: the nesting of a
// skipped member is kept on a heap stack, so no input depth reaches the call stack.
class OrderReader {
  public:
    OrderReader(std::string_view text, Form form) : text_(text), form_(form) {}

    std::optional<RawOrder> read() {
        skip_blanks();
        bool ok = false;
        if (peek() == '{') {
            ok = read_object();
        } else if (peek() == '[') {
            ok = read_array();
        }
        skip_blanks();
        if (!ok || pos_ != text_.size()) return std::nullopt;
        return std::move(order_);
    }

  private:
    // The next byte, or NUL at the end (a NUL in the text is invalid wherever it stands).
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    bool eat(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    bool eat(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    void skip_blanks() {
        while (pos_ < text_.size() && is_blank(text_[pos_]))
            ++pos_;
    }

    bool hex4(std::uint32_t& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = peek();
            std::uint32_t digit = 0;
            if (is_digit(c)) {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            out = out * 16 + digit;
            ++pos_;
        }
        return true;
    }

    // A JSON string, decoded into `out` unless it is null (a skipped value). A \u escape of half a
    // surrogate pair is well-formed JSON but has no UTF-8 form: skipped, it is fine; kept, unreadable.
    bool string(std::string* out) {
        if (!eat('"')) return false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                const std::size_t n = tq::core::utf8_sequence_length(text_, pos_);
                if (n == 0) return false;
                if (out) out->append(text_, pos_, n);
                pos_ += n;
                continue;
            }
            if (++pos_ == text_.size()) return false;
            const char e = text_[pos_++];
            char plain = 0;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    plain = e;
                    break;
                case 'b':
                    plain = '\b';
                    break;
                case 'f':
                    plain = '\f';
                    break;
                case 'n':
                    plain = '\n';
                    break;
                case 'r':
                    plain = '\r';
                    break;
                case 't':
                    plain = '\t';
                    break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (!out) continue;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!eat('\\') || !eat('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    append_utf8(*out, cp);
                    continue;
                }
                default:
                    return false;
            }
            if (out) *out += plain;
        }
        return false;  // the text ends inside the string
    }

    bool number(NumberText& n) {
        const std::size_t start = pos_;
        eat('-');
        if (!eat('0')) {
            if (!is_digit(peek())) return false;
            while (is_digit(peek()))
                ++pos_;
        }
        n.integral = true;
        if (eat('.')) {
            n.integral = false;
            if (!is_digit(peek())) return false;
            while (is_digit(peek()))
                ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            n.integral = false;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!is_digit(peek())) return false;
            while (is_digit(peek()))
                ++pos_;
        }
        n.text = text_.substr(start, pos_ - start);
        return true;
    }

    // `"key":` of a member of a skipped object.
    bool member_key() {
        skip_blanks();
        if (!string(nullptr)) return false;
        skip_blanks();
        return eat(':');
    }

    bool skip_scalar() {
        switch (peek()) {
            case '"':
                return string(nullptr);
            case 't':
                return eat("true");
            case 'f':
                return eat("false");
            case 'n':
                return eat("null");
            default: {
                NumberText n;
                return number(n);
            }
        }
    }

    // Skips one well-formed value of any kind and any depth.
    bool skip_value() {
        std::vector<char> closers;  // the closing bracket of every container still open
        for (;;) {
            skip_blanks();
            const char c = peek();
            if (c == '{' || c == '[') {
                ++pos_;
                const char closer = c == '{' ? '}' : ']';
                skip_blanks();
                if (!eat(closer)) {
                    closers.push_back(closer);
                    if (closer == '}' && !member_key()) return false;
                    continue;  // the first element's value
                }
            } else if (!skip_scalar()) {
                return false;
            }
            // A value is complete: close what it completes, or go on to the next element.
            for (;;) {
                if (closers.empty()) return true;
                skip_blanks();
                if (eat(closers.back())) {
                    closers.pop_back();
                    continue;
                }
                if (!eat(',')) return false;
                if (closers.back() == '}' && !member_key()) return false;
                break;
            }
        }
    }

    // The value of one member, of exactly its type.
    bool read_member(const Member& m) {
        switch (m.type) {
            case Type::text: {
                std::string* target = text_member(order_, m.key);
                return target && string(target);
            }
            case Type::text_or_null:
                if (eat("null")) return true;  // the member stays absent
                order_.location_id.emplace();
                return string(&*order_.location_id);
            case Type::boolean:
                if (eat("true")) {
                    order_.has_buyer_fetched = true;
                    return true;
                }
                return eat("false");
            default:
                break;
        }
        NumberText n;
        if (!number(n)) return false;
        OrderPrice& price = order_.unit_price_silver;
        std::int64_t whole = 0;
        switch (m.type) {
            case Type::number:
                if (!to_double(n, price.value)) return false;
                if (to_i64(n, whole)) price.whole = whole;
                return true;
            case Type::whole_number:
                if (!to_i64(n, whole) || !to_double(n, price.value)) return false;
                price.whole = whole;
                return true;
            case Type::integer:
            case Type::byte: {
                std::int64_t* target = integer_member(order_, m.key);
                if (!target || !to_i64(n, *target)) return false;
                return m.type == Type::integer || (*target >= 0 && *target <= 255);
            }
            default:
                return false;
        }
    }

    // The form's member under `key`; the member count when the form reads no such member.
    std::size_t member_index(std::string_view key) const {
        std::size_t i = 0;
        while (i < form_.members.size() && form_.members[i].name != key)
            ++i;
        return i;
    }

    bool read_object() {
        ++pos_;  // '{'
        skip_blanks();
        if (!eat('}')) {
            std::string key;
            for (;;) {
                skip_blanks();
                key.clear();
                if (!string(&key)) return false;
                skip_blanks();
                if (!eat(':')) return false;
                skip_blanks();
                const std::size_t index = member_index(key);
                if (index == form_.members.size()) {
                    if (!skip_value()) return false;
                } else {
                    if (seen_[index]) return false;  // a key given twice
                    seen_[index] = true;
                    if (!read_member(form_.members[index])) return false;
                }
                skip_blanks();
                if (eat('}')) break;
                if (!eat(',')) return false;
            }
        }
        for (std::size_t i = 0; i < form_.members.size(); ++i)
            if (form_.members[i].required && !seen_[i]) return false;
        return true;
    }

    bool read_array() {
        if (form_.fewest_array_values == 0) return false;
        ++pos_;  // '['
        std::size_t count = 0;
        skip_blanks();
        if (!eat(']')) {
            for (;;) {
                skip_blanks();
                if (count == form_.members.size()) return false;  // more values than members
                if (!read_member(form_.members[count++])) return false;
                skip_blanks();
                if (eat(']')) break;
                if (!eat(',')) return false;
            }
        }
        return count >= form_.fewest_array_values;
    }

    std::string_view text_;
    Form form_;
    std::size_t pos_ = 0;
    RawOrder order_;
    std::bitset<max_members> seen_;
};

}  // namespace

std::optional<RawOrder> parse_raw_order(std::string_view text, OrderForm form) {
    return OrderReader(text, form_of(form)).read();
}

}  // namespace tq::game
