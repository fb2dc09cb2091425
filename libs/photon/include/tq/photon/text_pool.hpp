#pragma once
// One copy of each connection text, shared by every entry that names the connection, instead of a copy
// per partial message, completed key or window. Texts nobody holds any more are dropped when the pool has
// doubled since its last sweep, so its size stays within twice the texts in use.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tq::photon {

using SharedText = std::shared_ptr<const std::string>;

inline std::string_view text_of(const SharedText& text) noexcept {
    return *text;
}
inline std::string_view text_of(std::string_view text) noexcept {
    return text;
}

/// A hash of a connection text and two numbers of a key that contains it.
inline std::size_t hash_with_text(std::string_view text, std::uint64_t a, std::uint64_t b) noexcept {
    auto mix = [](std::size_t seed, std::uint64_t v) {
        return seed ^ (std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
    };
    return mix(mix(std::hash<std::string_view>{}(text), a), b);
}

class TextPool {
  public:
    /// The pool's copy of `text`, made when no entry holds it.
    SharedText share(std::string_view text);
    std::size_t size() const noexcept { return texts_.size(); }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
        std::size_t operator()(const SharedText& s) const noexcept { return (*this)(text_of(s)); }
    };
    struct Equal {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return text_of(a) == text_of(b);
        }
    };

    std::unordered_set<SharedText, Hash, Equal> texts_;
    std::size_t sweep_at_ = 64;
};

}  // namespace tq::photon
