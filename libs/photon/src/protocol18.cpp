/*
 * Decodes the typed values of a message body into PhotonValue trees. `read_value` picks a reader
 * by type code, and the container readers call back into it for their elements, passing on a
 * growing depth; parameter tables and response bodies are built on the same function. They advance
 * one shared ByteReader, which also holds the budget of values, and the first error ends the whole
 * decode. Depth, budget and size checks come before container storage or deeper recursion, because
 * counts and nesting come from the input.
 */
#include "tq/photon/protocol18.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "tq/core/utf8.hpp"

namespace tq::photon {

namespace {

using tq::core::err;

constexpr PhotonError too_many_values = PhotonError::plain(PhotonErrorKind::TooManyValues);
constexpr PhotonError too_deep = PhotonError::plain(PhotonErrorKind::NestingTooDeep);

// Collects the elements of an Array or the pairs of a Map as they are read. A count comes from the input
// and may be a claim the bytes never back (a dictionary whose entries cost no byte is limited only by
// the value budget), so storage starts small and doubles up to the count: what a failed read leaves
// allocated follows the elements actually read. A container that succeeds ends with exactly its count.
template <typename Element>
class Collector {
  public:
    explicit Collector(std::uint64_t count)
        : count_(count), storage_(make(std::min(count, first_capacity))) {}

    // At most `count` elements may be added: once the capacity equals the count, growing makes no
    // more room.
    void add(Element element) {
        if (size_ == capacity_) grow();
        elements()[size_++] = std::move(element);
    }
    /// The container of the elements added, which are all `count` of them.
    PhotonValue finish() && { return std::move(storage_); }

  private:
    static constexpr std::uint64_t first_capacity = 1024;

    static PhotonValue make(std::uint64_t n) {
        if constexpr (std::is_same_v<Element, PhotonPair>) {
            return PhotonValue::make_map(n);
        } else {
            return PhotonValue::make_array(n);
        }
    }
    static std::span<Element> elements_of(PhotonValue& value) noexcept {
        if constexpr (std::is_same_v<Element, PhotonPair>) {
            return value.as_map();
        } else {
            return value.as_array();
        }
    }
    std::span<Element> elements() noexcept { return elements_of(storage_); }
    void grow() {
        // For a count of 3000 the capacity goes 1024, 2048, 3000, so the last storage has no spare
        // elements.
        capacity_ = std::min(count_, 2 * capacity_);
        PhotonValue larger = make(capacity_);
        std::move(elements().begin(), elements().end(), elements_of(larger).begin());
        storage_ = std::move(larger);
    }

    std::uint64_t count_;
    PhotonValue storage_;
    // Has to equal the size `storage_` was made with, and is computed from `count_`, which must
    // therefore stay declared before it.
    std::uint64_t capacity_ = std::min(count_, first_capacity);
    std::uint64_t size_ = 0;
};

using tq::core::is_valid_utf8;
using tq::core::utf8_step;
using tq::core::Utf8Step;

// Seven bits per byte, lowest group first, with the top bit set while more bytes follow: AC 02
// gives 44 + 2 * 128 = 300.
PhotonResult<std::uint32_t> read_varint32(ByteReader& reader) {
    std::uint32_t value = 0;
    for (unsigned i = 0;; ++i) {
        auto byte = reader.read_u8();
        if (!byte) return err(byte.error());
        // Four bytes have filled 28 bits, so the fifth may add only four more. The limit also
        // refuses a fifth byte with its top bit set, which keeps the loop to five bytes.
        if (i == 4 && *byte > 0x0F)
            return err(PhotonError::plain(PhotonErrorKind::CompressedIntegerTooLarge));
        value |= static_cast<std::uint32_t>(*byte & 0x7Fu) << (7 * i);
        if ((*byte & 0x80u) == 0) return value;
    }
}

PhotonResult<std::uint64_t> read_varint64(ByteReader& reader) {
    std::uint64_t value = 0;
    for (unsigned i = 0;; ++i) {
        auto byte = reader.read_u8();
        if (!byte) return err(byte.error());
        // The tenth byte has room for bit 63 alone; anything above 1 would be lost in the shift or
        // ask for an eleventh byte.
        if (i == 9 && *byte > 0x01)
            return err(PhotonError::plain(PhotonErrorKind::CompressedIntegerTooLarge));
        value |= static_cast<std::uint64_t>(*byte & 0x7Fu) << (7 * i);
        if ((*byte & 0x80u) == 0) return value;
    }
}

// The lowest bit is the sign: even numbers halve, odd ones become negative, so 0, 1, 2, 3 stand
// for 0, -1, 1, -2.
std::int32_t unzigzag32(std::uint32_t u) noexcept {
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1u)));
}
std::int64_t unzigzag64(std::uint64_t u) noexcept {
    return static_cast<std::int64_t>((u >> 1) ^ (0ull - (u & 1ull)));
}

// Counts are limited to 2^31 - 1, as a larger one turns negative in the cast. Callers rely on this
// when they multiply a count by up to 8 in 64 bits without an overflow check.
PhotonResult<std::uint64_t> read_count(ByteReader& reader) {
    auto raw = read_varint32(reader);
    if (!raw) return err(raw.error());
    auto count = static_cast<std::int32_t>(*raw);
    if (count < 0) return err(PhotonError::plain(PhotonErrorKind::InvalidCount));
    return static_cast<std::uint64_t>(count);
}

PhotonResult<PhotonValue> read_string(ByteReader& reader) {
    auto n = read_count(reader);
    if (!n) return err(n.error());
    auto bytes = reader.read_bytes(*n);
    if (!bytes) return err(bytes.error());
    // Valid text is taken straight from the input; the copy with replacements is built only for
    // malformed bytes, so malformed text does not fail the message.
    if (is_valid_utf8(*bytes)) {
        return PhotonValue::make_string(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    std::string text;
    append_utf8_lossy(text, *bytes);
    return PhotonValue::make_string(text);
}

PhotonResult<PhotonValue> read_custom_payload(ByteReader& reader) {
    auto n = read_count(reader);
    if (!n) return err(n.error());
    // Gives an oversized payload its own error kind and makes sure the bytes are there for the
    // read below, which is why its result is used unchecked.
    if (*n > reader.remaining()) return err(PhotonError::plain(PhotonErrorKind::InvalidCustomSize));
    auto bytes = reader.read_bytes(*n);
    return PhotonValue::make_bytes(*bytes);
}

// `make` decides the type and sign, so one read serves the bool, byte and small integer codes.
template <typename Make>
PhotonResult<PhotonValue> read_u8_as(ByteReader& reader, Make make) {
    auto v = reader.read_u8();
    if (!v) return err(v.error());
    return make(*v);
}

template <typename Make>
PhotonResult<PhotonValue> read_u16_as(ByteReader& reader, Make make) {
    auto v = reader.read_u16_le();
    if (!v) return err(v.error());
    return make(*v);
}

PhotonResult<PhotonValue> read_object_array(ByteReader& reader, std::uint64_t depth) {
    auto n = read_count(reader);
    if (!n) return err(n.error());
    // Each element needs at least its type code.
    if (*n > reader.remaining()) return err(PhotonError::truncated(*n, reader.remaining()));
    // Paid in advance for the storage; each element pays again in `read_value`. An array of three
    // nulls costs 1 for itself, 3 here and 3 for its elements, 7 in all.
    if (!reader.take_budget(*n)) return err(too_many_values);
    Collector<PhotonValue> array(*n);
    for (std::uint64_t i = 0; i < *n; ++i) {
        auto code = reader.read_u8();
        if (!code) return err(code.error());
        auto value = read_value(reader, *code, depth + 1);
        if (!value) return err(value.error());
        array.add(std::move(*value));
    }
    return std::move(array).finish();
}

// An entry is a key and then a value, each with its own type code. The array reader for code 85
// calls this directly, so the nesting limit is applied by `read_value` on the entries.
PhotonResult<PhotonValue> read_hashtable(ByteReader& reader, std::uint64_t depth) {
    auto n = read_count(reader);
    if (!n) return err(n.error());
    // Each entry needs at least its two type codes.
    if (2 * *n > reader.remaining()) return err(PhotonError::truncated(2 * *n, reader.remaining()));
    if (!reader.take_budget(*n)) return err(too_many_values);
    Collector<PhotonPair> map(*n);
    for (std::uint64_t i = 0; i < *n; ++i) {
        PhotonPair pair;
        for (PhotonValue* slot : {&pair.key, &pair.value}) {
            auto code = reader.read_u8();
            if (!code) return err(code.error());
            auto value = read_value(reader, *code, depth + 1);
            if (!value) return err(value.error());
            *slot = std::move(*value);
        }
        map.add(std::move(pair));
    }
    return std::move(map).finish();
}

// Codes read once from a header and applied to all entries, and in an array of dictionaries to all
// its maps.
struct DictionaryTypes {
    std::uint8_t key = 0;    // 0: each key brings its own type code
    std::uint8_t value = 0;  // 0: each value brings its own type code
};

PhotonResult<DictionaryTypes> read_dictionary_types(ByteReader& reader, std::uint64_t depth) {
    // The header recurses without passing through `read_value`, so it needs a depth check of its
    // own: headers that keep giving 20 as the value code would otherwise nest as deep as the input
    // is long.
    if (depth > max_value_depth) return err(too_deep);
    auto key = reader.read_u8();
    if (!key) return err(key.error());
    auto value = reader.read_u8();
    if (!value) return err(value.error());
    DictionaryTypes types{*key, *value};
    if (types.value == 20) {
        // The values' own headers follow with each value; this one is read and dropped.
        auto nested = read_dictionary_types(reader, depth + 1);
        if (!nested) return err(nested.error());
    } else if (types.value == 64) {
        // Skips the run of 64s and also takes the byte that ends it, which is dropped; the values
        // then bring their own codes. After key 7 and value 64, the bytes 64 and 3 are consumed
        // and the result is {7, 0}.
        for (;;) {
            auto more = reader.read_u8();
            if (!more) return err(more.error());
            if (*more != 64) break;
        }
        types.value = 0;
    }
    return types;
}

// Zero has its special meaning only in the header: an entry that brings code 0 itself is refused
// by `read_value` as not implemented.
PhotonResult<PhotonValue> read_typed_entry(ByteReader& reader, std::uint8_t header_code,
                                           std::uint64_t depth) {
    std::uint8_t code = header_code;
    if (code == 0) {
        auto own = reader.read_u8();
        if (!own) return err(own.error());
        code = *own;
    }
    return read_value(reader, code, depth);
}

PhotonResult<PhotonValue> read_dictionary_entries(ByteReader& reader, DictionaryTypes types,
                                                  std::uint64_t depth) {
    auto n = read_count(reader);
    if (!n) return err(n.error());
    // The remaining bytes cannot bound this count, because with key code 30 and value code 27 an
    // entry takes no bytes at all; the budget does it instead.
    if (!reader.take_budget(*n)) return err(too_many_values);
    Collector<PhotonPair> map(*n);
    for (std::uint64_t i = 0; i < *n; ++i) {
        auto key = read_typed_entry(reader, types.key, depth + 1);
        if (!key) return err(key.error());
        auto value = read_typed_entry(reader, types.value, depth + 1);
        if (!value) return err(value.error());
        map.add(PhotonPair{std::move(*key), std::move(*value)});
    }
    return std::move(map).finish();
}

PhotonResult<PhotonValue> read_dictionary(ByteReader& reader, std::uint64_t depth) {
    auto types = read_dictionary_types(reader, depth);
    if (!types) return err(types.error());
    return read_dictionary_entries(reader, *types, depth);
}

// One header serves all the maps, each of which then brings its own count.
PhotonResult<PhotonValue> read_dictionary_array(ByteReader& reader, std::uint64_t depth) {
    auto types = read_dictionary_types(reader, depth);
    if (!types) return err(types.error());
    auto n = read_count(reader);
    if (!n) return err(n.error());
    // Each map needs at least one byte for its count. No budget is taken for the maps themselves,
    // so this check is what bounds their number.
    if (*n > reader.remaining()) return err(PhotonError::truncated(*n, reader.remaining()));
    Collector<PhotonValue> array(*n);
    for (std::uint64_t i = 0; i < *n; ++i) {
        auto map = read_dictionary_entries(reader, *types, depth + 1);
        if (!map) return err(map.error());
        array.add(std::move(*map));
    }
    return std::move(array).finish();
}

// Fills an array of n elements, each read by `read_one`.
template <typename ReadOne>
PhotonResult<PhotonValue> fill_array(std::uint64_t n, ReadOne read_one) {
    Collector<PhotonValue> array(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        auto value = read_one();
        if (!value) return err(value.error());
        array.add(std::move(*value));
    }
    return std::move(array).finish();
}

PhotonResult<PhotonValue> read_typed_array(ByteReader& reader, std::uint8_t code, std::uint64_t depth) {
    auto n_read = read_count(reader);
    if (!n_read) return err(n_read.error());
    std::uint64_t n = *n_read;
    if (!reader.take_budget(n)) return err(too_many_values);
    // The default asks one byte per element, the least that a string, a varint, a custom payload
    // or a hashtable takes.
    std::uint64_t needed = n;
    switch (code) {
        case 66:
            needed = (n + 7) / 8;
            break;
        case 68:
            needed = 2 * n;
            break;
        case 69:
            needed = 4 * n;
            break;
        case 70:
            needed = 8 * n;
            break;
        default:
            break;
    }
    // After this check the fixed-size reads below have their bytes, so the cases for bits, bytes,
    // floats and doubles use the results unchecked.
    if (needed > reader.remaining()) return err(PhotonError::truncated(needed, reader.remaining()));

    switch (code) {
        case 66: {
            auto bits = reader.read_bytes(needed);
            PhotonValue array = PhotonValue::make_array(n);
            auto elements = array.as_array();
            for (std::uint64_t i = 0; i < n; ++i) {
                // Packed lowest bit first: element 10 is bit 2 of byte 1, and eleven elements take
                // (11 + 7) / 8 = 2 bytes.
                elements[i] = PhotonValue::make_bool((unsigned{(*bits)[i / 8]} >> (i % 8) & 1u) != 0);
            }
            return array;
        }
        case 67:
            return PhotonValue::make_bytes(*reader.read_bytes(n));
        case 68:
            return fill_array(n, [&] {
                return read_u16_as(reader, [](std::uint16_t v) {
                    return PhotonValue::make_short(static_cast<std::int16_t>(v));
                });
            });
        case 69:
            return fill_array(n, [&]() -> PhotonResult<PhotonValue> {
                return PhotonValue::make_float(*reader.read_f32_le());
            });
        case 70:
            return fill_array(n, [&]() -> PhotonResult<PhotonValue> {
                return PhotonValue::make_double(*reader.read_f64_le());
            });
        case 71:
            return fill_array(n, [&] { return read_string(reader); });
        case 73:
            return fill_array(n, [&]() -> PhotonResult<PhotonValue> {
                auto v = read_varint32(reader);
                if (!v) return err(v.error());
                return PhotonValue::make_int(unzigzag32(*v));
            });
        case 74:
            return fill_array(n, [&]() -> PhotonResult<PhotonValue> {
                auto v = read_varint64(reader);
                if (!v) return err(v.error());
                return PhotonValue::make_long(unzigzag64(*v));
            });
        case 83: {
            auto custom_code = reader.read_u8();  // the custom type's code, not kept
            if (!custom_code) return err(custom_code.error());
            // The code above is read once for the array; the elements bring only a size and their
            // bytes.
            return fill_array(n, [&] { return read_custom_payload(reader); });
        }
        case 85:
            return fill_array(n, [&] { return read_hashtable(reader, depth + 1); });
        default:
            return err(PhotonError::type_code_not_implemented(code));
    }
}

// Both branches put the parameter values at depth + 2, though the two body readers count the
// levels differently. Bytes left over are not an error here, unlike in a message of its own: they
// belong to whatever follows the nested one.
PhotonResult<PhotonValue> read_nested_message(ByteReader& reader, std::uint8_t code, std::uint64_t depth) {
    PhotonMessage message;
    if (code == 25) {
        auto body = read_response_body(reader, depth + 1);
        if (!body) return err(body.error());
        message.kind = MessageKind::Response;
        message.code = body->code;
        message.return_code = body->return_code;
        message.debug_message = std::move(body->debug_message);
        message.parameters = std::move(body->parameters);
    } else {
        auto body = read_code_and_table(reader, depth);
        if (!body) return err(body.error());
        // The caller passes only 24, 25 or 26, so the code left over here is 26.
        message.kind = code == 24 ? MessageKind::Request : MessageKind::Event;
        message.code = body->code;
        message.parameters = std::move(body->parameters);
    }
    return PhotonValue::make_message(std::move(message));
}

}  // namespace

void append_utf8_lossy(std::string& out, std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Each malformed step yields one U+FFFD. The loop relies on a step length of at least 1 to
        // move forward.
        Utf8Step step = utf8_step(bytes.data() + i, bytes.size() - i);
        if (step.valid) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), step.length);
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += step.length;
    }
}

PhotonResult<PhotonValue> read_value(ByteReader& reader, std::uint8_t type_code, std::uint64_t depth) {
    // Both limits are tested before the code is looked at, so values that take no bytes, such as a
    // null, are paid for too.
    if (depth > max_value_depth) return err(too_deep);
    if (!reader.take_budget(1)) return err(too_many_values);
    // Here the size follows the type code at once, whereas code 19 has a separate byte for the
    // custom type in between. Either way the code is not kept in the value.
    if (type_code >= 128 && type_code <= 228) return read_custom_payload(reader);

    switch (type_code) {
        case 2:
            return read_u8_as(reader, [](std::uint8_t v) { return PhotonValue::make_bool(v != 0); });
        case 3:
            return read_u8_as(reader, [](std::uint8_t v) { return PhotonValue::make_byte(v); });
        case 4:
            return read_u16_as(reader, [](std::uint16_t v) {
                return PhotonValue::make_short(static_cast<std::int16_t>(v));
            });
        case 5: {
            auto v = reader.read_f32_le();
            if (!v) return err(v.error());
            return PhotonValue::make_float(*v);
        }
        case 6: {
            auto v = reader.read_f64_le();
            if (!v) return err(v.error());
            return PhotonValue::make_double(*v);
        }
        case 7:
            return read_string(reader);
        case 8:
            return PhotonValue::make_null();
        case 9: {
            auto v = read_varint32(reader);
            if (!v) return err(v.error());
            return PhotonValue::make_int(unzigzag32(*v));
        }
        case 10: {
            auto v = read_varint64(reader);
            if (!v) return err(v.error());
            return PhotonValue::make_long(unzigzag64(*v));
        }
        // Codes 11 to 18 keep the sign in the code and only the magnitude in the bytes: code 12
        // with byte 5 is -5, and code 14 with bytes 2C 01 is -300.
        case 11:
            return read_u8_as(reader, [](std::uint8_t v) { return PhotonValue::make_int(v); });
        case 12:
            return read_u8_as(reader, [](std::uint8_t v) { return PhotonValue::make_int(-std::int32_t{v}); });
        case 13:
            return read_u16_as(reader, [](std::uint16_t v) { return PhotonValue::make_int(v); });
        case 14:
            return read_u16_as(reader,
                               [](std::uint16_t v) { return PhotonValue::make_int(-std::int32_t{v}); });
        case 15:
            return read_u8_as(reader, [](std::uint8_t v) { return PhotonValue::make_long(v); });
        case 16:
            return read_u8_as(reader,
                              [](std::uint8_t v) { return PhotonValue::make_long(-std::int64_t{v}); });
        case 17:
            return read_u16_as(reader, [](std::uint16_t v) { return PhotonValue::make_long(v); });
        case 18:
            return read_u16_as(reader,
                               [](std::uint16_t v) { return PhotonValue::make_long(-std::int64_t{v}); });
        case 19: {
            auto custom_code = reader.read_u8();  // the custom type's code, not kept
            if (!custom_code) return err(custom_code.error());
            return read_custom_payload(reader);
        }
        case 20:
            return read_dictionary(reader, depth);
        case 21:
            return read_hashtable(reader, depth);
        case 23:
        case 64:
            return read_object_array(reader, depth);
        case 24:
        case 25:
        case 26:
            return read_nested_message(reader, type_code, depth);
        case 27:
            // Codes 27 to 34 are whole values in themselves and read nothing further.
            return PhotonValue::make_bool(false);
        case 28:
            return PhotonValue::make_bool(true);
        case 29:
            return PhotonValue::make_short(0);
        case 30:
            return PhotonValue::make_int(0);
        case 31:
            return PhotonValue::make_long(0);
        case 32:
            return PhotonValue::make_float(0.0f);
        case 33:
            return PhotonValue::make_double(0.0);
        case 34:
            return PhotonValue::make_byte(0);
        case 66:
        case 67:
        case 68:
        case 69:
        case 70:
        case 71:
        case 73:
        case 74:
        case 83:
        case 85:
            return read_typed_array(reader, type_code, depth);
        case 84:
            return read_dictionary_array(reader, depth);
        default:
            return err(PhotonError::type_code_not_implemented(type_code));
    }
}

// Entries are a one-byte key, a type code and a value. The count is a single byte, so at most 255
// entries are reserved and a claim the input does not back costs little.
PhotonResult<ParameterMap> read_parameter_table(ByteReader& reader, std::uint64_t depth) {
    auto count = reader.read_u8();
    if (!count) return err(count.error());
    ParameterMap table;
    table.reserve(*count);
    for (unsigned i = 0; i < *count; ++i) {
        auto key = reader.read_u8();
        if (!key) return err(key.error());
        auto code = reader.read_u8();
        if (!code) return err(code.error());
        auto value = read_value(reader, *code, depth + 1);
        if (!value) return err(value.error());
        table.set(*key, std::move(*value));
    }
    return table;
}

PhotonResult<CodeAndTable> read_code_and_table(ByteReader& reader, std::uint64_t depth) {
    auto code = reader.read_u8();
    if (!code) return err(code.error());
    auto table = read_parameter_table(reader, depth + 1);
    if (!table) return err(table.error());
    return CodeAndTable{*code, std::move(*table)};
}

// Reads the code, a two-byte return code, one value with its type code, and the parameter table,
// in that order. Return code bytes FF FF give -1.
PhotonResult<ResponseBody> read_response_body(ByteReader& reader, std::uint64_t depth) {
    ResponseBody body;
    auto code = reader.read_u8();
    if (!code) return err(code.error());
    body.code = *code;
    auto return_code = reader.read_u16_le();
    if (!return_code) return err(return_code.error());
    body.return_code = static_cast<std::int16_t>(*return_code);
    auto debug_code = reader.read_u8();
    if (!debug_code) return err(debug_code.error());
    auto debug = read_value(reader, *debug_code, depth + 1);
    if (!debug) return err(debug.error());
    // A value of another type is dropped, yet it had to be decoded to find where the table starts.
    if (debug->is(PhotonTag::String)) body.debug_message = std::string(debug->as_string());
    auto table = read_parameter_table(reader, depth);
    if (!table) return err(table.error());
    body.parameters = std::move(*table);
    return body;
}

}  // namespace tq::photon
