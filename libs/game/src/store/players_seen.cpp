/*
 * Remembers which guild and alliance a player name was last seen with, and the equipment seen
 * under a name or an id, all within fixed limits. Guild and alliance texts sit once in a shared
 * table; a name holds two indexes into it, which find turns back into text. Equipment by id is
 * handed out once, while equipment by name stays and can move to a new name.
 */
#include "tq/game/store/players_seen.hpp"

namespace tq::game {

std::uint32_t PlayersSeen::group(const std::optional<std::string>& text) {
    if (!text) return no_group;
    if (auto it = group_at_.find(*text); it != group_at_.end()) return it->second;
    // A full table still resolves the texts it knows; only a new text gets no_group.
    if (groups_.size() >= max_groups) return no_group;
    const auto at = static_cast<std::uint32_t>(groups_.size());
    groups_.push_back(*text);
    group_at_.emplace(*text, at);
    return at;
}

std::optional<std::string_view> PlayersSeen::group_text(std::uint32_t at) const {
    if (at >= groups_.size()) return std::nullopt;
    return std::string_view(groups_[at]);
}

void PlayersSeen::note_player(std::string_view name, const std::optional<std::string>& guild,
                              const std::optional<std::string>& alliance) {
    auto it = names_.find(name);
    if (it == names_.end()) {
        // The limits on count and total name bytes stop new names only. A known name is still
        // updated and adds no bytes.
        if (names_.size() >= max_names || name_bytes_ + name.size() > max_name_bytes_total) return;
        it = names_.emplace(std::string(name), Seen{}).first;
        name_bytes_ += name.size();
    }
    // Both indexes are replaced, so a sighting without a guild clears the one seen before.
    it->second = Seen{group(guild), group(alliance)};
}

std::optional<SeenPlayer> PlayersSeen::find(std::string_view name) const {
    auto it = names_.find(name);
    if (it == names_.end()) return std::nullopt;
    return SeenPlayer{group_text(it->second.guild), group_text(it->second.alliance)};
}

void PlayersSeen::record_equipment_by_name(std::string_view name,
                                           const std::vector<std::int64_t>& equipment) {
    auto it = equipment_by_name_.find(name);
    if (it != equipment_by_name_.end())
        it->second = equipment;
    else if (equipment_by_name_.size() < max_names)
        equipment_by_name_.emplace(std::string(name), equipment);
}

void PlayersSeen::record_equipment_by_id(std::int64_t id, std::optional<std::int64_t> weapon,
                                         const std::vector<std::int64_t>& equipment) {
    // A full table is emptied as a whole, but only for an id it does not hold yet.
    if (equipment_by_id_.size() >= max_equipment_ids && !equipment_by_id_.contains(id))
        equipment_by_id_.clear();
    equipment_by_id_.insert_or_assign(id, RememberedEquipment{weapon, equipment});
}

std::optional<RememberedEquipment> PlayersSeen::take_equipment_by_id(std::int64_t id) {
    auto node = equipment_by_id_.extract(id);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
}

void PlayersSeen::move_equipment_name(std::string_view old_name, std::string_view new_name) {
    auto it = equipment_by_name_.find(old_name);
    if (it == equipment_by_name_.end()) return;
    // Taking the node out before inserting keeps the entry intact when both names are equal.
    // Equipment already stored under the new name is replaced.
    auto node = equipment_by_name_.extract(it);
    equipment_by_name_.insert_or_assign(std::string(new_name), std::move(node.mapped()));
}

// The pointer leads into the store and is valid only while that entry stays under its name.
const std::vector<std::int64_t>* PlayersSeen::equipment_of(std::string_view name) const {
    auto it = equipment_by_name_.find(name);
    return it == equipment_by_name_.end() ? nullptr : &it->second;
}

}  // namespace tq::game
