/*
 * Trims Unicode white space from text, classifies zone names, and keeps two small pieces of player
 * state: the zones visited and the equipment worn. Entering a zone appends it even when it is
 * already listed, while joining adds it only when it is new.
 */
#include "tq/game/store/location.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace tq::game {

namespace {

// The length of the Unicode white space character that ends (`back`) or starts `text`, or 0.
std::size_t space_length(std::string_view text, bool back) {
    static constexpr std::array<std::string_view, 19> wide{
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    if (text.empty()) return 0;
    const char c = back ? text.back() : text.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (std::string_view space : wide) {
        // Each listed sequence starts with a UTF-8 lead byte, so in valid UTF-8 a match at the
        // back covers a whole character, not the tail of another.
        if (back ? text.ends_with(space) : text.starts_with(space)) return space.size();
    }
    return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    while (std::size_t n = space_length(text, false))
        text.remove_prefix(n);
    // Text made only of spaces is already empty here, and an empty text has space length 0, so the
    // loop ends at once.
    while (std::size_t n = space_length(text, true))
        text.remove_suffix(n);
    return text;
}

bool is_pvp_instance_marker(std::string_view zone) {
    return zone.starts_with("@") && !zone.starts_with("@ISLAND@");
}

void VisitedZones::add_entered(std::string_view zone) {
    // Once max_zones is reached, later zones are dropped and the earliest ones stay.
    if (zones_.size() < max_zones) zones_.emplace_back(zone);
}

void VisitedZones::add_joined(std::string_view zone) {
    if (std::find(zones_.begin(), zones_.end(), zone) != zones_.end()) return;
    add_entered(zone);
}

void OwnEquipment::apply(std::optional<std::int64_t> new_weapon, const std::vector<std::int64_t>& equipment) {
    weapon = new_weapon;
    // The weapon is replaced even by nullopt, but a list such as {0, 0, -1} leaves the former
    // slots in place.
    if (std::any_of(equipment.begin(), equipment.end(), [](std::int64_t item) { return item > 0; }))
        slots = equipment;
}

}  // namespace tq::game
