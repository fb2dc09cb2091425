/*
 * Keeps the current party as a map from member guid to name: a full member list replaces it, and
 * single joins and leaves adjust it. The guid decides who a member is, so two entries may share a
 * name, and name checks ignore ASCII case.
 */
#include "tq/game/store/party.hpp"

#include <algorithm>

#include "tq/game/text_match.hpp"

namespace tq::game {

void PartyStore::party_joined(const std::vector<PartyMember>& members) {
    members_.clear();
    for (const auto& m : members)
        members_.insert_or_assign(m.guid, m.name);
}

void PartyStore::party_player_joined(const PartyMember& member) {
    members_.insert_or_assign(member.guid, member.name);
}

void PartyStore::party_player_left(std::string_view guid, std::optional<std::string_view> own_name) {
    auto it = members_.find(guid);
    if (it == members_.end()) return;
    // The comparison comes before the erase because the stored name goes away with the entry. An
    // unknown or empty own name matches nobody, so then only the one entry is removed.
    const bool was_me = own_name && !own_name->empty() && ascii_iequals(it->second, *own_name);
    members_.erase(it);
    if (was_me) members_.clear();
}

bool PartyStore::party_has_name(std::string_view name) const {
    return std::any_of(members_.begin(), members_.end(),
                       [&](const auto& entry) { return ascii_iequals(entry.second, name); });
}

std::vector<std::string> PartyStore::party_names() const {
    std::vector<std::string> names;
    names.reserve(members_.size());
    for (const auto& [guid, name] : members_)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tq::game
