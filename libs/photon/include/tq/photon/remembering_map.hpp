#pragma once
// A hash map that can remember an entry across calls without trusting a raw pointer blindly. Every
// removal goes through the map and counts, and a remembered entry is given back only while no entry has
// been removed since it was remembered, so a forgotten invalidation cannot exist. Adding entries never
// invalidates one (the nodes of an unordered map stay where they are).
//
// The duplicate filter and the fragment assembler use it for their per-datagram shortcut: the commands
// of one datagram mostly go to the entry the previous command went to.

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace tq::photon {

template <typename Key, typename Value, typename Hash, typename Equal>
class RememberingMap {
    using Map = std::unordered_map<Key, Value, Hash, Equal>;

  public:
    using value_type = typename Map::value_type;
    using iterator = typename Map::iterator;
    using node_type = typename Map::node_type;

    /// An entry remembered at some moment; recall() says whether it is still there.
    class Mark {
      public:
        Mark() = default;

      private:
        friend class RememberingMap;
        Mark(value_type* entry, std::uint64_t removals) noexcept : entry_(entry), removals_(removals) {}
        value_type* entry_ = nullptr;
        std::uint64_t removals_ = 0;
    };

    template <typename K>
    value_type* find(const K& key) {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &*it;
    }
    template <typename... Args>
    value_type& emplace(Args&&... args) {
        return *map_.emplace(std::forward<Args>(args)...).first;
    }

    Mark remember(value_type& entry) const noexcept { return Mark(&entry, removals_); }
    /// The remembered entry, or nullptr when nothing was remembered or any entry was removed since.
    value_type* recall(const Mark& mark) const noexcept {
        return mark.removals_ == removals_ ? mark.entry_ : nullptr;
    }

    template <typename K>
    void erase(const K& key) {
        ++removals_;
        map_.erase(map_.find(key));
    }
    void erase(iterator it) {
        ++removals_;
        map_.erase(it);
    }
    template <typename K>
    node_type extract(const K& key) {
        ++removals_;
        return map_.extract(map_.find(key));
    }
    /// Removes every entry for which `remove(entry)` is true.
    template <typename Predicate>
    void erase_if(Predicate remove) {
        ++removals_;
        std::erase_if(map_, remove);
    }

    iterator begin() noexcept { return map_.begin(); }
    iterator end() noexcept { return map_.end(); }
    auto begin() const noexcept { return map_.begin(); }
    auto end() const noexcept { return map_.end(); }
    std::size_t size() const noexcept { return map_.size(); }
    bool empty() const noexcept { return map_.empty(); }

  private:
    Map map_;
    std::uint64_t removals_ = 0;
};

}  // namespace tq::photon
