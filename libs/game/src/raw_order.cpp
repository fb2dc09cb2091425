#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tq/core/utf8.hpp"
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
    explicit OrderReader(std::string_view text) : text_(text) {}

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

    // The value of one of the nine keys, of exactly its type.
    bool read_field(Field f) {
        switch (f) {
            case f_reference_id:
                return string(&order_.reference_id);
            case f_item_type_id:
                return string(&order_.item_type_id);
            case f_auction_type:
                return string(&order_.auction_type);
            case f_has_buyer_fetched:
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
        std::int64_t v = 0;
        switch (f) {
            case f_id:
                return to_i64(n, order_.id);
            case f_amount:
                return to_i64(n, order_.amount);
            case f_unit_price_silver:
                return to_double(n, order_.unit_price_silver);
            case f_quality_level:
            case f_enchantment_level:
                if (!to_i64(n, v) || v < 0 || v > 255) return false;
                (f == f_quality_level ? order_.quality_level : order_.enchantment_level) =
                    static_cast<std::uint8_t>(v);
                return true;
            default:
                return false;
        }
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
                const Field f = field_of_key(key);
                if (f == f_unknown) {
                    if (!skip_value()) return false;
                } else {
                    if (seen_[f]) return false;  // a key given twice
                    seen_[f] = true;
                    if (!read_field(f)) return false;
                }
                skip_blanks();
                if (eat('}')) break;
                if (!eat(',')) return false;
            }
        }
        return seen_[f_item_type_id] && seen_[f_unit_price_silver] && seen_[f_amount] &&
               seen_[f_auction_type];
    }

    bool read_array() {
        ++pos_;  // '['
        std::size_t count = 0;
        skip_blanks();
        if (!eat(']')) {
            for (;;) {
                skip_blanks();
                if (count == field_count) return false;  // more values than keys
                if (!read_field(static_cast<Field>(count++))) return false;
                skip_blanks();
                if (eat(']')) break;
                if (!eat(',')) return false;
            }
        }
        return count == field_count - 1 || count == field_count;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    RawOrder order_;
    std::bitset<field_count> seen_;
};

}  // namespace

std::optional<RawOrder> parse_raw_order(std::string_view text) {
    return OrderReader(text).read();
}

}  // namespace tq::game
