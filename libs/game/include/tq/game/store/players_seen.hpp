#pragma once
// Players seen during the capture, by character name (their guild and alliance as last seen), and the
// equipment players wear: by name, and by object id for objects that are not a known player yet (the
// own character's equipment arrives before its join).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tq::game {

/// The guild and alliance of a seen name, as views into the registry (valid until its next change).
struct SeenPlayer {
    std::optional<std::string_view> guild;
    std::optional<std::string_view> alliance;
};

struct RememberedEquipment {
    std::optional<std::int64_t> weapon;
    std::vector<std::int64_t> equipment;
};

class PlayersSeen {
  public:
    static constexpr std::size_t max_names = 100000;
    /// Bytes the names may take together.
    static constexpr std::size_t max_name_bytes_total = 2 * 1024 * 1024;
    /// Distinct guild and alliance texts the names share; a name of a further one keeps none.
    static constexpr std::size_t max_groups = 20000;
    static constexpr std::size_t max_equipment_ids = 64;

    /// Records the guild and alliance of `name`; a new name only while fewer than 100000 are held and
    /// their bytes stay within their bound.
    void note_player(std::string_view name, const std::optional<std::string>& guild,
                     const std::optional<std::string>& alliance);
    std::optional<SeenPlayer> find(std::string_view name) const;
    std::size_t size() const noexcept { return names_.size(); }
    /// Bytes the names take together.
    std::size_t name_bytes() const noexcept { return name_bytes_; }

    /// The equipment list of a character name; a new name only while fewer than 100000 are held.
    void record_equipment_by_name(std::string_view name, const std::vector<std::int64_t>& equipment);
    /// Keeps what an object that is not a known player wears; the 65th id empties the memory first.
    void record_equipment_by_id(std::int64_t id, std::optional<std::int64_t> weapon,
                                const std::vector<std::int64_t>& equipment);
    std::optional<RememberedEquipment> take_equipment_by_id(std::int64_t id);
    void clear_equipment_memory() noexcept { equipment_by_id_.clear(); }
    /// The equipment filed under `old_name` moves to `new_name` (no limit applies to a move).
    void move_equipment_name(std::string_view old_name, std::string_view new_name);
    const std::vector<std::int64_t>* equipment_of(std::string_view name) const;
    std::size_t equipment_names() const noexcept { return equipment_by_name_.size(); }
    std::size_t equipment_ids() const noexcept { return equipment_by_id_.size(); }

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <typename V>
    using ByName = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

    static constexpr std::uint32_t no_group = UINT32_MAX;
    /// A name's guild and alliance as positions in `groups_`: many players share a few of them.
    struct Seen {
        std::uint32_t guild = no_group;
        std::uint32_t alliance = no_group;
    };
    std::uint32_t group(const std::optional<std::string>& text);
    std::optional<std::string_view> group_text(std::uint32_t at) const;

    ByName<Seen> names_;
    std::size_t name_bytes_ = 0;
    std::vector<std::string> groups_;
    ByName<std::uint32_t> group_at_;
    ByName<std::vector<std::int64_t>> equipment_by_name_;
    std::unordered_map<std::int64_t, RememberedEquipment> equipment_by_id_;
};

}  // namespace tq::game
