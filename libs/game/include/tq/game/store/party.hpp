#pragma once
// The party the player is in, as the party events report it: member guid to character name.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/game/game_event.hpp"

namespace tq::game {

class PartyStore {
  public:
    /// The party becomes exactly the listed members; a guid listed twice keeps its last name.
    void party_joined(const std::vector<PartyMember>& members);
    void party_player_joined(const PartyMember& member);
    /// Removes the member; when that member is the player (`own_name`, letter case ignored) the whole
    /// party ends.
    void party_player_left(std::string_view guid, std::optional<std::string_view> own_name);
    void party_disbanded() noexcept { members_.clear(); }
    /// A member carries this name, ASCII letter case ignored.
    bool party_has_name(std::string_view name) const;
    /// The member names in byte order.
    std::vector<std::string> party_names() const;
    std::size_t size() const noexcept { return members_.size(); }

  private:
    std::map<std::string, std::string, std::less<>> members_;
};

}  // namespace tq::game
