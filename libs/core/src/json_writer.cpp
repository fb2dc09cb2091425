/*
 * Builds JSON text piece by piece into one buffer, compact or indented. A value first passes
 * through before_value, which places the comma and line break its surroundings need; a stack of
 * open containers remembers whether each still is empty. A key writes its own separator and sets a
 * flag so that the value after it adds none. With a sink set, the buffer is handed over in parts,
 * and long strings and byte runs are cut into slices. Nesting is the caller's duty: a key or an
 * end call needs an open container.
 */
#include "tq/core/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "tq/core/hex.hpp"

namespace tq::core {

namespace {

// Lays out shortest digits the way round-trip printers conventionally do: plain notation for
// moderate magnitudes (always with a fraction), scientific beyond. `max_plain` is 16 for doubles
// and 13 for floats.
template <typename F>
void append_shortest(std::string& out, F v, int max_plain) {
    // JSON has no NaN or infinity. Tested before the sign, so negative infinity is plain null as
    // well.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // signbit also catches negative zero, which comes out as "-0.0".
    if (std::signbit(v)) {
        out += '-';
        v = -v;
    }
    if (v == 0) {
        out += "0.0";
        return;
    }
    // Everything is laid out on the stack and appended once: no temporary string per number.
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same value.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    // sci looks like "d.ddde±xx" or "de±xx".
    std::size_t e_pos = sci.find('e');
    char digit_buf[32];
    std::size_t length = 0;
    for (std::size_t i = 0; i < e_pos; ++i)
        if (sci[i] != '.') digit_buf[length++] = sci[i];
    std::string_view digits(digit_buf, length);
    std::string_view exponent = sci.substr(e_pos + 1);
    // from_chars accepts a minus sign but no plus, so "+02" would otherwise leave the exponent at
    // 0.
    if (!exponent.empty() && exponent[0] == '+') exponent.remove_prefix(1);
    int exp10 = 0;
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), exp10);
    int kk = exp10 + 1;                     // 10^(kk-1) <= v < 10^kk
    int k = kk - static_cast<int>(length);  // v = digits * 10^k
    if (k >= 0 && kk <= max_plain) {
        // No digit falls after the point. 150 has digits "15", kk = 3 and k = 1, giving "15", one
        // zero and ".0".
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_plain) {
        // The point falls among the digits: 12.5 has digits "125" and kk = 2, so it splits into
        // "12" and "5".
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // Small values get -kk zeros after the point: 0.00123 has kk = -2, giving "0.", "00" and
        // "123". The smallest power of ten written this way is 0.00001, with kk = -4.
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        // Outside the plain range: for a double, 1e15 is still plain, while 1e16 has kk = 17 and
        // prints as "1e16". No ".0" is added to a single digit here.
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        char exp_buf[8];
        auto written = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, kk - 1);
        out.append(exp_buf, written.ptr);
    }
}

}  // namespace

std::string format_double(double v) {
    std::string s;
    append_shortest(s, v, 16);
    return s;
}

std::string format_float(float v) {
    std::string s;
    append_shortest(s, v, 13);
    return s;
}

namespace {

// The body of a JSON string literal, without its quotes. Escapes go byte by byte, so a text may be
// written in slices cut anywhere.
void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    // Clean bytes are copied a stretch at a time, when an escape or the end is reached. Bytes from
    // 0x80 up pass unchanged, so UTF-8 is neither checked nor altered.
    std::size_t run = 0;  // start of the current stretch that needs no escaping
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(text, run, text.size() - run);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    append_escaped(out, text);
    out += '"';
}

void JsonWriter::flush() {
    // Without a sink the buffer is the whole result and must stay.
    if (!sink_ || out_.empty()) return;
    sink_(out_);
    // Counted before the clear, so the bytes already handed over still enter the total.
    spilled_ += out_.size();
    out_.clear();
}

void JsonWriter::newline_indent() {
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
}

void JsonWriter::before_value() {
    spill_if_full();
    // key has already written the separator, so its value follows on the same line.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A value outside any container has no separator before it.
    if (stack_.empty()) return;
    Level& top = stack_.back();
    if (!top.empty) out_ += ',';
    top.empty = false;
    if (style_ == Style::pretty) newline_indent();
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // Needs an open object, as the stack is read unchecked.
    Level& top = stack_.back();
    if (!top.empty) out_ += ',';
    top.empty = false;
    if (style_ == Style::pretty) newline_indent();
    append_json_string(out_, name);
    out_ += style_ == Style::pretty ? ": " : ":";
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    stack_.push_back({true, true});
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    // Read before the pop, which discards it. The line break comes after the pop, so the closing
    // brace lines up with the parent's depth; an empty object stays "{}".
    bool empty = stack_.back().empty;
    stack_.pop_back();
    if (style_ == Style::pretty && !empty) newline_indent();
    out_ += '}';
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    stack_.push_back({false, true});
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    bool empty = stack_.back().empty;
    stack_.pop_back();
    if (style_ == Style::pretty && !empty) newline_indent();
    out_ += ']';
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::number(std::int64_t v) {
    before_value();
    // The longest 64-bit integer takes 20 characters, sign included.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
    return *this;
}

JsonWriter& JsonWriter::number(std::uint64_t v) {
    before_value();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
    return *this;
}

JsonWriter& JsonWriter::number(double v) {
    before_value();
    append_shortest(out_, v, 16);
    return *this;
}

JsonWriter& JsonWriter::number(float v) {
    before_value();
    append_shortest(out_, v, 13);
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    before_value();
    if (!sink_) {
        append_json_string(out_, text);
        return *this;
    }
    // With a sink the quotes are written here and the body goes out in slices of at most spill_at_
    // bytes, so a long text need not gather in the buffer. A slice may end inside a UTF-8
    // character, as the escaping works on single bytes.
    out_ += '"';
    while (!text.empty()) {
        std::string_view slice = text.substr(0, spill_at_);
        append_escaped(out_, slice);
        text.remove_prefix(slice.size());
        spill_if_full();
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::hex(std::span<const std::uint8_t> bytes) {
    before_value();
    out_ += '"';
    // Halved because each byte becomes two digits, and at least 1 so that every round shortens the
    // rest. Without a sink everything is one slice.
    const std::size_t slice = sink_ ? std::max<std::size_t>(1, spill_at_ / 2) : bytes.size();
    while (!bytes.empty()) {
        std::span<const std::uint8_t> part = bytes.first(std::min(slice, bytes.size()));
        for (std::uint8_t b : part)
            append_hex(out_, b);
        bytes = bytes.subspan(part.size());
        spill_if_full();
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    before_value();
    // Copied as it stands: the caller must pass one complete JSON value.
    out_ += json;
    return *this;
}

}  // namespace tq::core
