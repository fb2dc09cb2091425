/*
 * Reads protocol values by kind and gives none on a mismatch, with no conversion between groups
 * such as text to number. int_list_size and int_entry treat bytes and arrays alike as integer
 * lists; NumberList does so for doubles but refuses an array with a non-numeric element. Spans and
 * text views refer to the value's own storage, so the value must outlive them.
 */
#include "value_access.hpp"

#include "tq/game/named_message.hpp"

namespace tq::game::detail {

using photon::PhotonTag;

std::size_t int_list_size(const photon::PhotonValue* v) {
    if (!v) return 0;
    if (auto bytes = bytes_of(*v)) return bytes->size();
    if (auto array = array_of(*v)) return array->size();
    return 0;
}

std::optional<std::int64_t> int_entry(const photon::PhotonValue* v, std::size_t i) {
    if (!v) return std::nullopt;
    if (auto bytes = bytes_of(*v)) {
        if (i >= bytes->size()) return std::nullopt;
        return (*bytes)[i];
    }
    if (auto array = array_of(*v)) {
        if (i >= array->size()) return std::nullopt;
        // A non-integer element keeps its place as 0, so indexes stay in line with int_list_size:
        // an array of 7, a text and 9 reads as 7, 0, 9.
        return integer_of((*array)[i]).value_or(0);
    }
    return std::nullopt;
}

std::optional<double> number_of(const photon::PhotonValue& v) {
    switch (v.tag()) {
        case PhotonTag::Byte:
            return static_cast<double>(v.as_byte());
        case PhotonTag::Short:
            return static_cast<double>(v.as_short());
        case PhotonTag::Int:
            return static_cast<double>(v.as_int());
        case PhotonTag::Long:
            // A double holds every whole number only up to 2^53, so a larger long may be rounded.
            return static_cast<double>(v.as_long());
        case PhotonTag::Float:
            return static_cast<double>(v.as_float());
        case PhotonTag::Double:
            return v.as_double();
        default:
            return std::nullopt;
    }
}

std::optional<bool> bool_of(const photon::PhotonValue& v) {
    if (!v.is(PhotonTag::Bool)) return std::nullopt;
    return v.as_bool();
}

std::optional<std::string_view> text_of(const photon::PhotonValue& v) {
    if (!v.is(PhotonTag::String)) return std::nullopt;
    return v.as_string();
}

std::optional<std::span<const std::uint8_t>> bytes_of(const photon::PhotonValue& v) {
    if (!v.is(PhotonTag::Bytes)) return std::nullopt;
    return v.as_bytes();
}

std::optional<std::span<const photon::PhotonValue>> array_of(const photon::PhotonValue& v) {
    if (!v.is(PhotonTag::Array)) return std::nullopt;
    return v.as_array();
}

std::optional<NumberList> NumberList::of(const photon::PhotonValue* v) {
    if (!v) return std::nullopt;
    NumberList list;
    if (v->is(PhotonTag::Bytes)) {
        list.bytes_ = v->as_bytes();
        list.size_ = list.bytes_.size();
        list.is_bytes_ = true;
        return list;
    }
    if (!v->is(PhotonTag::Array)) return std::nullopt;
    list.array_ = v->as_array();
    // Checking each element here is what lets operator[] read the optional without a test. An
    // empty array passes and gives an empty list.
    for (const auto& element : list.array_)
        if (!number_of(element)) return std::nullopt;
    list.size_ = list.array_.size();
    return list;
}

// The caller must keep i below size(), as no range check is made.
double NumberList::operator[](std::size_t i) const {
    if (is_bytes_) return bytes_[i];
    return *number_of(array_[i]);
}

}  // namespace tq::game::detail
