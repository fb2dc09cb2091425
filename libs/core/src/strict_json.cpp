/*
 * Reads JSON text straight into typed targets, without building a document tree. The parser sends
 * events to a driver, which keeps a stack of open containers and finds for each value a slot: a
 * reader and the address it stores to. Readers accept a value or return false with a message, to
 * which the driver adds line and column; the first fault ends the read. Record readers choose the
 * slot for each member by its key, and unknown members go to a reader that discards them.
 */
#include "tq/core/strict_json.hpp"

#include <charconv>
#include <iterator>
#include <nlohmann/json.hpp>

namespace tq::core::json {

namespace {

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        // Only quotes and backslashes are escaped, as this is for error messages; a line break
        // passes through raw.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

template <typename N>
std::string number_text(N n) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

/// An iterator over the text that publishes how far the parser has read, so faults found in the records
/// can say where they are.
class TrackingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // The parser copies its iterators. All copies share one mirror, so advancing any of them
    // updates the driver's read position.
    TrackingIterator(const char* at, const char** mirror) : at_(at), mirror_(mirror) {}
    reference operator*() const { return *at_; }
    TrackingIterator& operator++() {
        ++at_;
        *mirror_ = at_;
        return *this;
    }
    TrackingIterator operator++(int) {
        auto old = *this;
        // Goes through the prefix form so that the mirror moves here too.
        ++*this;
        return old;
    }
    bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const TrackingIterator& other) const { return at_ != other.at_; }

  private:
    const char* at_;
    const char** mirror_;
};

/// The SAX handler: routes each parser event to the reader of the value it belongs to.
class Driver {
  public:
    using json = nlohmann::json;

    // The text is only viewed, so it must outlive the driver.
    Driver(std::string_view text, Slot root) : text_(text), read_to_(text.data()), root_(root) {}

    Result<void, std::string> run() {
        // The parser would skip a byte-order mark; a JSON text has none.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            return err(std::string("byte-order mark at line 1 column 1"));
        TrackingIterator first(text_.data(), &read_to_);
        TrackingIterator last(text_.data() + text_.size(), &read_to_);
        try {
            // The result is not needed: a refused event or a syntax error has already left its
            // text in error_.
            json::sax_parse(first, last, this, nlohmann::json::input_format_t::json, /*strict=*/true);
        } catch (const json::exception& e) {
            // A fault already noted is more exact than the exception that ends the parse.
            if (error_.empty()) fail(e.what());
        }
        // The parser takes a NUL byte for the end of the text, so a text with one can pass with bytes left
        // unread. A NUL anywhere inside the value is already a fault, so the first one stands after it.
        if (error_.empty()) {
            // Offsets count the bytes read, the faulty one included, hence the + 1: in a text of
            // "1", NUL and "x" the NUL is at index 1 and reported as column 2.
            if (const auto nul = text_.find('\0'); nul != std::string_view::npos)
                fail_at("trailing characters", nul + 1);
        }
        if (!error_.empty()) return err(std::move(error_));
        return {};
    }

    // --- nlohmann SAX interface ---
    bool null() {
        // A literal, string or bracket ends on its own last byte, so these events set the
        // lookahead back to 0 after an earlier number may have left it at 1.
        lookahead_ = 0;
        Scalar v;
        return deliver(v);
    }
    bool boolean(bool b) {
        lookahead_ = 0;
        Scalar v;
        v.kind = Scalar::Kind::boolean;
        v.boolean = b;
        return deliver(v);
    }
    bool number_integer(json::number_integer_t n) {
        note_number_read();
        Scalar v;
        v.kind = Scalar::Kind::integer;
        v.integer = n;
        return deliver(v);
    }
    bool number_unsigned(json::number_unsigned_t n) {
        note_number_read();
        Scalar v;
        v.kind = Scalar::Kind::unsigned_integer;
        v.unsigned_integer = n;
        return deliver(v);
    }
    bool number_float(json::number_float_t d, const std::string& literal) {
        note_number_read();
        Scalar v;
        v.kind = Scalar::Kind::real;
        v.real = d;
        // The source text goes along with the number, so messages can quote it as written and
        // IntegerReader can tell an oversized integer from a fraction.
        v.literal = literal;
        return deliver(v);
    }
    bool string(std::string& s) {
        lookahead_ = 0;
        Scalar v;
        v.kind = Scalar::Kind::string;
        // Points at the parser's own string, which StringReader may empty by moving from it.
        v.string = &s;
        return deliver(v);
    }
    bool binary(json::binary_t&) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) {
        lookahead_ = 0;
        return open(true);
    }
    bool key(std::string& k) {
        lookahead_ = 0;
        Frame& top = stack_.back();
        // The reader of the open object picks the slot for this key's value and leaves it in
        // pending_, where next_slot takes it for the event that follows.
        return check(top.slot.reader->member(top, k, pending_, scratch_));
    }
    bool end_object() {
        lookahead_ = 0;
        Frame& top = stack_.back();
        // Closed before the pop, because the reader still needs the frame, for instance to see
        // which fields were present.
        if (!check(top.slot.reader->close_object(top, scratch_))) return false;
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        lookahead_ = 0;
        return open(false);
    }
    bool end_array() {
        lookahead_ = 0;
        Frame& top = stack_.back();
        if (!check(top.slot.reader->close_array(top, scratch_))) return false;
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        lookahead_ = 0;
        // Once the root value has begun and no container is open, whatever the parser rejects
        // stands after a finished value.
        if (root_done_ && stack_.empty()) return fail_at("trailing characters", position);
        // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 1, column 2: what";
        // keep only "what" and add the position in our own form.
        std::string_view what = e.what();
        // A message without ": " is kept whole.
        if (auto colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
        return fail_at(what, position);
    }

  private:
    /// The parser reads one character past a number to find its end; faults in the number should point
    /// at its last digit.
    void note_number_read() {
        // Nothing has been read yet, so there is no previous byte to look at.
        if (read_to_ == text_.data()) return;
        const char last = read_to_[-1];
        const bool in_number = (last >= '0' && last <= '9') || last == '.' || last == 'e' || last == 'E' ||
                               last == '+' || last == '-';
        // In "[12," the comma has been read when the number arrives: 4 bytes read less 1 gives
        // column 3, the digit 2.
        lookahead_ = in_number ? 0 : 1;  // a number that runs to the end of the text has no lookahead
    }

    /// Where the next value goes: the root, the member named by the last key, or a new array element.
    bool next_slot(Slot& slot) {
        if (stack_.empty()) {
            slot = root_;
            root_done_ = true;
            return true;
        }
        Frame& top = stack_.back();
        if (top.array) {
            // The array's reader is asked anew for each element, so it can make room for it and
            // give its address.
            return check(top.slot.reader->element(top, slot, scratch_));
        }
        // Set by the key event that comes before every member value.
        slot = pending_;
        return true;
    }

    // Finds the slot first, then lets its reader judge and store the value.
    bool deliver(Scalar& v) {
        Slot slot;
        if (!next_slot(slot)) return false;
        return check(slot.reader->scalar(slot.target, v, scratch_));
    }

    bool open(bool object) {
        Slot slot;
        if (!next_slot(slot)) return false;
        // Checked before the push, so exactly max_depth containers may be open at once; the next
        // one fails before its reader is called.
        if (stack_.size() >= static_cast<std::size_t>(max_depth)) return fail("recursion limit exceeded");
        // The push may move the frames in memory, so the slot was copied out beforehand and the
        // top is fetched again afterwards. Readers must not keep a Frame's address between events.
        stack_.push_back(Frame{slot, !object, 0});
        Frame& top = stack_.back();
        return check(object ? slot.reader->open_object(top, scratch_)
                            : slot.reader->open_array(top, scratch_));
    }

    bool check(bool ok) {
        if (ok) return true;
        // scratch_ is not cleared between calls, so a reader that returns false must have set its
        // message.
        return fail(scratch_);
    }

    bool fail(std::string_view what) {
        // Bytes read so far, less the one character read past a number.
        return fail_at(what, static_cast<std::size_t>(read_to_ - text_.data()) - lookahead_);
    }

    bool fail_at(std::string_view what, std::size_t offset) {
        // The first fault stays. The false result travels back to the parser, which then stops.
        if (!error_.empty()) return false;
        // The parser may count the end of the text as one more character; the clamp keeps the scan
        // below inside the text.
        offset = std::min(offset, text_.size());
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        const std::size_t column = offset - line_start;
        error_ = std::string(what);
        error_ += " at line " + number_text(line) + " column " + number_text(column);
        return false;
    }

    std::string_view text_;
    const char* read_to_;
    std::size_t lookahead_ = 0;  // 1 while the event is a number whose end the parser found by reading on
    Slot root_;
    bool root_done_ = false;
    // Starts with a real reader, so the slot never holds a null one.
    Slot pending_{&skip_reader(), nullptr};
    std::vector<Frame> stack_;
    std::string scratch_;
    std::string error_;
};

// Accepts anything and stores nothing. It names itself as the reader of nested values, so a whole
// subtree is dropped, though its syntax and depth are still checked by the parser and the driver.
// Having no state, one instance serves every use.
class SkipReader final : public ValueReader {
  public:
    std::string_view expected() const override { return "any value"; }
    bool scalar(void*, Scalar&, std::string&) const override { return true; }
    bool open_object(Frame&, std::string&) const override { return true; }
    bool member(Frame&, std::string&, Slot& value, std::string&) const override {
        value = Slot{this, nullptr};
        return true;
    }
    bool close_object(Frame&, std::string&) const override { return true; }
    bool open_array(Frame&, std::string&) const override { return true; }
    bool element(Frame&, Slot& value, std::string&) const override {
        value = Slot{this, nullptr};
        return true;
    }
    bool close_array(Frame&, std::string&) const override { return true; }
};

bool is_integer_literal(std::string_view text) {
    // "1e3" and "2.0" count as reals even though their values are whole.
    return text.find_first_of(".eE") == std::string_view::npos;
}

}  // namespace

std::string describe_scalar(const Scalar& value) {
    switch (value.kind) {
        case Scalar::Kind::null:
            return "null";
        case Scalar::Kind::boolean:
            return std::string("boolean `") + (value.boolean ? "true" : "false") + "`";
        case Scalar::Kind::integer:
            return "integer `" + number_text(value.integer) + "`";
        case Scalar::Kind::unsigned_integer:
            return "integer `" + number_text(value.unsigned_integer) + "`";
        case Scalar::Kind::real:
            // The literal as written, so 1.50 is not shown as 1.5.
            return "floating point `" + std::string(value.literal) + "`";
        case Scalar::Kind::string:
            return "string " + quote(value.string ? *value.string : std::string());
    }
    return "value";
}

const ValueReader& skip_reader() {
    // Built on first use, so it is ready even for readers set up during static initialisation.
    static const SkipReader reader;
    return reader;
}

// The target must be of the type the reader casts to. Values are stored as they are read, so a
// failed read can leave the target partly filled.
Result<void, std::string> read(std::string_view text, const ValueReader& reader, void* target) {
    Driver driver(text, Slot{&reader, target});
    return driver.run();
}

// ---- defaults: every hook rejects its kind of value -----------------------------------------------------

bool ValueReader::invalid_type(std::string_view found, std::string& error) const {
    // Gives for example "invalid type: null, expected any value". The result is false in every
    // case, so that hooks can return it directly.
    error = "invalid type: ";
    error += found;
    error += ", expected ";
    error += expected();
    return false;
}

// A reader overrides the hooks for the kinds it accepts and falls back on these for the rest. One
// that accepts open_object must also override member and close_object, and likewise for arrays, or
// the read fails there.
bool ValueReader::scalar(void*, Scalar& value, std::string& error) const {
    return invalid_type(describe_scalar(value), error);
}
bool ValueReader::open_object(Frame&, std::string& error) const {
    return invalid_type("map", error);
}
bool ValueReader::member(Frame&, std::string&, Slot&, std::string& error) const {
    return invalid_type("map", error);
}
bool ValueReader::close_object(Frame&, std::string& error) const {
    return invalid_type("map", error);
}
bool ValueReader::open_array(Frame&, std::string& error) const {
    return invalid_type("sequence", error);
}
bool ValueReader::element(Frame&, Slot&, std::string& error) const {
    return invalid_type("sequence", error);
}
bool ValueReader::close_array(Frame&, std::string& error) const {
    return invalid_type("sequence", error);
}

// ---- scalar readers -------------------------------------------------------------------------------------

bool StringReader::scalar(void* target, Scalar& value, std::string& error) const {
    // On a match the text is moved out, leaving the parser's string unspecified; on a mismatch it
    // is untouched, since the message quotes it.
    if (value.kind != Scalar::Kind::string) return ValueReader::scalar(target, value, error);
    *static_cast<std::string*>(target) = std::move(*value.string);
    return true;
}

bool BoolReader::scalar(void* target, Scalar& value, std::string& error) const {
    if (value.kind != Scalar::Kind::boolean) return ValueReader::scalar(target, value, error);
    *static_cast<bool*>(target) = value.boolean;
    return true;
}

bool DoubleReader::scalar(void* target, Scalar& value, std::string& error) const {
    double& out = *static_cast<double*>(target);
    switch (value.kind) {
        case Scalar::Kind::integer:
            // Integers are welcome where a double is wanted, but beyond 2^53 they may be rounded:
            // 9007199254740993 has no exact double.
            out = static_cast<double>(value.integer);
            return true;
        case Scalar::Kind::unsigned_integer:
            out = static_cast<double>(value.unsigned_integer);
            return true;
        case Scalar::Kind::real:
            out = value.real;
            return true;
        default:
            return ValueReader::scalar(target, value, error);
    }
}

bool IntegerReader::scalar(void* target, Scalar& value, std::string& error) const {
    bool fits = false;
    std::int64_t v = 0;
    if (value.kind == Scalar::Kind::integer) {
        v = value.integer;
        // The sign is tested before the cast, which would turn a negative into a huge number. With
        // limits 0 and 255, -1 fails at min_ and 256 at max_.
        fits = v >= min_ && (v < 0 || static_cast<std::uint64_t>(v) <= max_);
    } else if (value.kind == Scalar::Kind::unsigned_integer) {
        // Passed on as its bit pattern, which the store of a u64 member turns back; every narrower
        // width has max_ below 2^63, so the value is also exact as i64.
        fits = value.unsigned_integer <= max_;
        // For a u64 member 18446744073709551615 travels as -1.
        v = static_cast<std::int64_t>(value.unsigned_integer);
    } else if (value.kind == Scalar::Kind::real && is_integer_literal(value.literal)) {
        // An integer literal too large for 64 bits arrives as a real number.
        error = "invalid value: integer `" + std::string(value.literal) + "`, expected ";
        error += name_;
        return false;
    } else {
        // Reals with a point or exponent end here, so 1.0 is refused for an integer as a wrong
        // type, not as out of range.
        return ValueReader::scalar(target, value, error);
    }
    if (!fits) {
        error = "invalid value: " + describe_scalar(value) + ", expected ";
        error += name_;
        return false;
    }
    // Reached only by values within the limits, so a store to a narrower member loses nothing.
    store_(target, v);
    return true;
}

// Keeps the pointer to the words without copying them, so the array must outlive the reader. The
// list for error messages is built once here, as "one of `a`, `b`".
WordReader::WordReader(const std::string_view* words, std::size_t count, void (*store)(void*, std::size_t))
    : expected_("one of "), words_(words), count_(count), store_(store) {
    for (std::size_t i = 0; i < count_; ++i) {
        if (i > 0) expected_ += ", ";
        expected_ += '`';
        expected_ += words_[i];
        expected_ += '`';
    }
}

bool WordReader::scalar(void* target, Scalar& value, std::string& error) const {
    if (value.kind != Scalar::Kind::string) return ValueReader::scalar(target, value, error);
    for (std::size_t i = 0; i < count_; ++i) {
        if (words_[i] == *value.string) {
            // The store gets the word's index, not its text, so the order of the words must match
            // what the store function expects. The comparison is exact, case included.
            store_(target, i);
            return true;
        }
    }
    error = "unknown variant `" + *value.string + "`, expected " + expected_;
    return false;
}

// ---- records --------------------------------------------------------------------------------------------

RecordReader::RecordReader(std::string_view name, std::vector<FieldDef> fields)
    : expected_("struct " + std::string(name)), fields_(std::move(fields)) {}

bool RecordReader::open_object(Frame& frame, std::string&) const {
    // One bit per field marks those already met. The mask has 64 bits, so a record may list at
    // most 64 fields.
    frame.seen = 0;
    return true;
}

bool RecordReader::member(Frame& frame, std::string& key, Slot& value, std::string& error) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FieldDef& f = fields_[i];
        if (f.key != key) continue;
        // The field at index 2 has bit 4.
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (frame.seen & bit) {
            error = "duplicate field `" + key + "`";
            return false;
        }
        frame.seen |= bit;
        // Turns the address of the record into that of the member, where the field's reader will
        // store.
        value = Slot{f.reader, f.address(frame.slot.target)};
        return true;
    }
    // Unknown keys are no fault, and a repeated unknown key is not noticed either.
    value = Slot{&skip_reader(), nullptr};
    return true;
}

bool RecordReader::close_object(Frame& frame, std::string& error) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // With fields 0 and 2 met the mask is 5, so a required field 1 is reported. The first gap
        // in list order is named; an absent field that is not required keeps what the target held
        // before.
        if (fields_[i].presence == required && !(frame.seen & (std::uint64_t{1} << i))) {
            error = "missing field `" + std::string(fields_[i].key) + "`";
            return false;
        }
    }
    return true;
}

}  // namespace tq::core::json
