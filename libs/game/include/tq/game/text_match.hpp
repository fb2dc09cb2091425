#pragma once
// Name comparisons of the game state: character names are compared byte for byte, except where the game
// itself ignores letter case (the own name, party members), where only ASCII letters fold.

#include <cstddef>
#include <string_view>

namespace tq::game {

inline char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Equal lengths, and every byte equal once ASCII letters A-Z are folded to a-z.
inline bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

}  // namespace tq::game
