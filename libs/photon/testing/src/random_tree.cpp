/*
 * Builds random values and messages for round trips through the encoder, favouring inputs that
 * reach its special forms. random_value draws a kind and random_of_tag builds it, going back
 * through itself for arrays and maps and through random_message and random_table for messages.
 * Each container hands depth - 1 to its contents, and at depth 0 random_tag offers no containers,
 * which ends the recursion.
 */
#include <bit>

#include "tq/photon/testing/encoder.hpp"

namespace tq::photon::testing {

namespace {

// A number from 0 to n - 1; `n` must not be 0. The slight bias of the remainder is negligible for
// the small ranges used here.
std::uint64_t below(std::mt19937_64& random, std::uint64_t n) {
    return random() % n;
}

std::string random_text(std::mt19937_64& random) {
    // Each piece is a whole character of one to four UTF-8 bytes, so any sequence of them stays
    // valid. The quote, backslash and newline are ones that text formats tend to escape.
    static constexpr std::string_view pieces[] = {"a", "Z",  "7", " ",  "é",  "ß",
                                                  "€", "語", "😀", "\"", "\\", "\n"};
    std::string text;
    auto n = below(random, 8);
    for (std::uint64_t i = 0; i < n; ++i)
        text += pieces[below(random, std::size(pieces))];
    return text;
}

// Integers near the edges of each encoding are the interesting ones.
std::int64_t random_integer(std::mt19937_64& random, std::int64_t lo, std::int64_t hi) {
    // The two middle cases straddle the limits of the short forms, 255 and 65535, on both sides of
    // zero. They ignore `lo` and `hi`, so a short may be handed 40000, which the caller's cast
    // wraps to -25536.
    switch (below(random, 4)) {
        case 0:
            return 0;
        case 1:
            return static_cast<std::int64_t>(below(random, 600)) - 300;
        case 2:
            return static_cast<std::int64_t>(below(random, 140000)) - 70000;
        default: {
            auto v = static_cast<std::int64_t>(random());
            if (v < lo) v = lo;
            if (v > hi) v = hi;
            // Half the time the clamped draw, otherwise one of the two limits. For narrow types a
            // raw 64-bit draw is nearly always clamped, so this branch mostly yields limits; for
            // longs the clamp changes nothing.
            return below(random, 2) ? v : (below(random, 2) ? lo : hi);
        }
    }
}

PhotonValue random_scalar(std::mt19937_64& random, PhotonTag tag) {
    switch (tag) {
        case PhotonTag::Null:
            return PhotonValue::make_null();
        case PhotonTag::Bool:
            return PhotonValue::make_bool(below(random, 2) == 1);
        case PhotonTag::Byte:
            // About one draw in three is forced to zero, as a random byte would seldom be, so the
            // zero constants get used. Float and Double do likewise.
            return PhotonValue::make_byte(static_cast<std::uint8_t>(below(random, 3) ? random() : 0));
        case PhotonTag::Short:
            return PhotonValue::make_short(static_cast<std::int16_t>(random_integer(random, -32768, 32767)));
        case PhotonTag::Int:
            return PhotonValue::make_int(
                static_cast<std::int32_t>(random_integer(random, INT32_MIN, INT32_MAX)));
        case PhotonTag::Long:
            return PhotonValue::make_long(random_integer(random, INT64_MIN, INT64_MAX));
        case PhotonTag::Float:
            return PhotonValue::make_float(
                below(random, 3) ? std::bit_cast<float>(static_cast<std::uint32_t>(random())) : 0.0f);
        case PhotonTag::Double:
            return PhotonValue::make_double(below(random, 3) ? std::bit_cast<double>(random()) : 0.0);
        case PhotonTag::String:
            return PhotonValue::make_string(random_text(random));
        default: {
            // Zero to five bytes, so empty arrays occur too.
            Bytes bytes(below(random, 6));
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            return PhotonValue::make_bytes(bytes);
        }
    }
}

PhotonTag random_tag(std::mt19937_64& random, int depth) {
    // Works by the order of the tags: the scalar kinds run from 0 to Bytes, and the containers
    // follow up to Message. A new tag has to keep that order, or depth 0 could yield containers.
    auto last = depth > 0 ? static_cast<std::uint64_t>(PhotonTag::Message)
                          : static_cast<std::uint64_t>(PhotonTag::Bytes);
    return static_cast<PhotonTag>(below(random, last + 1));
}

ParameterMap random_table(std::mt19937_64& random, int depth) {
    ParameterMap table;
    auto n = below(random, 5);
    for (std::uint64_t i = 0; i < n; ++i) {
        table.set(static_cast<std::uint8_t>(random()), random_value(random, depth));
    }
    return table;
}

}  // namespace

namespace {

PhotonValue random_of_tag(std::mt19937_64& random, PhotonTag tag, int depth) {
    switch (tag) {
        case PhotonTag::Array: {
            auto n = below(random, 5);
            // Arrays of one kind can take the typed-array forms; mixed ones cannot.
            bool uniform = below(random, 2) == 1;
            // Drawn at depth - 1 like the elements themselves. It may be a container kind, which
            // gives the arrays of maps that codes 84 and 85 need.
            PhotonTag element_tag = random_tag(random, depth - 1);
            std::vector<PhotonValue> items;
            for (std::uint64_t i = 0; i < n; ++i) {
                items.push_back(
                    random_of_tag(random, uniform ? element_tag : random_tag(random, depth - 1), depth - 1));
            }
            return PhotonValue::make_array(std::move(items));
        }
        case PhotonTag::Map: {
            auto n = below(random, 4);
            // With one kind for all keys and one for all values, shared_code can find a common
            // type for the dictionary header.
            bool uniform = below(random, 2) == 1;
            PhotonTag key_tag = random_tag(random, depth - 1);
            PhotonTag value_tag = random_tag(random, depth - 1);
            std::vector<PhotonPair> pairs;
            for (std::uint64_t i = 0; i < n; ++i) {
                PhotonValue key =
                    random_of_tag(random, uniform ? key_tag : random_tag(random, depth - 1), depth - 1);
                PhotonValue value =
                    random_of_tag(random, uniform ? value_tag : random_tag(random, depth - 1), depth - 1);
                pairs.push_back({std::move(key), std::move(value)});
            }
            if (n > 1 && below(random, 4) == 0) pairs.push_back(pairs.front());  // a repeated key is kept
            return PhotonValue::make_map(std::move(pairs));
        }
        case PhotonTag::Message:
            return PhotonValue::make_message(random_message(random, depth - 1));
        default:
            return random_scalar(random, tag);
    }
}

}  // namespace

PhotonValue random_value(std::mt19937_64& random, int depth) {
    return random_of_tag(random, random_tag(random, depth), depth);
}

PhotonMessage random_message(std::mt19937_64& random, int depth) {
    // Relies on the three kinds having the values 0 to 2.
    auto kind = static_cast<MessageKind>(below(random, 3));
    PhotonMessage message;
    message.kind = kind;
    message.code = static_cast<std::uint8_t>(random());
    message.parameters = random_table(random, depth);
    // The encoder writes these two fields for responses alone, so setting them on other kinds
    // would not survive a round trip. The text is set even when empty, because an unset one
    // encodes to the same bytes.
    if (kind == MessageKind::Response) {
        message.return_code = static_cast<std::int16_t>(random());
        message.debug_message = below(random, 2) ? random_text(random) : std::string();
    }
    return message;
}

}  // namespace tq::photon::testing
