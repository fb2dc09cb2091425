#pragma once
// The strict JSON reader: reads one JSON text straight into typed records, without building a document
// tree. The rules it enforces:
//  - object keys of a record are matched exactly; an unknown key is skipped with its whole value; a known
//    key given twice is a "duplicate field" fault; a required key that is absent is a "missing field"
//    fault; an absent optional key leaves the member at its default;
//  - `null` is accepted only by std::optional members (read as nothing);
//  - integers must be integer literals that fit the member's width (a fraction or an out-of-range value is
//    a fault); doubles accept integer and fractional literals;
//  - enumerated words accept only their listed words;
//  - nesting deeper than `max_depth` levels is a fault, and so is anything but white space after the value.
// Every fault ends the read; its text says what was wrong and at which line and column.
//
// A record type is made readable by specialising `tq::core::json::Record`:
//
//     template <> struct tq::core::json::Record<Item> {
//         static constexpr std::string_view name = "Item";
//         static auto fields() {
//             return std::array{field<&Item::id>("id", required), field<&Item::tier>("tier", optional)};
//         }
//     };
//
// and an enumeration by specialising `tq::core::json::Enum` with its words in value order.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tq/core/result.hpp"

namespace tq::core::json {

/// Deepest nesting of arrays and objects that a text may have.
inline constexpr int max_depth = 128;

/// Members of a JSON object kept in text order, duplicates included. `find` answers the last member with
/// the key, so a key given twice reads as its later value.
template <typename V>
struct Members {
    std::vector<std::pair<std::string, V>> entries;

    const V* find(std::string_view key) const noexcept {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->first == key) return &it->second;
        }
        return nullptr;
    }
    bool operator==(const Members&) const = default;
};

/// One scalar JSON value as the parser delivers it.
struct Scalar {
    enum class Kind { null, boolean, integer, unsigned_integer, real, string };
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double real = 0;
    /// The literal text of a real number, as written.
    std::string_view literal;
    /// The string value; readers may move it out.
    std::string* string = nullptr;
};

struct Frame;
struct Slot;

/// Reads one JSON value into an object of one C++ type. Stateless; one shared instance per type. Each hook
/// returns false and sets `error` (a description without the position) on a fault.
class ValueReader {
  public:
    virtual ~ValueReader() = default;
    /// What the reader expects, for "invalid type" faults ("u8", "a string", "struct Item").
    virtual std::string_view expected() const = 0;
    virtual bool scalar(void* target, Scalar& value, std::string& error) const;
    /// Called when an object starts; may redirect the frame to another reader and target (optionals do).
    virtual bool open_object(Frame& frame, std::string& error) const;
    /// Chooses where the value of member `key` goes.
    virtual bool member(Frame& frame, std::string& key, Slot& value, std::string& error) const;
    virtual bool close_object(Frame& frame, std::string& error) const;
    virtual bool open_array(Frame& frame, std::string& error) const;
    /// Chooses where the next element goes.
    virtual bool element(Frame& frame, Slot& value, std::string& error) const;
    virtual bool close_array(Frame& frame, std::string& error) const;

  protected:
    bool invalid_type(std::string_view found, std::string& error) const;
};

struct Slot {
    const ValueReader* reader = nullptr;
    void* target = nullptr;
};

/// One open object or array.
struct Frame {
    Slot slot;
    bool array = false;
    /// Record frames: one bit per field already seen.
    std::uint64_t seen = 0;
};

/// Reads `text` into `target` through `reader`. The error is the fault's description with its position.
Result<void, std::string> read(std::string_view text, const ValueReader& reader, void* target);

/// The reader that skips any value.
const ValueReader& skip_reader();

/// Describes a fault found in a scalar: "invalid type: string \"x\", expected u8".
std::string describe_scalar(const Scalar& value);

// ---- records and enumerations ---------------------------------------------------------------------------

enum Presence { required, optional };

template <typename T>
struct Record;  // specialise: `name` and `fields()`

template <typename T>
struct Enum;  // specialise: `static constexpr std::array<std::string_view, N> words` in value order

struct FieldDef {
    std::string_view key;
    Presence presence;
    const ValueReader* reader;
    void* (*address)(void* record);
};

template <typename T>
const ValueReader& reader_for();

namespace detail {
template <typename M>
struct MemberPointer;
template <typename C, typename V>
struct MemberPointer<V C::*> {
    using Class = C;
    using Value = V;
};
template <auto Member>
void* member_address(void* record) {
    using C = typename MemberPointer<decltype(Member)>::Class;
    return &(static_cast<C*>(record)->*Member);
}
}  // namespace detail

/// A record field bound to a data member.
template <auto Member>
FieldDef field(std::string_view key, Presence presence) {
    using V = typename detail::MemberPointer<decltype(Member)>::Value;
    return FieldDef{key, presence, &reader_for<V>(), &detail::member_address<Member>};
}

// ---- readers for the supported types --------------------------------------------------------------------

class StringReader final : public ValueReader {
  public:
    std::string_view expected() const override { return "a string"; }
    bool scalar(void* target, Scalar& value, std::string& error) const override;
};

class BoolReader final : public ValueReader {
  public:
    std::string_view expected() const override { return "a boolean"; }
    bool scalar(void* target, Scalar& value, std::string& error) const override;
};

class DoubleReader final : public ValueReader {
  public:
    std::string_view expected() const override { return "f64"; }
    bool scalar(void* target, Scalar& value, std::string& error) const override;
};

/// Integers of any width: the literal must be an integer that fits.
class IntegerReader final : public ValueReader {
  public:
    IntegerReader(std::string_view name, std::int64_t min, std::uint64_t max,
                  void (*store)(void*, std::int64_t))
        : name_(name), min_(min), max_(max), store_(store) {}
    std::string_view expected() const override { return name_; }
    bool scalar(void* target, Scalar& value, std::string& error) const override;

  private:
    std::string_view name_;
    std::int64_t min_;
    std::uint64_t max_;
    void (*store_)(void*, std::int64_t);  // stores a value already known to fit
};

/// A word out of a fixed list, stored as the index of the word.
class WordReader final : public ValueReader {
  public:
    WordReader(const std::string_view* words, std::size_t count, void (*store)(void*, std::size_t));
    std::string_view expected() const override { return expected_; }
    bool scalar(void* target, Scalar& value, std::string& error) const override;

  private:
    std::string expected_;  // "one of `a`, `b`, `c`"
    const std::string_view* words_;
    std::size_t count_;
    void (*store_)(void*, std::size_t);
};

class RecordReader final : public ValueReader {
  public:
    RecordReader(std::string_view name, std::vector<FieldDef> fields);
    std::string_view expected() const override { return expected_; }
    bool open_object(Frame& frame, std::string& error) const override;
    bool member(Frame& frame, std::string& key, Slot& value, std::string& error) const override;
    bool close_object(Frame& frame, std::string& error) const override;

  private:
    std::string expected_;
    std::vector<FieldDef> fields_;
};

/// std::optional<V>: `null` reads as nothing, anything else as a V.
template <typename V>
class OptionalReader final : public ValueReader {
  public:
    std::string_view expected() const override { return reader_for<V>().expected(); }
    bool scalar(void* target, Scalar& value, std::string& error) const override {
        auto& slot = *static_cast<std::optional<V>*>(target);
        if (value.kind == Scalar::Kind::null) {
            slot.reset();
            return true;
        }
        slot.emplace();
        return reader_for<V>().scalar(&*slot, value, error);
    }
    bool open_object(Frame& frame, std::string& error) const override {
        return redirect(frame).reader->open_object(frame, error);
    }
    bool open_array(Frame& frame, std::string& error) const override {
        return redirect(frame).reader->open_array(frame, error);
    }

  private:
    static const Slot& redirect(Frame& frame) {
        auto& slot = *static_cast<std::optional<V>*>(frame.slot.target);
        slot.emplace();
        frame.slot = Slot{&reader_for<V>(), &*slot};
        return frame.slot;
    }
};

template <typename V>
class ListReader final : public ValueReader {
  public:
    std::string_view expected() const override { return "a sequence"; }
    bool open_array(Frame&, std::string&) const override { return true; }
    bool element(Frame& frame, Slot& value, std::string&) const override {
        auto& list = *static_cast<std::vector<V>*>(frame.slot.target);
        value = Slot{&reader_for<V>(), &list.emplace_back()};
        return true;
    }
    bool close_array(Frame&, std::string&) const override { return true; }
};

/// A JSON object read as a map: every member is stored, a later duplicate replaces the earlier value.
template <typename V>
class MapReader final : public ValueReader {
  public:
    std::string_view expected() const override { return "a map"; }
    bool open_object(Frame&, std::string&) const override { return true; }
    bool member(Frame& frame, std::string& key, Slot& value, std::string&) const override {
        auto& map = *static_cast<std::map<std::string, V, std::less<>>*>(frame.slot.target);
        auto [it, inserted] = map.try_emplace(std::move(key));
        if (!inserted) it->second = V{};
        value = Slot{&reader_for<V>(), &it->second};
        return true;
    }
    bool close_object(Frame&, std::string&) const override { return true; }
};

template <typename V>
class MembersReader final : public ValueReader {
  public:
    std::string_view expected() const override { return "a map"; }
    bool open_object(Frame&, std::string&) const override { return true; }
    bool member(Frame& frame, std::string& key, Slot& value, std::string&) const override {
        auto& members = *static_cast<Members<V>*>(frame.slot.target);
        auto& entry = members.entries.emplace_back(std::move(key), V{});
        value = Slot{&reader_for<V>(), &entry.second};
        return true;
    }
    bool close_object(Frame&, std::string&) const override { return true; }
};

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename V>
struct IsOptional<std::optional<V>> : std::true_type {};
template <typename T>
struct IsList : std::false_type {};
template <typename V>
struct IsList<std::vector<V>> : std::true_type {};
template <typename T>
struct IsMap : std::false_type {};
template <typename V>
struct IsMap<std::map<std::string, V, std::less<>>> : std::true_type {};
template <typename T>
struct IsMembers : std::false_type {};
template <typename V>
struct IsMembers<Members<V>> : std::true_type {};

template <typename T>
std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1:
            return s ? "i8" : "u8";
        case 2:
            return s ? "i16" : "u16";
        case 4:
            return s ? "i32" : "u32";
        default:
            return s ? "i64" : "u64";
    }
}
}  // namespace detail

/// The shared reader of type T.
template <typename T>
const ValueReader& reader_for() {
    if constexpr (std::is_same_v<T, std::string>) {
        static const StringReader reader;
        return reader;
    } else if constexpr (std::is_same_v<T, bool>) {
        static const BoolReader reader;
        return reader;
    } else if constexpr (std::is_same_v<T, double>) {
        static const DoubleReader reader;
        return reader;
    } else if constexpr (std::is_integral_v<T>) {
        static_assert(sizeof(T) <= 8);
        static const IntegerReader reader(
            detail::integer_name<T>(), static_cast<std::int64_t>(std::numeric_limits<T>::min()),
            static_cast<std::uint64_t>(std::numeric_limits<T>::max()),
            [](void* target, std::int64_t v) { *static_cast<T*>(target) = static_cast<T>(v); });
        return reader;
    } else if constexpr (std::is_enum_v<T>) {
        static const WordReader reader(Enum<T>::words.data(), Enum<T>::words.size(),
                                       [](void* target, std::size_t i) { *static_cast<T*>(target) = T(i); });
        return reader;
    } else if constexpr (detail::IsOptional<T>::value) {
        static const OptionalReader<typename T::value_type> reader;
        return reader;
    } else if constexpr (detail::IsList<T>::value) {
        static const ListReader<typename T::value_type> reader;
        return reader;
    } else if constexpr (detail::IsMap<T>::value) {
        static const MapReader<typename T::mapped_type> reader;
        return reader;
    } else if constexpr (detail::IsMembers<T>::value) {
        using V = typename decltype(T::entries)::value_type::second_type;
        static const MembersReader<V> reader;
        return reader;
    } else {
        static const RecordReader reader(Record<T>::name, [] {
            auto fields = Record<T>::fields();
            return std::vector<FieldDef>(fields.begin(), fields.end());
        }());
        return reader;
    }
}

/// Reads `text` into `out` by the rules above.
template <typename T>
Result<void, std::string> read(std::string_view text, T& out) {
    return read(text, reader_for<T>(), &out);
}

}  // namespace tq::core::json
