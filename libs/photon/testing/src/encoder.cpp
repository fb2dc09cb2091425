/*
 * Turns value trees, messages, commands and datagrams into bytes, with Writer as the growing
 * buffer behind them. A message body runs through write_message_body and write_parameter_table
 * into write_value, which recurses through the array, map and nested message writers. A command
 * function then wraps the finished body, and datagram joins the commands. Numbers in bodies are
 * little-endian or compressed, while the headers of commands, fragments and datagrams are
 * big-endian. One generator is shared by the whole recursion, so adding or dropping a draw changes
 * the later choices for the same seed.
 */
#include "tq/photon/testing/encoder.hpp"

#include <algorithm>
#include <bit>

#include "tq/core/byte_order.hpp"
#include "tq/core/hex.hpp"
#include "tq/photon/datagram.hpp"

namespace tq::photon::testing {

Writer& Writer::u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
}
// The local array has to be exactly as wide as the value, and raw copies it before it goes out of
// scope. 0x1234 becomes 34 12 here and 12 34 in u16_be.
Writer& Writer::u16_le(std::uint16_t v) {
    std::uint8_t b[2];
    tq::core::store_le(b, v);
    return raw(b);
}
Writer& Writer::u16_be(std::uint16_t v) {
    std::uint8_t b[2];
    tq::core::store_be(b, v);
    return raw(b);
}
Writer& Writer::u32_le(std::uint32_t v) {
    std::uint8_t b[4];
    tq::core::store_le(b, v);
    return raw(b);
}
Writer& Writer::u32_be(std::uint32_t v) {
    std::uint8_t b[4];
    tq::core::store_be(b, v);
    return raw(b);
}
Writer& Writer::u64_le(std::uint64_t v) {
    std::uint8_t b[8];
    tq::core::store_le(b, v);
    return raw(b);
}
// Writes the bit pattern, not a converted number, so negative zero and NaN payloads come through
// unchanged.
Writer& Writer::f32_le(float v) {
    return u32_le(std::bit_cast<std::uint32_t>(v));
}
Writer& Writer::f64_le(double v) {
    return u64_le(std::bit_cast<std::uint64_t>(v));
}
// `data` must not view this Writer's own `bytes`: growing the vector can move the storage that the
// span points at.
Writer& Writer::raw(std::span<const std::uint8_t> data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}
// Widening does not change the output, because the loop in varint64 stops once the rest fits in
// seven bits. A 32-bit value takes at most 5 bytes.
Writer& Writer::varint32(std::uint32_t v) {
    return varint64(v);
}
// Seven bits per byte, lowest first, with the high bit set on all but the last. 300 (0x12C) gives
// 0xAC, then 300 >> 7 = 2 gives 0x02. Zero skips the loop and still writes one byte; the largest
// values take 10.
Writer& Writer::varint64(std::uint64_t v) {
    while (v >= 0x80) {
        // Setting 0x80 overwrites bit 7 of `v` in this byte, but the shift is by seven, so that
        // bit comes back as the lowest one of the next byte.
        bytes.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
}
// Moves the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. The shift is done on the unsigned copy, where the top bit drops out without
// signed overflow.
Writer& Writer::zigzag32(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    return varint32((u << 1) ^ (v < 0 ? 0xFFFFFFFFu : 0u));
}
Writer& Writer::zigzag64(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    // The mask needs all 64 bits set; a 32-bit one would leave the upper half of a negative number
    // unflipped.
    return varint64((u << 1) ^ (v < 0 ? ~std::uint64_t{0} : 0u));
}
// The count is in bytes, not characters, so a two-byte UTF-8 letter counts as 2.
Writer& Writer::string(std::string_view text) {
    count(static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

namespace {

// Picks one of `choices` (the first without a generator).
template <typename T>
T pick(const EncodeOptions& options, std::initializer_list<T> choices) {
    // The list must not be empty. A single choice returns without a draw and leaves the generator
    // where it was.
    if (!options.random || choices.size() == 1) return *choices.begin();
    std::uniform_int_distribution<std::size_t> d(0, choices.size() - 1);
    return *(choices.begin() + d(*options.random));
}

// False without a generator, which keeps the fixed encoding on the plain branch. Callers test the
// value first, so a draw is spent only where the alternative form is possible.
bool chance(const EncodeOptions& options) {
    return options.random && ((*options.random)() & 1u);
}

// True for an empty list as well, so an empty array may take any of the typed forms in
// write_array.
bool all_of_tag(std::span<const PhotonValue> items, PhotonTag tag) {
    return std::all_of(items.begin(), items.end(), [tag](const PhotonValue& v) { return v.is(tag); });
}

void write_message_body(Writer& out, const PhotonMessage& message, const EncodeOptions& options);

// Length and bytes without a type code. Single custom values and the elements of a custom-type
// array share it, as the array names its type once for all elements.
void write_custom_payload(Writer& out, std::span<const std::uint8_t> bytes) {
    out.count(static_cast<std::uint32_t>(bytes.size())).raw(bytes);
}

// Collects the codes that can hold `v`, picks one, then writes the payload that belongs to it. The
// short forms carry the sign in the code and the magnitude in the bytes: -200 can be 9 with zigzag
// 399, 12 with the byte 200, or 14 with C8 00.
void write_int(Writer& out, std::int32_t v, const EncodeOptions& options) {
    std::vector<std::uint8_t> codes{9};
    // Zero passes every test below too, so it can take any of the six forms; code 30 has no
    // payload.
    if (v == 0) codes.push_back(30);
    if (v >= 0 && v <= 255) codes.push_back(11);
    if (v <= 0 && v >= -255) codes.push_back(12);
    if (v >= 0 && v <= 65535) codes.push_back(13);
    if (v <= 0 && v >= -65535) codes.push_back(14);
    std::uint8_t code = options.random ? codes[(*options.random)() % codes.size()] : codes[0];
    out.u8(code);
    // Negating in 64 bits avoids the overflow that INT32_MIN would cause in 32. The narrowing
    // casts below lose nothing, because a short code is in the list only when the magnitude fits.
    auto magnitude = static_cast<std::uint32_t>(v < 0 ? -static_cast<std::int64_t>(v) : v);
    switch (code) {
        case 9:
            out.zigzag32(v);
            break;
        case 11:
        case 12:
            out.u8(static_cast<std::uint8_t>(magnitude));
            break;
        case 13:
        case 14:
            out.u16_le(static_cast<std::uint16_t>(magnitude));
            break;
        default:
            break;
    }
}

// The 64-bit twin of write_int, with its own set of codes. The two sets must stay apart, since the
// code is what tells a long 5 from an int 5 after decoding.
void write_long(Writer& out, std::int64_t v, const EncodeOptions& options) {
    std::vector<std::uint8_t> codes{10};
    if (v == 0) codes.push_back(31);
    if (v >= 0 && v <= 255) codes.push_back(15);
    if (v <= 0 && v >= -255) codes.push_back(16);
    if (v >= 0 && v <= 65535) codes.push_back(17);
    if (v <= 0 && v >= -65535) codes.push_back(18);
    std::uint8_t code = options.random ? codes[(*options.random)() % codes.size()] : codes[0];
    out.u8(code);
    // Subtracting from zero in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63
    // has no signed 64-bit form.
    std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    switch (code) {
        case 10:
            out.zigzag64(v);
            break;
        case 15:
        case 16:
            out.u8(static_cast<std::uint8_t>(magnitude));
            break;
        case 17:
        case 18:
            out.u16_le(static_cast<std::uint16_t>(magnitude));
            break;
        default:
            break;
    }
}

// Keys and values each bring their own type code, so mixed kinds are fine. The caller writes any
// code for the table itself: write_map puts 21 in front, while an array of code 85 names it once
// for all elements.
void write_hashtable_entries(Writer& out, std::span<const PhotonPair> pairs, const EncodeOptions& options) {
    out.count(static_cast<std::uint32_t>(pairs.size()));
    for (const PhotonPair& pair : pairs) {
        write_value(out, pair.key, options);
        write_value(out, pair.value, options);
    }
}

// The code with which every element of `values` can be written without its own type code, or 0.
std::uint8_t shared_code(const std::vector<const PhotonValue*>& values) {
    // With no entries there is no kind to share, and front() below needs at least one element.
    if (values.empty()) return 0;
    PhotonTag tag = values.front()->tag();
    for (const PhotonValue* v : values)
        if (!v->is(tag)) return 0;
    switch (tag) {
        case PhotonTag::Byte:
            return 3;
        case PhotonTag::Short:
            return 4;
        case PhotonTag::Int:
            return 9;
        case PhotonTag::Long:
            return 10;
        case PhotonTag::String:
            return 7;
        case PhotonTag::Double:
            return 6;
        case PhotonTag::Null:
            return 8;
        // Bool, Float, Bytes and the container kinds end here, so their entries keep their own
        // type codes. Maps as dictionary values are picked out separately in write_map.
        default:
            return 0;
    }
}

// A value whose type code is already known to the reader.
void write_bare(Writer& out, std::uint8_t code, const PhotonValue& v) {
    // The cases have to match the codes that shared_code returns. A code added there but not here
    // would write no bytes, and the reader would take the next entry for this value.
    switch (code) {
        case 3:
            out.u8(v.as_byte());
            break;
        case 4:
            out.u16_le(static_cast<std::uint16_t>(v.as_short()));
            break;
        case 9:
            out.zigzag32(v.as_int());
            break;
        case 10:
            out.zigzag64(v.as_long());
            break;
        case 7:
            out.string(v.as_string());
            break;
        case 6:
            out.f64_le(v.as_double());
            break;
        default:
            break;  // 8: Null has no bytes
    }
}

// Dictionary entries after the type header (count, then keys and values with or without type codes).
void write_dictionary_entries(Writer& out, std::span<const PhotonPair> pairs, std::uint8_t key_code,
                              std::uint8_t value_code, const EncodeOptions& options) {
    // Both codes must be the ones already announced in the header. 0 sends an entry through
    // write_value with its own type code, and any other code leaves the type out.
    out.count(static_cast<std::uint32_t>(pairs.size()));
    for (const PhotonPair& pair : pairs) {
        if (key_code == 0) {
            write_value(out, pair.key, options);
        } else {
            write_bare(out, key_code, pair.key);
        }
        if (value_code == 0) {
            write_value(out, pair.value, options);
        } else if (value_code == 20) {
            // Every value is a whole dictionary with its own header, but no type code.
            out.u8(0).u8(0);
            // The inner codes are 0 to agree with the two zero bytes just written, so the inner
            // entries carry their own type codes.
            write_dictionary_entries(out, pair.value.as_map(), 0, 0, options);
        } else {
            write_bare(out, value_code, pair.value);
        }
    }
}

// Form 0 is a hashtable (21), also used without a generator. Forms 1 and 2 are dictionaries (20):
// form 1 leaves every entry its own type code, form 2 names the key and value types once wherever
// all of them agree.
void write_map(Writer& out, const PhotonValue& value, const EncodeOptions& options) {
    auto pairs = value.as_map();
    int form = options.random ? static_cast<int>((*options.random)() % 3) : 0;
    if (form == 0) {
        out.u8(21);
        write_hashtable_entries(out, pairs, options);
        return;
    }
    out.u8(20);
    std::vector<const PhotonValue*> keys, values;
    for (const PhotonPair& pair : pairs) {
        keys.push_back(&pair.key);
        values.push_back(&pair.value);
    }
    std::uint8_t key_code = form == 2 ? shared_code(keys) : 0;
    std::uint8_t value_code = form == 2 ? shared_code(values) : 0;
    // The emptiness test matters because all_of is true for no elements, which would make an empty
    // map look like a map of maps.
    bool all_maps = !values.empty() && std::all_of(values.begin(), values.end(), [](const PhotonValue* v) {
        return v->is(PhotonTag::Map);
    });
    // Example: {1: {}} with an int key becomes 20, then 9 20 0 0 as types, count 1, the key as
    // zigzag 2, and for the inner map 0 0 and count 0.
    if (form == 2 && value_code == 0 && all_maps) {
        // A value type of 20 brings a nested header that the reader drops.
        out.u8(key_code).u8(20).u8(0).u8(0);
        write_dictionary_entries(out, pairs, key_code, 20, options);
        return;
    }
    if (value_code == 0 && chance(options)) {
        // A value type of 64, with any further 64s and one more byte, means "own type codes" too.
        out.u8(key_code).u8(64).u8(64).u8(7);
    } else {
        out.u8(key_code).u8(value_code);
    }
    write_dictionary_entries(out, pairs, key_code, value_code, options);
}

// Codes 23 and 64 write each element with its own type code and suit any mix. The typed codes join
// the choice only when all elements have the matching kind, since their elements are written bare
// and the reader learns the kind from the array's code alone.
void write_array(Writer& out, const PhotonValue& value, const EncodeOptions& options) {
    auto items = value.as_array();
    const auto n = static_cast<std::uint32_t>(items.size());
    std::vector<std::uint8_t> codes{23, 64};
    if (options.random) {
        if (all_of_tag(items, PhotonTag::Bool)) codes.push_back(66);
        if (all_of_tag(items, PhotonTag::Short)) codes.push_back(68);
        if (all_of_tag(items, PhotonTag::Float)) codes.push_back(69);
        if (all_of_tag(items, PhotonTag::Double)) codes.push_back(70);
        if (all_of_tag(items, PhotonTag::String)) codes.push_back(71);
        if (all_of_tag(items, PhotonTag::Int)) codes.push_back(73);
        if (all_of_tag(items, PhotonTag::Long)) codes.push_back(74);
        if (all_of_tag(items, PhotonTag::Bytes)) codes.push_back(83);
        if (all_of_tag(items, PhotonTag::Map)) {
            codes.push_back(84);
            codes.push_back(85);
        }
    }
    std::uint8_t code = options.random ? codes[(*options.random)() % codes.size()] : codes[0];
    out.u8(code);
    // This form is handled before the shared count below because its two type bytes stand between
    // the array code and the count.
    if (code == 84) {
        out.u8(0).u8(0);  // key and value types: each brings its own
        out.count(n);
        for (const PhotonValue& item : items)
            write_dictionary_entries(out, item.as_map(), 0, 0, options);
        return;
    }
    out.count(n);
    switch (code) {
        case 66: {
            // One bit per element, lowest bit first, rounded up to whole bytes. Ten elements take
            // (10 + 7) / 8 = 2 bytes, and element 9 lands in bit 1 of the second; unused bits stay
            // 0.
            std::vector<std::uint8_t> bits((n + 7) / 8, 0);
            for (std::uint32_t i = 0; i < n; ++i)
                if (items[i].as_bool())
                    bits[i / 8] = static_cast<std::uint8_t>(bits[i / 8] | (1u << (i % 8)));
            out.raw(bits);
            break;
        }
        case 68:
            for (const auto& item : items)
                out.u16_le(static_cast<std::uint16_t>(item.as_short()));
            break;
        case 69:
            for (const auto& item : items)
                out.f32_le(item.as_float());
            break;
        case 70:
            for (const auto& item : items)
                out.f64_le(item.as_double());
            break;
        case 71:
            for (const auto& item : items)
                out.string(item.as_string());
            break;
        case 73:
            for (const auto& item : items)
                out.zigzag32(item.as_int());
            break;
        case 74:
            for (const auto& item : items)
                out.zigzag64(item.as_long());
            break;
        case 83:
            // Unlike the type bytes of code 84, this one follows the count, and it is written even
            // when there are no elements.
            out.u8(1);  // the custom type's code
            for (const auto& item : items)
                write_custom_payload(out, item.as_bytes());
            break;
        case 85:
            for (const auto& item : items)
                write_hashtable_entries(out, item.as_map(), options);
            break;
        default:
            // Codes 23 and 64 arrive here. The options are passed on, so elements of one array may
            // each pick a different form.
            for (const auto& item : items)
                write_value(out, item, options);
    }
}

// Shared by encode_body and by messages nested in values, which differ only in what they put in
// front. Return code and debug text are written for responses alone, so the same fields set on a
// request or event are not encoded.
void write_message_body(Writer& out, const PhotonMessage& message, const EncodeOptions& options) {
    out.u8(message.code);
    if (message.kind == MessageKind::Response) {
        out.u16_le(static_cast<std::uint16_t>(message.return_code.value_or(0)));
        // An unset text and an empty one give the same bytes.
        const std::string& debug = message.debug_message ? *message.debug_message : std::string();
        if (debug.empty() && chance(options)) {
            write_value(out, PhotonValue::make_null(), options);  // any non-text debug value reads as ""
        } else {
            out.u8(7).string(debug);
        }
    }
    write_parameter_table(out, message.parameters, options);
}

}  // namespace

// Writes the type code and payload of one value. Where an alternative form exists, it is used only
// if it decodes to the same kind and value; a constant such as 34 for a zero byte replaces both
// code and payload.
void write_value(Writer& out, const PhotonValue& value, const EncodeOptions& options) {
    switch (value.tag()) {
        case PhotonTag::Null:
            out.u8(8);
            break;
        case PhotonTag::Bool: {
            int form = options.random ? static_cast<int>((*options.random)() % 2) : 0;
            if (form == 0) {
                out.u8(2).u8(value.as_bool() ? 1 : 0);
            } else {
                out.u8(value.as_bool() ? 28 : 27);
            }
            break;
        }
        case PhotonTag::Byte:
            if (value.as_byte() == 0 && chance(options)) {
                out.u8(34);
            } else {
                out.u8(3).u8(value.as_byte());
            }
            break;
        case PhotonTag::Short:
            if (value.as_short() == 0 && chance(options)) {
                out.u8(29);
            } else {
                out.u8(4).u16_le(static_cast<std::uint16_t>(value.as_short()));
            }
            break;
        case PhotonTag::Int:
            write_int(out, value.as_int(), options);
            break;
        case PhotonTag::Long:
            write_long(out, value.as_long(), options);
            break;
        case PhotonTag::Float:
            // Compares bits because -0.0 == 0.0 is true: a plain comparison would let negative
            // zero take the constant and lose its sign. The double case below does the same.
            if (std::bit_cast<std::uint32_t>(value.as_float()) == 0 && chance(options)) {
                out.u8(32);
            } else {
                out.u8(5).f32_le(value.as_float());
            }
            break;
        case PhotonTag::Double:
            if (std::bit_cast<std::uint64_t>(value.as_double()) == 0 && chance(options)) {
                out.u8(33);
            } else {
                out.u8(6).f64_le(value.as_double());
            }
            break;
        case PhotonTag::String:
            out.u8(7).string(value.as_string());
            break;
        case PhotonTag::Bytes: {
            // 67 is the plain byte array and comes first as the fixed choice. The others are
            // custom types: 19 puts a type byte before the length, while 128 and 228 go straight
            // on to it.
            std::uint8_t form = pick<std::uint8_t>(options, {67, 19, 128, 228});
            if (form == 67) {
                out.u8(67).count(static_cast<std::uint32_t>(value.as_bytes().size())).raw(value.as_bytes());
            } else if (form == 19) {
                out.u8(19).u8(42);
                write_custom_payload(out, value.as_bytes());
            } else {
                out.u8(form);
                write_custom_payload(out, value.as_bytes());
            }
            break;
        }
        case PhotonTag::Array:
            write_array(out, value, options);
            break;
        case PhotonTag::Map:
            write_map(out, value, options);
            break;
        case PhotonTag::Message: {
            const PhotonMessage& message = value.as_message();
            // A nested message is marked by these type codes instead of the signature and type
            // byte that encode_body writes.
            out.u8(message.kind == MessageKind::Request    ? 24
                   : message.kind == MessageKind::Response ? 25
                                                           : 26);
            write_message_body(out, message, options);
            break;
        }
    }
}

// Keys are single raw bytes without a type code, unlike map keys, which may be any value.
void write_parameter_table(Writer& out, const ParameterMap& table, const EncodeOptions& options) {
    out.u8(static_cast<std::uint8_t>(table.size()));
    for (const Parameter& p : table) {
        out.u8(p.key);
        write_value(out, p.value, options);
    }
}

Bytes encode_body(const PhotonMessage& message, const EncodeOptions& options) {
    Writer out;
    out.u8(0xF3);
    out.u8(message.kind == MessageKind::Request ? 2 : message.kind == MessageKind::Response ? 3 : 4);
    write_message_body(out, message, options);
    // A member of a local is not moved on return by itself, so the explicit move saves copying the
    // buffer.
    return std::move(out.bytes);
}

PhotonMessage make_message(MessageKind kind, std::uint8_t code, std::vector<Parameter> parameters,
                           std::int16_t return_code, std::string debug_message) {
    PhotonMessage message;
    message.kind = kind;
    message.code = code;
    for (Parameter& p : parameters)
        message.parameters.set(p.key, std::move(p.value));
    // For requests and events the last two arguments are ignored and the fields stay unset.
    if (kind == MessageKind::Response) {
        message.return_code = return_code;
        message.debug_message = std::move(debug_message);
    }
    return message;
}

Bytes command(std::uint8_t type, std::uint8_t channel, std::uint32_t sequence,
              std::span<const std::uint8_t> payload) {
    Writer out;
    out.u8(type).u8(channel).u8(0).u8(0);
    // The length covers the header too: a payload of 5 bytes announces 17.
    out.u32_be(static_cast<std::uint32_t>(payload.size() + 12)).u32_be(sequence);
    out.raw(payload);
    return std::move(out.bytes);
}

Bytes reliable_command(std::uint8_t channel, std::uint32_t sequence, std::span<const std::uint8_t> body) {
    return command(command_reliable, channel, sequence, body);
}

// The unreliable sequence number goes in front of the body as part of the payload, so it counts
// towards the length: a body of 5 bytes announces 4 + 5 + 12 = 21.
Bytes unreliable_command(std::uint8_t channel, std::uint32_t sequence, std::uint32_t unreliable_sequence,
                         std::span<const std::uint8_t> body) {
    Writer payload;
    payload.u32_be(unreliable_sequence).raw(body);
    return command(command_unreliable, channel, sequence, payload.bytes);
}

Bytes fragment_payload(const FragmentHeader& header, std::span<const std::uint8_t> data) {
    Writer out;
    out.u32_be(header.start_sequence).u32_be(header.count).u32_be(header.number);
    out.u32_be(header.total).u32_be(header.offset).raw(data);
    return std::move(out.bytes);
}

Bytes fragment_command(std::uint8_t channel, std::uint32_t sequence, const FragmentHeader& header,
                       std::span<const std::uint8_t> data) {
    // The payload is a temporary that lives until command returns, long enough for the span
    // viewing it.
    return command(command_fragment, channel, sequence, fragment_payload(header, data));
}

// `slice` must be at least 1, as it is the divisor. An empty body yields no commands at all.
std::vector<Bytes> fragment_commands(std::uint8_t channel, std::uint32_t start_sequence,
                                     std::span<const std::uint8_t> body, std::size_t slice) {
    std::vector<Bytes> commands;
    // Rounds up so that a shorter rest gets its own fragment: 10 bytes in slices of 4 give 3
    // fragments at offsets 0, 4 and 8, with 4, 4 and 2 bytes.
    const std::size_t count = (body.size() + slice - 1) / slice;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t offset = i * slice;
        auto data = body.subspan(offset, std::min(slice, body.size() - offset));
        // Start sequence, count and total are the same in every fragment; number and offset tell
        // where this one belongs.
        FragmentHeader header{start_sequence, static_cast<std::uint32_t>(count),
                              static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(body.size()),
                              static_cast<std::uint32_t>(offset)};
        commands.push_back(
            fragment_command(channel, start_sequence + static_cast<std::uint32_t>(i), header, data));
    }
    return commands;
}

Bytes datagram(const std::vector<Bytes>& commands, const DatagramOptions& options) {
    Writer out;
    out.u16_be(options.peer_id);
    std::uint8_t flags = options.with_crc ? flags_crc : 0;
    // Changes the byte alone. Whether a checksum field follows depends on with_crc, so the two can
    // be made to disagree on purpose.
    if (options.flags) flags = *options.flags;
    out.u8(flags);
    out.u8(options.command_count.value_or(static_cast<std::uint8_t>(commands.size())));
    out.u32_be(options.timestamp).u32_be(options.challenge);
    // Reserves the four checksum bytes as zero and moves the commands from offset 12 to 16. The
    // sum is taken over the datagram with this field still zero.
    if (options.with_crc) out.u32_be(0);
    for (const Bytes& c : commands)
        out.raw(c);
    // Has to come last, once all commands are in, because the sum covers every byte of the
    // datagram.
    if (options.with_crc) tq::core::store_be(out.bytes.data() + 12, datagram_checksum(out.bytes));
    return std::move(out.bytes);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    return tq::core::hex_encode(bytes);
}

std::optional<Bytes> from_hex(std::string_view hex) {
    return tq::core::hex_decode(hex);
}

}  // namespace tq::photon::testing
