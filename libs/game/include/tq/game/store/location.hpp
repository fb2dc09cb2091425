#pragma once
// What a location id says about the place (instanced, arena, an instance marker), the list of zones
// visited in a run and the own character's equipment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/game/zone_kind.hpp"

namespace tq::game {

/// An instance marker ("@NAME@...") other than an island: leaving or entering one ends a PvP fight.
bool is_pvp_instance_marker(std::string_view zone);
/// `text` without the Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);

/// The zones entered in a run, in order of first entry. A hostile stream could name endless zones, so
/// the list takes at most `max_zones`.
class VisitedZones {
  public:
    static constexpr std::size_t max_zones = 500;

    /// The first zone of a run, from a map request or the remembered zone: appended as it is.
    void add_entered(std::string_view zone);
    /// A joined zone: appended unless an equal text is there already.
    void add_joined(std::string_view zone);
    const std::vector<std::string>& zones() const noexcept { return zones_; }

  private:
    std::vector<std::string> zones_;
};

/// The own character's weapon and equipment slots.
struct OwnEquipment {
    std::optional<std::int64_t> weapon;
    std::vector<std::int64_t> slots;

    /// An equipment change of the own character: the weapon is taken as sent; a list without any item
    /// (only zeros or negatives) leaves the former slots.
    void apply(std::optional<std::int64_t> new_weapon, const std::vector<std::int64_t>& equipment);
};

}  // namespace tq::game
