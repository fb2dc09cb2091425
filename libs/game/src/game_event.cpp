/*
 * Turns game events into JSON and reads the type text and time that all kinds share.
 * `serialize_game_event` writes these two as the first members and then hands a `MemberWriter` to
 * the event's `fields`. For each member, `write_value` picks the JSON form by its C++ type at
 * compile time and calls itself for optionals, vectors and nested records.
 */
#include "tq/game/game_event.hpp"

#include <type_traits>

#include "tq/core/json_writer.hpp"

namespace tq::game {

namespace {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// Declared ahead because `MemberWriter` and `write_value` call each other.
void write_value(core::JsonWriter& w, const auto& value);

// Writes each field of a record or event as a member; the caller opens and closes the object.
struct MemberWriter {
    core::JsonWriter& w;
    template <typename T>
    void operator()(std::string_view key, const T& value) const {
        w.key(key);
        write_value(w, value);
    }
};

void write_value(core::JsonWriter& w, const auto& value) {
    using T = std::decay_t<decltype(value)>;
    // Has to come before the integral branch, since bool is an integral type too and would be
    // written as a number.
    if constexpr (std::is_same_v<T, bool>) {
        w.boolean(value);
    } else if constexpr (std::is_same_v<T, double>) {
        w.number(value);  // the writer writes a non-finite double as null
    } else if constexpr (std::is_integral_v<T>) {
        w.number(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.string(value);
    } else if constexpr (std::is_same_v<T, Position>) {
        w.begin_array().number(value.x).number(value.y).end_array();
    } else if constexpr (std::is_same_v<T, ProgressPair>) {
        w.begin_array().string(value.first).number(value.second).end_array();
    } else if constexpr (IsOptional<T>::value) {
        // The key is already written at this point, so an unset optional needs a null to keep the
        // JSON valid.
        if (value) {
            write_value(w, *value);
        } else {
            w.null();
        }
    } else if constexpr (IsVector<T>::value) {
        w.begin_array();
        for (const auto& element : value)
            write_value(w, element);
        w.end_array();
    } else {
        // Any other type must offer `fields`; one without it fails to compile.
        w.begin_object();
        value.fields(MemberWriter{w});
        w.end_object();
    }
}

}  // namespace

std::string_view kind_name(const GameEvent& event) {
    // The text is a static member of the event type, so the view does not depend on the event
    // object.
    return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::type; }, event);
}

std::uint64_t event_at(const GameEvent& event) {
    return std::visit([](const auto& e) { return e.at; }, event);
}

void serialize_game_event(const GameEvent& event, core::JsonWriter& writer) {
    std::visit(
        [&writer](const auto& e) {
            writer.begin_object();
            writer.key("type").string(std::decay_t<decltype(e)>::type);
            writer.key("at").number(e.at);
            e.fields(MemberWriter{writer});
            writer.end_object();
        },
        event);
}

std::string game_event_json(const GameEvent& event) {
    std::string out;
    core::JsonWriter writer(out);
    serialize_game_event(event, writer);
    return out;
}

}  // namespace tq::game
