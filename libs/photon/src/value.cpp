/*
 * Implements a 16-byte tagged value, the sorted parameter table that holds such values, and a
 * conversion to doubles. The tag decides which union member is live, and strings, bytes, arrays,
 * maps and messages own a heap block that release() frees. Copies are deep and recurse through
 * nested values, while moves hand over the pointer and leave the source Null. Code that changes a
 * value must therefore keep tag_, size_ and u_ in step.
 */
#include "tq/photon/value.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tq::photon {

static_assert(sizeof(PhotonValue) == 16, "a value node stays small");

std::string_view photon_tag_name(PhotonTag tag) noexcept {
    // Indexed by the tag's numeric value, so the order here must follow the enumerators. A number
    // past the end gives "unknown".
    static constexpr std::string_view names[] = {"null",  "bool",  "byte",   "short",  "int",
                                                 "long",  "float", "double", "string", "bytes",
                                                 "array", "map",   "message"};
    auto index = static_cast<std::size_t>(tag);
    return index < std::size(names) ? names[index] : std::string_view("unknown");
}

// Sizes are stored in 32 bits, so a larger count throws here, before anything is allocated, rather
// than being cut short.
std::uint32_t PhotonValue::checked_size(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("PhotonValue: too many elements");
    return static_cast<std::uint32_t>(n);
}

// The scalar makers store the value inside the node and allocate nothing, which is why they can be
// noexcept.
PhotonValue PhotonValue::make_bool(bool v) noexcept {
    PhotonValue value;
    value.tag_ = PhotonTag::Bool;
    value.u_.b = v;
    return value;
}
PhotonValue PhotonValue::make_byte(std::uint8_t v) noexcept {
    PhotonValue value;
    value.tag_ = PhotonTag::Byte;
    value.u_.u8 = v;
    return value;
}
PhotonValue PhotonValue::make_short(std::int16_t v) noexcept {
    PhotonValue value;
    value.tag_ = PhotonTag::Short;
    value.u_.i16 = v;
    return value;
}
PhotonValue PhotonValue::make_int(std::int32_t v) noexcept {
    PhotonValue value;
    value.tag_ = PhotonTag::Int;
    value.u_.i32 = v;
    return value;
}
PhotonValue PhotonValue::make_long(std::int64_t v) noexcept {
    PhotonValue value;
    value.tag_ = PhotonTag::Long;
    value.u_.i64 = v;
    return value;
}
PhotonValue PhotonValue::make_float(float v) noexcept {
    PhotonValue value;
    value.tag_ = PhotonTag::Float;
    value.u_.f32 = v;
    return value;
}
PhotonValue PhotonValue::make_double(double v) noexcept {
    PhotonValue value;
    value.tag_ = PhotonTag::Double;
    value.u_.f64 = v;
    return value;
}

PhotonValue PhotonValue::make_string(std::string_view utf8) {
    PhotonValue value;
    value.size_ = checked_size(utf8.size());
    // Empty text is held as a null pointer with size 0. The bytes carry no terminator, so size_ is
    // the only record of the length.
    value.u_.text = utf8.empty() ? nullptr : new char[utf8.size()];
    if (!utf8.empty()) std::memcpy(value.u_.text, utf8.data(), utf8.size());
    // The tag is set last: if new throws, the value does not yet claim to own text, and its
    // clean-up will not free an unset pointer.
    value.tag_ = PhotonTag::String;
    return value;
}

PhotonValue PhotonValue::make_bytes(std::span<const std::uint8_t> bytes) {
    PhotonValue value;
    value.size_ = checked_size(bytes.size());
    value.u_.bytes = bytes.empty() ? nullptr : new std::uint8_t[bytes.size()];
    if (!bytes.empty()) std::memcpy(value.u_.bytes, bytes.data(), bytes.size());
    value.tag_ = PhotonTag::Bytes;
    return value;
}

PhotonValue PhotonValue::make_array(std::size_t count) {
    PhotonValue value;
    value.size_ = checked_size(count);
    // Elements start default-constructed, ready for the caller to fill in by assignment.
    value.u_.items = count == 0 ? nullptr : new PhotonValue[count];
    value.tag_ = PhotonTag::Array;
    return value;
}

PhotonValue PhotonValue::make_array(std::vector<PhotonValue> items) {
    PhotonValue value = make_array(items.size());
    // Moving the elements hands over their heap blocks, so nested strings and arrays are not
    // copied.
    std::move(items.begin(), items.end(), value.u_.items);
    return value;
}

PhotonValue PhotonValue::make_map(std::size_t count) {
    PhotonValue value;
    value.size_ = checked_size(count);
    value.u_.pairs = count == 0 ? nullptr : new PhotonPair[count];
    value.tag_ = PhotonTag::Map;
    return value;
}

PhotonValue PhotonValue::make_map(std::vector<PhotonPair> pairs) {
    PhotonValue value = make_map(pairs.size());
    std::move(pairs.begin(), pairs.end(), value.u_.pairs);
    return value;
}

PhotonValue PhotonValue::make_message(PhotonMessage message) {
    PhotonValue value;
    value.u_.message = new PhotonMessage(std::move(message));
    value.tag_ = PhotonTag::Message;
    return value;
}

// A value of another type yields an empty span, so callers can loop over the result without
// checking the tag first.
std::span<const PhotonPair> PhotonValue::as_map() const noexcept {
    return tag_ == PhotonTag::Map ? std::span<const PhotonPair>(u_.pairs, size_)
                                  : std::span<const PhotonPair>();
}

std::span<PhotonPair> PhotonValue::as_map() noexcept {
    return tag_ == PhotonTag::Map ? std::span<PhotonPair>(u_.pairs, size_) : std::span<PhotonPair>();
}

const PhotonMessage& PhotonValue::as_message() const noexcept {
    // Stands in for values that are not messages. It is shared and lives until the program ends,
    // so the returned reference stays valid.
    static const PhotonMessage empty;
    return tag_ == PhotonTag::Message ? *u_.message : empty;
}

// Frees the block chosen by the tag; delete[] on items or pairs also runs each element's
// destructor, which takes nested values along. The stale pointer stays in u_, but the Null tag
// keeps it from being read or freed again.
void PhotonValue::release() noexcept {
    switch (tag_) {
        case PhotonTag::String:
            delete[] u_.text;
            break;
        case PhotonTag::Bytes:
            delete[] u_.bytes;
            break;
        case PhotonTag::Array:
            delete[] u_.items;
            break;
        case PhotonTag::Map:
            delete[] u_.pairs;
            break;
        case PhotonTag::Message:
            delete u_.message;
            break;
        default:
            break;
    }
    tag_ = PhotonTag::Null;
    size_ = 0;
}

// Expects *this to own nothing, because the default branch overwrites the union without releasing
// it. The copy constructor meets this by starting from a default-constructed value.
void PhotonValue::copy_from(const PhotonValue& other) {
    switch (other.tag_) {
        case PhotonTag::String:
            *this = make_string(other.as_string());
            break;
        case PhotonTag::Bytes:
            *this = make_bytes(other.as_bytes());
            break;
        case PhotonTag::Array: {
            PhotonValue copy = make_array(other.size_);
            // Each element is copy-assigned, which leads back here for nested values. Filling a
            // local first means that a throw part-way leaves *this untouched and the local frees
            // what was built.
            std::copy(other.u_.items, other.u_.items + other.size_, copy.u_.items);
            *this = std::move(copy);
            break;
        }
        case PhotonTag::Map: {
            PhotonValue copy = make_map(other.size_);
            std::copy(other.u_.pairs, other.u_.pairs + other.size_, copy.u_.pairs);
            *this = std::move(copy);
            break;
        }
        case PhotonTag::Message:
            *this = make_message(*other.u_.message);
            break;
        default:
            tag_ = other.tag_;
            size_ = other.size_;
            u_ = other.u_;
    }
}

PhotonValue::PhotonValue(const PhotonValue& other) : PhotonValue() {
    copy_from(other);
}

PhotonValue& PhotonValue::operator=(const PhotonValue& other) {
    if (this != &other) {
        // The full copy is made before the old content is released, so a failed allocation leaves
        // the target unchanged, and assigning a value from inside its own tree works.
        PhotonValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

PhotonValue& PhotonValue::operator=(PhotonValue&& other) noexcept {
    if (this != &other) {
        if (owns_storage()) release();
        tag_ = other.tag_;
        size_ = other.size_;
        u_ = other.u_;
        // Ownership has passed to *this; without the reset both values would free the same block.
        other.tag_ = PhotonTag::Null;
        other.size_ = 0;
    }
    return *this;
}

// Values of different types are never equal, so Int 1 differs from Long 1. Containers compare
// element by element, in order, so two maps with the same pairs in another order are unequal.
bool operator==(const PhotonValue& a, const PhotonValue& b) noexcept {
    if (a.tag_ != b.tag_) return false;
    switch (a.tag_) {
        case PhotonTag::Null:
            return true;
        case PhotonTag::Bool:
            return a.u_.b == b.u_.b;
        case PhotonTag::Byte:
            return a.u_.u8 == b.u_.u8;
        case PhotonTag::Short:
            return a.u_.i16 == b.u_.i16;
        case PhotonTag::Int:
            return a.u_.i32 == b.u_.i32;
        case PhotonTag::Long:
            return a.u_.i64 == b.u_.i64;
        case PhotonTag::Float:
            // Comparing bits makes a NaN equal to itself when the patterns match, and makes 0.0
            // differ from -0.0.
            return std::bit_cast<std::uint32_t>(a.u_.f32) == std::bit_cast<std::uint32_t>(b.u_.f32);
        case PhotonTag::Double:
            return std::bit_cast<std::uint64_t>(a.u_.f64) == std::bit_cast<std::uint64_t>(b.u_.f64);
        case PhotonTag::String:
            return a.as_string() == b.as_string();
        case PhotonTag::Bytes:
            return std::ranges::equal(a.as_bytes(), b.as_bytes());
        case PhotonTag::Array:
            return std::ranges::equal(a.as_array(), b.as_array());
        case PhotonTag::Map:
            return std::ranges::equal(a.as_map(), b.as_map());
        case PhotonTag::Message:
            return *a.u_.message == *b.u_.message;
    }
    return false;
}

// Keeps entries_ sorted by key without duplicates, which find() relies on for its binary search.
// With keys 1, 4 and 9, setting 5 inserts before 9, while setting 4 replaces the value in place.
void ParameterMap::set(std::uint8_t key, PhotonValue value) {
    // Tables usually arrive in ascending key order, so appending is the common case.
    if (entries_.empty() || entries_.back().key < key) {
        entries_.push_back({key, std::move(value)});
        return;
    }
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Parameter& p, std::uint8_t k) { return p.key < k; });
    if (it != entries_.end() && it->key == key) {
        it->value = std::move(value);
    } else {
        entries_.insert(it, Parameter{key, std::move(value)});
    }
}

// Returns null when the key is absent. The pointer leads into entries_, so do not hold it across a
// later set().
const PhotonValue* ParameterMap::find(std::uint8_t key) const noexcept {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Parameter& p, std::uint8_t k) { return p.key < k; });
    return it != entries_.end() && it->key == key ? &it->value : nullptr;
}

// Accepts a byte string or an array whose elements are all numeric, which may mix types. An empty
// one gives an empty vector, distinct from the nullopt that marks an unsuitable value.
std::optional<std::vector<double>> value_as_numbers(const PhotonValue& value) {
    std::vector<double> numbers;
    if (value.is(PhotonTag::Bytes)) {
        numbers.reserve(value.as_bytes().size());
        for (std::uint8_t b : value.as_bytes())
            numbers.push_back(b);
        return numbers;
    }
    if (!value.is(PhotonTag::Array)) return std::nullopt;
    numbers.reserve(value.as_array().size());
    for (const PhotonValue& element : value.as_array()) {
        switch (element.tag()) {
            case PhotonTag::Byte:
                numbers.push_back(element.as_byte());
                break;
            case PhotonTag::Short:
                numbers.push_back(element.as_short());
                break;
            case PhotonTag::Int:
                numbers.push_back(element.as_int());
                break;
            case PhotonTag::Long:
                // A double holds integers exactly only up to 2^53, so larger longs may be rounded.
                numbers.push_back(static_cast<double>(element.as_long()));
                break;
            case PhotonTag::Float:
                numbers.push_back(element.as_float());
                break;
            case PhotonTag::Double:
                numbers.push_back(element.as_double());
                break;
            default:
                // One element of another type, Bool and Null included, rejects the whole array;
                // the numbers gathered so far are dropped.
                return std::nullopt;
        }
    }
    return numbers;
}

}  // namespace tq::photon
