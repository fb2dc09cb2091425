/*
 * Classifies zones from their id text alone. is_instanced_zone trims and upper-cases the id, then
 * runs a fixed series of prefix and word tests in which the first match decides, so their order is
 * part of the rule. in_bank_zone needs only a substring search and skips the trimming.
 */
#include "tq/game/zone_kind.hpp"

#include <array>
#include <string>

namespace tq::game {

namespace {

// Unicode white space beyond ASCII, as it can appear in UTF-8 at the ends of an id.
constexpr std::array<std::string_view, 19> unicode_spaces = {
    "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

bool ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Returns the length in bytes, not characters, because the caller cuts that many bytes off; 0 ends
// its loop.
std::size_t leading_space(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.front())) return 1;
    for (auto w : unicode_spaces)
        if (s.starts_with(w)) return w.size();
    return 0;
}

std::size_t trailing_space(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.back())) return 1;
    for (auto w : unicode_spaces)
        if (s.ends_with(w)) return w.size();
    return 0;
}

std::string trimmed_upper(std::string_view zone) {
    while (std::size_t n = leading_space(zone))
        zone.remove_prefix(n);
    while (std::size_t n = trailing_space(zone))
        zone.remove_suffix(n);
    std::string t(zone);
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return t;
}

bool contains_any(std::string_view t, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (t.find(w) != std::string_view::npos) return true;
    return false;
}

// Finds EXP only as a whole run of letters: "T4_EXP_1" matches, "EXPERT" does not. Digits and
// signs end a run.
bool has_word_exp(std::string_view t) {
    std::size_t start = 0;
    // The loop goes one step past the end so that a run at the very end, as in "A-EXP", is closed
    // and tested too.
    for (std::size_t i = 0; i <= t.size(); ++i) {
        const bool letter = i < t.size() && t[i] >= 'A' && t[i] <= 'Z';
        if (letter) continue;
        if (t.substr(start, i - start) == "EXP") return true;
        start = i + 1;
    }
    return false;
}

}  // namespace

bool is_instanced_zone(std::string_view zone) {
    const std::string t = trimmed_upper(zone);
    if (t.starts_with("@ARENA@")) return true;
    if (t.empty() || t.starts_with("PSG-")) return false;
    // These exclusions must precede the tests below: "HELLDEN" contains "HELL", and an id such as
    // "@ISLAND@1" would pass the "@" test.
    if (contains_any(t, {"ISLAND", "HALL", "HIDEOUT", "HELLDEN", "BLACKBANK"})) return false;
    if (t.starts_with("@") || t.starts_with("DNG-")) return true;
    if (contains_any(t, {"DUNGEON", "MIST", "HELL", "CORRUPTED", "EXPEDITION"})) return true;
    return has_word_exp(t);
}

bool in_bank_zone(std::string_view location, bool bank) {
    if (bank) return true;
    std::string upper(location);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper.find("BLACKBANK") != std::string::npos;
}

}  // namespace tq::game
