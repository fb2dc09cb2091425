// The combat routes: health changes and casts feed the meters, the PvP fights, the running activity and
// the fights in one fixed order; kills and deaths feed the PvP fights and the death records.

#include <algorithm>

#include "tq/game/game_state.hpp"
#include "tq/game/saturating.hpp"
#include "tq/game/text_match.hpp"

namespace tq::game {

// ---- look-ups -----------------------------------------------------------------------------------------

std::optional<std::string> GameState::entity_name(std::int64_t id) const {
    // An own id with an empty name yields nothing and does not fall through to the entity table.
    // The dereference relies on is_own being true only while own is set.
    if (is_own(id)) {
        if (own->name.empty()) return std::nullopt;
        return own->name;
    }
    const EntityInSight* e = entities.find(id);
    if (e && e->is_player() && e->name) return *e->name;
    return std::nullopt;
}

// Resolves only named players in sight, and never sets me. Callers therefore test is_own first and
// take own_ref for the own player.
std::optional<PvpRef> GameState::entity_ref(std::int64_t id) const {
    const EntityInSight* e = entities.find(id);
    if (!e || !e->is_player() || !e->name) return std::nullopt;
    PvpRef ref{.weapon = e->weapon, .name = *e->name, .guild = e->guild, .alliance = e->alliance};
    const bool party_member = party.party_has_name(*e->name);
    // Both guilds must be known, so two players without a guild do not count as mates. The
    // alliance test below works the same way.
    const bool guild_mate = e->guild && own_guild && *e->guild == *own_guild;
    const bool alliance_mate = e->alliance && own_alliance && *e->alliance == *own_alliance;
    switch (pvp_target) {
        case PvpTarget::me:
            // In this mode no other player is an ally. Only own_ref sets ally, so the own player
            // stands alone against everyone else.
            ref.ally = false;
            break;
        case PvpTarget::party:
            ref.ally = party_member;
            break;
        case PvpTarget::guild:
            ref.ally = guild_mate;
            break;
        case PvpTarget::alliance:
            ref.ally = alliance_mate;
            break;
        case PvpTarget::everyone:
            ref.ally = party_member || guild_mate || alliance_mate;
            break;
    }
    return ref;
}

std::optional<PvpRef> GameState::own_ref() const {
    if (!own || own->name.empty()) return std::nullopt;
    return PvpRef{.weapon = own_weapon,
                  .name = own->name,
                  .guild = own_guild,
                  .alliance = own_alliance,
                  .ally = true,
                  .me = true};
}

std::optional<TargetInfo> GameState::target_info(std::int64_t id) const {
    const EntityInSight* e = entities.find(id);
    if (!e) return std::nullopt;
    // Mobs are answered before the name check, so a mob without a name still gives a target, while
    // a player without one gives nothing.
    if (e->is_mob()) return MobTarget{e->type_id};
    if (!e->name) return std::nullopt;
    return PlayerTarget{*e->name, e->guild, e->alliance};
}

std::optional<NamedSource> GameState::source_identity(std::int64_t id) const {
    if (is_own(id)) {
        if (own->name.empty()) return std::nullopt;
        return NamedSource{
            .name = own->name, .weapon = own_weapon, .guild = own_guild, .alliance = own_alliance};
    }
    const EntityInSight* e = entities.find(id);
    if (!e || !e->is_player() || !e->name) return std::nullopt;
    return NamedSource{.name = *e->name, .weapon = e->weapon, .guild = e->guild, .alliance = e->alliance};
}

// Always returns a ref, trying the best source first: the own id, then a player in sight with the
// same name, then the own name, and last the bare name and guild from the event.
PvpRef GameState::pvp_ref_from_names(std::optional<std::int64_t> id, std::string_view name,
                                     const std::optional<std::string>& guild) const {
    if (id && is_own(*id)) {
        // own_ref has a value here, since is_own and the non-empty name rule out both of its empty
        // cases. If the names differ, the event's name is kept but the ref still counts as me.
        if (!own->name.empty() && own->name == name) return *own_ref();
        return PvpRef{.name = std::string(name), .guild = guild, .ally = true, .me = true};
    }
    if (id) {
        // The names must match, otherwise the ref would carry the weapon, guild and alliance of a
        // different player.
        if (auto ref = entity_ref(*id); ref && ref->name == name) return *ref;
    }
    if (auto mine = own_name(); mine && ascii_iequals(*mine, name))
        return PvpRef{.name = std::string(name), .guild = guild, .ally = true, .me = true};
    PvpRef ref{.name = std::string(name), .guild = guild};
    const bool party_member = party.party_has_name(name);
    const bool guild_mate = guild && own_guild && *guild == *own_guild;
    // The event carries no alliance, so alliance mode never yields an ally here, and everyone mode
    // decides by party and guild alone.
    switch (pvp_target) {
        case PvpTarget::party:
            ref.ally = party_member;
            break;
        case PvpTarget::guild:
            ref.ally = guild_mate;
            break;
        case PvpTarget::everyone:
            ref.ally = party_member || guild_mate;
            break;
        case PvpTarget::me:
        case PvpTarget::alliance:
            ref.ally = false;
            break;
    }
    return ref;
}

// ---- health changes and casts ---------------------------------------------------------------------------

void GameState::remember_identities(std::int64_t source, bool all_meter, bool open_world) {
    // The flags are the results of the meters' record calls, so an identity goes only to a meter
    // that reported true for this action.
    if (!all_meter && !open_world) return;
    std::optional<NamedSource> identity = source_identity(source);
    if (!identity) return;
    // This copy must come before the move below, which leaves identity unusable.
    if (open_world) open_world_meter.remember_identity(source, *identity);
    if (all_meter) damage_meter.remember_identity(source, std::move(*identity));
}

void GameState::apply_health_change(const CombatChange& c) {
    const bool target_own = is_own(c.target);
    const EntityInSight* target_entity = entities.find(c.target);
    const bool target_player = target_entity && target_entity->is_player();

    // Meters: damage against mobs and ids not in sight, and all healing.
    if (c.source) {
        // A negative delta is damage. With -120, a hit on a mob is metered, but a hit on oneself,
        // the own player or a player in sight is not. A heal of +80 passes whatever its target.
        const bool skip = c.delta < 0 && (c.target == *c.source || target_own || target_player);
        if (!skip) {
            const bool all_meter = damage_meter.record_action(c.t, *c.source, c.delta, c.spell);
            bool open_world = false;
            // Inside an instance the open-world meter receives nothing. The flag notes that the
            // two meters no longer hold the same data.
            if (instanced_)
                open_world_meter_diverged = true;
            else
                open_world = open_world_meter.record_action(c.t, *c.source, c.delta, c.spell);
            remember_identities(*c.source, all_meter, open_world);
        }
        if (c.delta > 0 && (target_own || target_player)) {
            damage_meter.record_healing_received(c.target, c.delta);
            if (!instanced_) open_world_meter.record_healing_received(c.target, c.delta);
        }
    }

    // PvP: both sides must be players the rules can name.
    if (c.source && (target_own || (target_player && target_entity->name))) {
        const bool source_own = is_own(*c.source);
        std::optional<PvpRef> source_ref = source_own ? own_ref() : entity_ref(*c.source);
        std::optional<PvpRef> target_ref;
        if (source_ref) target_ref = target_own ? own_ref() : entity_ref(c.target);
        // Once own_dead is set, changes that involve the own player are dropped here, while those
        // between other players still count.
        if (source_ref && target_ref && !(own_dead && (source_ref->me || target_ref->me))) {
            bool record = true;
            // Damage needs two different names and, outside everyone mode, opposite sides. In
            // guild mode a guild mate (ally true) hitting a stranger (false) is recorded, but a
            // stranger hitting a stranger is not. Healing skips this test, so self-heals are
            // recorded.
            if (c.delta < 0)
                record = source_ref->name != target_ref->name &&
                         (pvp_target == PvpTarget::everyone || source_ref->ally != target_ref->ally);
            if (record)
                pvp.record_pvp_health_change(c.t, *source_ref, *target_ref, c.delta, c.spell.value_or(-1),
                                             location_view(), duels.is_duel_pair(*c.source, c.target),
                                             pvp_hold());
        }
    }

    // Everything below needs the own player: the activity is judged from their side, and the
    // fights take own->id.
    if (!own) return;

    // The running activity, for damage only.
    if (c.delta < 0) {
        std::optional<std::uint8_t> kind;
        if (c.source) {
            // Self-damage and duel damage leave kind empty and so mark no activity. The same holds
            // when neither side is the own player.
            if (*c.source != c.target && !duels.is_duel_pair(*c.source, c.target)) {
                std::optional<std::int64_t> other;
                if (is_own(*c.source))
                    other = c.target;
                else if (target_own)
                    other = *c.source;
                if (other)
                    kind = instanced_ ? activity::dungeons
                                      : (entities.is_player(*other) ? activity::pvp : activity::pve);
            }
        } else if (target_own) {
            // Damage without a source has no opponent to look up, so outside an instance it counts
            // as pve.
            kind = instanced_ ? activity::dungeons : activity::pve;
        }
        if (kind) activity_store.mark_activity(*kind, active_duration());
    }

    // Fights against mobs.
    fights.update_fight(own->id, c, entities);
    // Must follow update_fight, because the check reads the target_damage of the fight as it
    // stands after this change.
    if (c.source && is_own(*c.source) && !target_own) {
        const auto& fight = fights.current();
        if (fight && fight->target_damage.contains(c.target))
            fights.note_fight_target(c.target, target_info(c.target));
    }
}

void GameState::note_cast(std::int64_t caster, std::int64_t spell) {
    // Casts by mobs and by ids not known as players never reach the meters.
    if (!is_own(caster) && !entities.is_player(caster)) return;
    const bool all_meter = damage_meter.record_meter_cast(caster, spell);
    bool open_world = false;
    if (instanced_)
        open_world_meter_diverged = true;
    else
        open_world = open_world_meter.record_meter_cast(caster, spell);
    remember_identities(caster, all_meter, open_world);
}

void GameState::track_cast(std::uint64_t t, std::int64_t caster, std::int64_t spell) {
    // Only a participant of an open fight can cast in it.
    if (!pvp.current()) return;
    std::optional<PvpRef> ref = is_own(caster) ? own_ref() : entity_ref(caster);
    if (!ref || (own_dead && ref->me)) return;
    pvp.record_pvp_cast(t, *ref, spell);
}

// ---- kills and deaths -----------------------------------------------------------------------------------

void GameState::record_player_kill(const PlayerKilled& e) {
    const std::uint64_t t = e.at;
    std::optional<PvpRef> killer = is_own(e.killer_id) ? own_ref() : entity_ref(e.killer_id);
    if (!killer) return;
    // A party member's kill counts in every mode except me; the own player's kill always does.
    const bool counts = killer->me || (pvp_target != PvpTarget::me && party.party_has_name(killer->name));
    if (auto opponent = duels.opponent(e.victim_id); opponent && *opponent == e.killer_id) return;
    if (!counts) return;
    // An unknown location does not block the kill; only a known one whose rule is none does.
    if (location_ && deaths.location_rule(*location_).outcome == data::DeathOutcome::none) return;
    std::optional<PvpRef> victim = is_own(e.victim_id) ? own_ref() : entity_ref(e.victim_id);
    // A victim out of sight can still be named from the event, though without a guild.
    if (!victim && e.victim) victim = pvp_ref_from_names(e.victim_id, *e.victim, std::nullopt);
    if (!victim) return;
    // Must run before the next line, which dereferences the current fight to add the fame.
    pvp.touch_pvp_fight(t, location_view(), {&*killer, &*victim}, pvp_hold());
    pvp.current()->fame += e.fame;
    if (killer->me) {
        activity_store.reattribute_to_pvp(t, e.fame, instanced_);
        // An own kill inside an instance marks the dungeon activity and does not raise the PvP
        // kill count.
        if (instanced_) {
            activity_store.mark_activity(activity::dungeons, active_duration());
        } else {
            activity_store.count_pvp_kill();
            activity_store.mark_activity(activity::pvp, active_duration());
        }
    }
}

void GameState::record_death(const Died& e, bool not_paused) {
    const std::uint64_t t = e.at;
    const PvpRef victim = pvp_ref_from_names(e.victim_id, e.victim, e.victim_guild);
    // Set even while paused, so the health and cast routes know of the death. Nothing in this
    // function clears it.
    own_dead = own_dead || victim.me;
    if (!not_paused) return;

    // A killer name containing "@" or "_" is taken as a mob, so "a_b" counts as one even when its
    // id is not in sight.
    const bool killer_is_mob = (e.killer && e.killer->find_first_of("@_") != std::string::npos) ||
                               (e.killer_id && entities.is_mob(*e.killer_id));
    const bool duel_kill = e.killer_id && duels.is_duel_pair(e.victim_id, *e.killer_id);
    // With neither a killer name nor an id, the death counts as neither a mob kill nor a player
    // kill.
    const bool killed_by_player = !killer_is_mob && (e.killer_id || e.killer);
    const auto lethal_here = [&] {
        return !location_ || deaths.location_rule(*location_).outcome != data::DeathOutcome::none;
    };

    if (victim.me && !duel_kill) {
        if (killed_by_player && !instanced_ && lethal_here()) {
            activity_store.count_pvp_death();
            activity_store.mark_activity(activity::pvp, active_duration());
        }
        // Recorded for every own death outside a duel, also in instances and where deaths are not
        // lethal; only the PvP count above depends on those.
        deaths.record_knockdown(t, location_view(), own_equipment, killed_by_player, carried_harvest(),
                                carried_loot);
        // A mob kill stops here and is never passed to record_pvp_death, but it can still end the
        // open fight.
        if (killer_is_mob) {
            if (pvp.own_death_ends_pvp_fight(pvp_hold())) pvp.finish_pvp_fight(FightEnd::died, t);
            return;
        }
    } else if (killer_is_mob) {
        if (victim.me && pvp.own_death_ends_pvp_fight(pvp_hold())) pvp.finish_pvp_fight(FightEnd::died, t);
        return;
    }

    // Set before the test below reads it. An unknown location gives false.
    pvp.death_free_zone = location_ && !lethal_here();
    std::optional<PvpRef> killer;
    if (e.killer) killer = pvp_ref_from_names(e.killer_id, *e.killer, e.killer_guild);
    // A death can open a fight when none is running, but only with a named killer, outside duels
    // and death-free zones, and with an ally or the own player on one side.
    if (killer && !duel_kill && !pvp.death_free_zone &&
        (killer->ally || killer->me || victim.ally || victim.me) && killer->name != victim.name &&
        !pvp.current())
        pvp.touch_pvp_fight(t, location_view(), {&victim, &*killer}, pvp_hold());
    // A killer known only by id is passed as null, since the ref above is built from the name. The
    // fight closes only if this call returns true.
    if (pvp.record_pvp_death(t, victim, killer ? &*killer : nullptr, pvp_target == PvpTarget::everyone,
                             pvp_hold()))
        pvp.finish_pvp_fight(FightEnd::died, t);
}

}  // namespace tq::game
