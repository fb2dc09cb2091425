#pragma once
// The loot the own character took since the last bank visit, which a costly death takes with it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "tq/game/store/loot_entry.hpp"

namespace tq::game {

/// The own loot taken since the last bank visit.
class CarriedLoot {
  public:
    static constexpr std::size_t max_entries = 1000;

    void add(LootRecord entry);
    /// Keeps only the entries taken after `at` (a settled death took the rest).
    void keep_after(std::uint64_t at);
    void clear() noexcept { entries_.clear(); }
    const std::deque<LootRecord>& entries() const noexcept { return entries_; }

    std::optional<std::uint64_t> left_bank_at;
    bool bank_zone = false;

  private:
    std::deque<LootRecord> entries_;
};

}  // namespace tq::game
