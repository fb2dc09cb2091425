#pragma once
// The one streaming writer for outgoing JSON. Keys are written in the order the caller gives them;
// doubles in shortest round-trip form that always shows a fraction or an exponent ("1.0", "0.1", "1e20"),
// non-finite numbers as null. Compact form, or pretty form indented by two spaces.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tq::core {

class JsonWriter {
  public:
    enum class Style { compact, pretty };

    /// Appends to `out`; the writer keeps a reference, so `out` must outlive it.
    explicit JsonWriter(std::string& out, Style style = Style::compact) : out_(out), style_(style) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    /// Writes an object key; the next call writes its value.
    JsonWriter& key(std::string_view name);

    JsonWriter& null();
    JsonWriter& boolean(bool v);
    JsonWriter& number(std::int64_t v);
    JsonWriter& number(std::uint64_t v);
    JsonWriter& number(std::int32_t v) { return number(static_cast<std::int64_t>(v)); }
    JsonWriter& number(std::uint32_t v) { return number(static_cast<std::uint64_t>(v)); }
    JsonWriter& number(std::int16_t v) { return number(static_cast<std::int64_t>(v)); }
    JsonWriter& number(std::uint16_t v) { return number(static_cast<std::uint64_t>(v)); }
    JsonWriter& number(std::uint8_t v) { return number(static_cast<std::uint64_t>(v)); }
    JsonWriter& number(std::int8_t v) { return number(static_cast<std::int64_t>(v)); }
    JsonWriter& number(double v);
    /// A float in its own shortest form (as a float, not widened to double digits).
    JsonWriter& number(float v);
    JsonWriter& string(std::string_view text);
    /// The lower-case hex digits of the bytes, as a string ("" for none).
    JsonWriter& hex(std::span<const std::uint8_t> bytes);
    /// Inserts already-serialized JSON as one value.
    JsonWriter& raw(std::string_view json);

    /// key(name) followed by a value, for the common case.
    template <typename T>
    JsonWriter& field(std::string_view name, const T& v) {
        key(name);
        if constexpr (std::is_same_v<T, bool>) {
            return boolean(v);
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return string(std::string_view(v));
        } else {
            return number(v);
        }
    }

    /// Streams the document: whenever the output holds `threshold` bytes or more, between values and
    /// inside long strings, what it holds is handed to `sink` and the output emptied, so a document of any
    /// size needs less than twice `threshold` bytes of memory. flush() hands on the rest.
    void spill_into(std::function<void(std::string_view)> sink, std::size_t threshold = 65536) {
        sink_ = std::move(sink);
        spill_at_ = threshold;
    }
    /// Hands what the output holds to the sink, if there is one, and empties it.
    void flush();
    /// Bytes in the output plus those handed to the sink: the difference of two readings is what was
    /// written between them.
    std::size_t written() const noexcept { return out_.size() + spilled_; }

  private:
    void before_value();
    void spill_if_full() {
        if (sink_ && out_.size() >= spill_at_) flush();
    }
    void newline_indent();

    struct Level {
        bool is_object;
        bool empty;
    };
    std::string& out_;
    Style style_;
    std::vector<Level> stack_;
    bool after_key_ = false;
    std::function<void(std::string_view)> sink_;
    std::size_t spill_at_ = 0;
    std::size_t spilled_ = 0;
};

/// Shortest round-trip text of a double as the writer prints it ("1.0", "1e20"); non-finite gives "null".
std::string format_double(double v);
/// Same for a float, with the float's own shortest digits.
std::string format_float(float v);
/// Appends `text` as a JSON string literal (quotes and escapes included).
void append_json_string(std::string& out, std::string_view text);

}  // namespace tq::core
