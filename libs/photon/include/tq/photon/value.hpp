#pragma once
// The decoded form of the game's protocol-18 values and messages: a compact tree that owns everything
// below it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tq::photon {

/// The kinds of value; the number is the kind's tag.
enum class PhotonTag : std::uint8_t {
    Null = 0,
    Bool = 1,
    Byte = 2,
    Short = 3,
    Int = 4,
    Long = 5,
    Float = 6,
    Double = 7,
    String = 8,
    Bytes = 9,
    Array = 10,
    Map = 11,
    Message = 12,
};

/// Lower-case name of a kind ("null", "bool", ..., "message").
std::string_view photon_tag_name(PhotonTag tag) noexcept;

/// Kind of a message: request 0, response 1, event 2.
enum class MessageKind : std::uint8_t { Request = 0, Response = 1, Event = 2 };

struct PhotonPair;
struct PhotonMessage;

/// One protocol-18 value. A node is 16 bytes: the tag, an element count and one word of payload (the
/// number itself, or a pointer to the text, bytes, elements, pairs or nested message it owns).
/// Accessors of the wrong kind give a zero, an empty view or an empty message; they never fail.
class PhotonValue {
  public:
    PhotonValue() noexcept : tag_(PhotonTag::Null), size_(0), u_{} {}
    PhotonValue(const PhotonValue& other);
    PhotonValue(PhotonValue&& other) noexcept : tag_(other.tag_), size_(other.size_), u_(other.u_) {
        other.tag_ = PhotonTag::Null;
        other.size_ = 0;
    }
    PhotonValue& operator=(const PhotonValue& other);
    PhotonValue& operator=(PhotonValue&& other) noexcept;
    ~PhotonValue() {
        if (owns_storage()) release();
    }

    static PhotonValue make_null() noexcept { return PhotonValue(); }
    static PhotonValue make_bool(bool v) noexcept;
    static PhotonValue make_byte(std::uint8_t v) noexcept;
    static PhotonValue make_short(std::int16_t v) noexcept;
    static PhotonValue make_int(std::int32_t v) noexcept;
    static PhotonValue make_long(std::int64_t v) noexcept;
    static PhotonValue make_float(float v) noexcept;
    static PhotonValue make_double(double v) noexcept;
    /// Copies the text; it is stored as given (callers pass UTF-8).
    static PhotonValue make_string(std::string_view utf8);
    static PhotonValue make_bytes(std::span<const std::uint8_t> bytes);
    /// An array of `count` Null elements, to be filled through as_array().
    static PhotonValue make_array(std::size_t count);
    static PhotonValue make_array(std::vector<PhotonValue> items);
    /// A map of `count` Null-to-Null pairs, to be filled through as_map().
    static PhotonValue make_map(std::size_t count);
    static PhotonValue make_map(std::vector<PhotonPair> pairs);
    static PhotonValue make_message(PhotonMessage message);

    PhotonTag tag() const noexcept { return tag_; }
    bool is(PhotonTag tag) const noexcept { return tag_ == tag; }

    bool as_bool() const noexcept { return tag_ == PhotonTag::Bool && u_.b; }
    std::uint8_t as_byte() const noexcept { return tag_ == PhotonTag::Byte ? u_.u8 : std::uint8_t{0}; }
    std::int16_t as_short() const noexcept { return tag_ == PhotonTag::Short ? u_.i16 : std::int16_t{0}; }
    std::int32_t as_int() const noexcept { return tag_ == PhotonTag::Int ? u_.i32 : 0; }
    std::int64_t as_long() const noexcept { return tag_ == PhotonTag::Long ? u_.i64 : 0; }
    float as_float() const noexcept { return tag_ == PhotonTag::Float ? u_.f32 : 0.0f; }
    double as_double() const noexcept { return tag_ == PhotonTag::Double ? u_.f64 : 0.0; }
    /// String: the UTF-8 text (possibly empty).
    std::string_view as_string() const noexcept {
        return tag_ == PhotonTag::String ? std::string_view(u_.text, size_) : std::string_view();
    }
    std::span<const std::uint8_t> as_bytes() const noexcept {
        return tag_ == PhotonTag::Bytes ? std::span<const std::uint8_t>(u_.bytes, size_)
                                        : std::span<const std::uint8_t>();
    }
    std::span<const PhotonValue> as_array() const noexcept {
        return tag_ == PhotonTag::Array ? std::span<const PhotonValue>(u_.items, size_)
                                        : std::span<const PhotonValue>();
    }
    std::span<PhotonValue> as_array() noexcept {
        return tag_ == PhotonTag::Array ? std::span<PhotonValue>(u_.items, size_) : std::span<PhotonValue>();
    }
    /// Map: the pairs in wire order, repeated keys included.
    std::span<const PhotonPair> as_map() const noexcept;
    std::span<PhotonPair> as_map() noexcept;
    /// Message: the nested message (an empty request for another kind).
    const PhotonMessage& as_message() const noexcept;

    /// Same kind and content; floating-point numbers compare by their bits (so NaN equals itself).
    friend bool operator==(const PhotonValue& a, const PhotonValue& b) noexcept;

  private:
    bool owns_storage() const noexcept { return tag_ >= PhotonTag::String; }
    void release() noexcept;
    void copy_from(const PhotonValue& other);
    static std::uint32_t checked_size(std::size_t n);

    PhotonTag tag_;
    std::uint32_t size_;  // elements of a string, bytes, array or map
    union Payload {
        bool b;
        std::uint8_t u8;
        std::int16_t i16;
        std::int32_t i32;
        std::int64_t i64;
        float f32;
        double f64;
        char* text;
        std::uint8_t* bytes;
        PhotonValue* items;
        PhotonPair* pairs;
        PhotonMessage* message;
    } u_;
};

struct PhotonPair {
    PhotonValue key;
    PhotonValue value;
    friend bool operator==(const PhotonPair&, const PhotonPair&) = default;
};

struct Parameter {
    std::uint8_t key = 0;
    PhotonValue value;
    friend bool operator==(const Parameter&, const Parameter&) = default;
};

/// A message's parameter table: one value per one-byte key, kept in ascending key order.
class ParameterMap {
  public:
    using const_iterator = std::vector<Parameter>::const_iterator;

    /// Stores `value` under `key`, replacing a value stored there before.
    void set(std::uint8_t key, PhotonValue value);
    /// The value under `key`, or nullptr.
    const PhotonValue* find(std::uint8_t key) const noexcept;
    bool contains(std::uint8_t key) const noexcept { return find(key) != nullptr; }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    void reserve(std::size_t n) { entries_.reserve(n); }

    friend bool operator==(const ParameterMap&, const ParameterMap&) = default;

  private:
    std::vector<Parameter> entries_;
};

/// One decoded game message.
struct PhotonMessage {
    MessageKind kind = MessageKind::Request;
    /// Operation code (requests, responses) or event code (events).
    std::uint8_t code = 0;
    ParameterMap parameters;
    /// Responses only.
    std::optional<std::int16_t> return_code;
    /// Responses only: the debug value's text when it was a string, else empty.
    std::optional<std::string> debug_message;

    friend bool operator==(const PhotonMessage&, const PhotonMessage&) = default;
};

/// A value as a list of numbers: Bytes give one number per byte; an Array whose elements are all Byte,
/// Short, Int, Long, Float or Double gives their numbers (an empty Array an empty list); anything else
/// gives nothing.
std::optional<std::vector<double>> value_as_numbers(const PhotonValue& value);

}  // namespace tq::photon
