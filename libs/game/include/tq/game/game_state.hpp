#pragma once
// The game state of one capture run: every store of the player's session, the session clock, the run's
// protocol decoder and shared handles to the embedded game data. The session worker owns it alone and
// feeds it every decoded message; nothing in it is shared, locked or global, and every time it uses is
// handed in by the caller (milliseconds since the Unix epoch).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tq/data/catalog.hpp"
#include "tq/data/consumables.hpp"
#include "tq/data/ids.hpp"
#include "tq/data/zones.hpp"
#include "tq/game/game_event.hpp"
#include "tq/game/named_message.hpp"
#include "tq/game/rows/snapshot_records.hpp"
#include "tq/game/rows/spell_rows.hpp"
#include "tq/game/rows/zone_rows.hpp"
#include "tq/game/session_controls.hpp"
#include "tq/game/store/activity.hpp"
#include "tq/game/store/chat_log.hpp"
#include "tq/game/store/crafts.hpp"
#include "tq/game/store/damage_meter.hpp"
#include "tq/game/store/deaths.hpp"
#include "tq/game/store/duels.hpp"
#include "tq/game/store/entities.hpp"
#include "tq/game/store/farm.hpp"
#include "tq/game/store/fights.hpp"
#include "tq/game/store/harvest_log.hpp"
#include "tq/game/store/item_stacks.hpp"
#include "tq/game/store/journal.hpp"
#include "tq/game/store/location.hpp"
#include "tq/game/store/loot_log.hpp"
#include "tq/game/store/loot_store.hpp"
#include "tq/game/store/market_mails.hpp"
#include "tq/game/store/market_quotes.hpp"
#include "tq/game/store/market_requests.hpp"
#include "tq/game/store/party.hpp"
#include "tq/game/store/players_seen.hpp"
#include "tq/game/store/pvp_fights.hpp"
#include "tq/game/store/spec_board.hpp"
#include "tq/game/store/standing.hpp"
#include "tq/game/store/trades.hpp"
#include "tq/photon/decoder.hpp"

namespace tq::game {

/// Catalog spell index to the catalog item index of the consumable that grants the spell's buff.
using ConsumableSpells = std::unordered_map<std::int64_t, std::int64_t>;

/// The tables derived from the catalog when a state is built.
std::unordered_set<std::int64_t> build_arena_spells(const data::Catalog& catalog);
std::map<std::string, std::string, std::less<>> build_map_kinds(const data::Catalog& catalog);
ConsumableSpells build_consumable_spells(const data::Catalog& catalog, const data::Consumables& consumables);

/// Slots 8 and 9 of an equipment list filled from the consumables of the two extra spell entries, when
/// the list holds any item in slots 0 to 7 and at least one slot was filled; none otherwise.
std::optional<std::vector<std::int64_t>> fill_consumable_slots(const std::vector<std::int64_t>& equipment,
                                                               std::optional<std::int64_t> extra12,
                                                               std::optional<std::int64_t> extra13,
                                                               const ConsumableSpells& table);

/// The own character as the last join named it.
struct OwnCharacter {
    std::int64_t id = 0;
    /// May be empty: a fame gain can reveal the own id before any join (it still counts as known).
    std::string name;
};

/// The session figures the routes add up.
struct SessionStats {
    double fame_gained = 0;
    double gather_fame = 0;
    double silver_gained = 0;
    double infamy_gained = 0;
    double fame_credits_gained = 0;
    std::optional<double> fame_total;
    std::optional<double> fame_credits_total;
    std::optional<double> infamy_total;
    struct Gain {
        std::uint64_t at = 0;
        double value = 0;
    };
    /// The last fame gain that no harvest has claimed yet.
    std::optional<Gain> pending_fame;
    /// The last own harvest that no fame gain has claimed yet.
    std::optional<std::uint64_t> harvest_mark;
    struct RecentFame {
        std::uint64_t at = 0;
        double value = 0;
        bool gather = false;
    };
    std::deque<RecentFame> recent_fame;
    std::uint64_t market_quotes = 0;
    std::uint64_t market_mails = 0;
};

/// Figures kept across scope resets so the session summary still counts them.
struct CarryOverTotals {
    FightTotals fights;
    std::map<std::int64_t, std::int64_t> harvested;
    std::uint64_t loot_bags_seen = 0;
};
CarryOverTotals fold_reset_totals(const CarryOverTotals& carry, const CarryOverTotals& current);

/// The display identity of a combat source or target.
struct SourceInfo {
    enum class Kind : std::uint8_t { player = 0, mob = 1, unknown = 2 };
    std::int64_t id = 0;
    std::string name;
    Kind kind = Kind::unknown;
    std::optional<std::string> guild;
    std::optional<std::string> alliance;
    bool operator==(const SourceInfo&) const = default;
};
/// {"id","name","kind","guild"?,"alliance"?}: guild and alliance are left out when absent.
void write_source_info(core::JsonWriter& w, const SourceInfo& source);
/// The unique name of a mob type, else "Mob #" and the type.
std::string mob_name(const data::Catalog& catalog, std::int64_t type_id);

struct MeterRow {
    SourceInfo source;
    std::optional<std::int64_t> weapon;
    SourceStats stats;
};
/// A meter row before its identity and numbers are copied: what a cut orders, sums and picks by. The
/// views point into the state and the meter, and hold while neither changes.
struct MeterCandidate {
    std::int64_t id = 0;
    std::string_view name;
    std::optional<std::string_view> guild;
    std::optional<std::string_view> alliance;
    double damage = 0;
    double healing = 0;
    /// The numbers of the current zone; absent for a name known only from earlier zones.
    const SourceStats* live = nullptr;
    /// The numbers of earlier zones under the same name.
    const RetiredSource* retired = nullptr;
    /// The id's row is already counted among the meter's folded rows.
    bool counted = false;
};
/// The row's JSON; its spells and consumables are the `max_list_rows` largest.
void write_meter_row(core::JsonWriter& w, const data::Catalog& catalog, const MeterRow& row,
                     std::size_t max_list_rows = SIZE_MAX);
/// The same from its parts.
void write_meter_row(core::JsonWriter& w, const data::Catalog& catalog, const SourceInfo& source,
                     std::optional<std::int64_t> weapon, const SourceStats& stats, std::size_t max_list_rows);

struct FightSummary {
    std::uint64_t started_at = 0;
    std::uint64_t ended_at = 0;
    double duration_s = 1;
    double damage_done = 0;
    double damage_taken = 0;
    double dps = 0;
    std::optional<SourceInfo> main_target;
    std::uint64_t kills = 0;
    bool died = false;
    double fame = 0;
    double fame_credits = 0;
    std::vector<SpellValueRow> top_spells;
    bool instanced = false;
};
void write_fight_summary(core::JsonWriter& w, const FightSummary& summary);

struct MessageCount {
    data::SharedText name;
    std::uint64_t count = 0;
};

class GameState {
  public:
    /// How long a meter row must be idle before it may be folded, and how often the tick folds.
    static constexpr std::uint64_t meter_fold_idle_ms = 5 * 60 * 1000;
    static constexpr std::uint64_t meter_fold_every_ms = 60 * 1000;
    /// Distinct message names counted each under its own key; later new names share the overflow key.
    static constexpr std::size_t max_message_names = 2000;
    static constexpr std::string_view other_names_key = "(other unknown ids)";

    /// A state on the embedded game data.
    GameState();
    /// A state on the given game data (tests and tools).
    GameState(std::shared_ptr<const data::Ids> ids, std::shared_ptr<const data::Catalog> catalog,
              std::shared_ptr<const data::ZoneDeaths> zone_deaths,
              std::shared_ptr<const data::Consumables> consumables);
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    void set_locale(std::string_view locale) { locale_ = std::string(locale); }
    const std::string& locale() const noexcept { return locale_; }

    /// Counts the message by name, classifies it, completes the equipment of character events and
    /// applies the event to the stores. The event comes back for the feed; none when nothing classified.
    std::optional<GameEvent> apply_message(const NamedMessage& message);
    /// Applies one classified event: the session clock, the idle rules, name learning, the route of its
    /// kind and the settling of queued combat spans.
    void dispatch_event(const GameEvent& event);

    /// The one-second tick: the idle rules at `now`; true when a fight or PvP fight was closed.
    bool tick(std::uint64_t now);
    void set_paused(bool on, std::uint64_t now);
    /// Ends the open PvP fight by hand; true when one was open.
    bool close_pvp_fight(std::uint64_t now);
    /// The end of the run: the open fights close at the last time seen.
    void finish();
    /// Clears one part of the picture on the user's request; what it held still counts in the summary.
    void reset_scope(CaptureScope scope, std::uint64_t now);
    /// One encrypted answer of a datagram, charged to the oldest market request still waiting for one.
    void mark_encrypted_answer(std::uint64_t t);
    /// The first zone of a run, as if the game had reported it.
    void enter_remembered_zone(std::string_view zone, std::uint64_t now) { enter_zone(zone, now); }
    std::optional<FightSequenceReply> fight_sequence(std::uint64_t fight_id, std::uint64_t after) const {
        return pvp.find_fight_sequence(*catalog_, fight_id, after);
    }

    /// Unpaused milliseconds of the session at `last_at`.
    std::uint64_t active_duration() const noexcept;
    /// The own character is known and `id` is its id.
    bool is_own(std::int64_t id) const noexcept { return own && own->id == id; }
    const std::optional<std::string>& location() const noexcept { return location_; }
    std::optional<std::string_view> location_view() const noexcept {
        return location_ ? std::optional<std::string_view>(*location_) : std::nullopt;
    }
    /// The own name when known and not empty.
    std::optional<std::string_view> own_name() const noexcept;

    // ---- views --------------------------------------------------------------------------------------
    SourceInfo resolve_source(std::int64_t id) const;
    /// The meter's rows: players only, live and carried over, the most damage first.
    std::vector<MeterRow> meter_rows(const DamageMeter& meter) const;
    /// The same rows as candidates, in no particular order, without copying a name or a spell list.
    std::vector<MeterCandidate> meter_candidates(const DamageMeter& meter) const;
    /// The full row of a candidate of `meter_candidates`.
    MeterRow meter_row(const MeterCandidate& candidate) const;
    /// The JSON of `meter_row(candidate)`, its spells and consumables the `max_list_rows` largest.
    void write_meter_candidate(core::JsonWriter& w, const MeterCandidate& candidate,
                               std::size_t max_list_rows) const;
    /// The weapon a live row of `id` shows.
    std::optional<std::int64_t> live_weapon(std::int64_t id) const;
    /// Folds the rows of `meter` that no snapshot will list again (other players not seen for
    /// `meter_fold_idle_ms`, outside the party and below the `keep` largest) into its exact totals, and
    /// drops numbers that make no row; the ids folded.
    std::vector<std::int64_t> fold_idle_meter_rows(DamageMeter& meter, std::uint64_t now, std::size_t keep);
    FightSummary fight_summary(const Fight& fight) const;
    /// The activity a gain made now belongs to.
    std::uint8_t current_activity() const;
    /// Fame, credits, silver and the fight figures of the whole session.
    ActivityTally session_totals() const;

    // ---- look-ups the routes share ------------------------------------------------------------------
    std::optional<std::string> entity_name(std::int64_t id) const;
    std::optional<PvpRef> entity_ref(std::int64_t id) const;
    std::optional<PvpRef> own_ref() const;
    std::optional<TargetInfo> target_info(std::int64_t id) const;
    std::optional<NamedSource> source_identity(std::int64_t id) const;
    /// A player known only by the names an event carries.
    PvpRef pvp_ref_from_names(std::optional<std::int64_t> id, std::string_view name,
                              const std::optional<std::string>& guild) const;

    const data::Catalog& catalog() const noexcept { return *catalog_; }
    const data::Ids& ids() const noexcept { return *ids_; }
    const std::unordered_map<std::string_view, MessageCount>& message_counts() const noexcept {
        return message_counts_;
    }
    const ConsumableSpells& consumable_spells() const noexcept { return consumable_spells_; }
    const std::map<std::string, std::string, std::less<>>& map_kinds() const noexcept { return map_kinds_; }
    std::optional<std::uint64_t> first_at() const noexcept { return first_at_; }
    std::uint64_t last_at() const noexcept { return last_at_; }
    bool paused() const noexcept { return paused_; }
    std::uint64_t paused_total() const noexcept { return paused_total_; }
    std::uint64_t paused_since() const noexcept { return paused_since_; }
    bool instanced() const noexcept { return instanced_; }
    bool in_arena() const noexcept { return in_arena_; }

    // ---- settings written by the capture session ------------------------------------------------------
    bool keep_meter_across_zones = false;
    bool manual_end = false;
    PvpTarget pvp_target = PvpTarget::everyone;

    // ---- the own character ----------------------------------------------------------------------------
    std::optional<OwnCharacter> own;
    std::optional<std::string> own_guild;
    std::optional<std::string> own_alliance;
    std::optional<std::int64_t> own_weapon;
    std::vector<std::int64_t> own_equipment;
    bool own_dead = false;

    // ---- stores ---------------------------------------------------------------------------------------
    EntitiesInSight entities;
    PlayersSeen players_seen;
    PartyStore party;
    StandingStats standing;
    FightTracker fights;
    DamageMeter damage_meter;
    DamageMeter open_world_meter;
    bool open_world_meter_diverged = false;
    PvpFightTracker pvp;
    DuelMap duels;
    DeathTracker deaths;
    CarriedLoot carried_loot;
    ActivityStore activity_store;
    SessionStats stats;
    CarryOverTotals carry_over;
    ZoneCounterTracker zone_counters;
    ItemStackStore items;
    CraftStore crafts;
    LootStore loot;
    LootLog loot_log;
    HarvestLog harvest_log;
    ChatLog chat;
    TradeStore trades;
    MarketQuotes market_quotes;
    MarketRequestTracker market_requests;
    MarketMails market_mails;
    FarmStore farm;
    JournalStore journal;
    SpecBoardStore spec;
    /// The festivities last seen; none before any.
    std::optional<Festivities> festivities;
    VisitedZones visited_zones;
    std::optional<std::uint64_t> zone_entered_at;
    std::optional<ZoneEntryFigures> zone_entry;
    ScopeResetTimes scope_reset_at;

    photon::PhotonDecoder decoder;
    /// Messages whose name was not known, and messages that gave an event; raised by the capture session.
    std::uint64_t unnamed = 0;
    std::uint64_t events = 0;

  private:
    void count_message(const NamedMessage& message);
    void learn_names(const GameEvent& event);
    void learn_name(std::int64_t id, const std::string& name);
    void route(const GameEvent& event);
    void settle_gains();
    bool pvp_hold() const noexcept { return manual_end || in_arena_; }
    /// What the own character carries of its harvests: the own harvest totals by item.
    ItemQuantities carried_harvest() const;
    /// The totals that a reset of `scope` is about to clear.
    CarryOverTotals totals_cleared_by(CaptureScope scope) const;

    // Routes.
    void see_player(const PlayerSeen& e);
    void apply_joined(const Joined& e);
    /// The part of a join that moves the own character into another zone.
    void join_other_zone(const Joined& e);
    /// Entering or leaving an arena ends the PvP fight.
    void note_arena(std::string_view zone, std::uint64_t at);
    void enter_zone(std::string_view zone, std::uint64_t at);
    void zone_reset();
    void apply_equipment_change(std::int64_t id, std::optional<std::int64_t> weapon,
                                const std::vector<std::int64_t>& equipment);
    void apply_fame(const FameGained& e);
    void apply_health_change(const CombatChange& change);
    /// Keeps the identity of `source` in the meters that `record_action` said have none yet.
    void remember_identities(std::int64_t source, bool all_meter, bool open_world);
    void note_cast(std::int64_t caster, std::int64_t spell);
    void track_cast(std::uint64_t t, std::int64_t caster, std::int64_t spell);
    void record_player_kill(const PlayerKilled& e);
    void record_death(const Died& e, bool not_paused);
    void set_location(std::string_view zone, std::uint64_t at);
    /// The zone's part of a zone entry or a join into another zone.
    void note_zone_entered(std::string_view zone, std::uint64_t at);

    // Item, loot and harvest routes.
    void apply_item_stack(const ItemStack& e);
    void apply_equipment_item(const EquipmentItem& e);
    void apply_craft(const CraftFinished& e);
    /// Takes the fame of a craft at `t` out of the session figures; the amount taken.
    double take_back_craft_fame(std::uint64_t t, std::uint32_t items_made);
    void apply_item_put(const ItemPut& e);
    void apply_container_content(const ContainerContent& e);
    void credit_own_takes(std::span<const PutRecord> records, std::uint64_t t);
    void apply_loot_grab(const LootGrabbed& e);
    /// Stores the entry in the loot log (false when it was the second report of one grab) and remembers
    /// the own character's item loot as carried.
    bool log_loot(LootRecord entry);
    void apply_harvest(const Harvested& e);
    /// The own harvest's item gains and its fame pairing; the fame gain it claimed, if any.
    std::optional<SessionStats::Gain> pair_own_harvest(std::uint64_t t, std::int64_t item);
    void lose_carried_harvest(const std::vector<std::pair<std::int64_t, std::int64_t>>& losses);

    // Market routes.
    void apply_market_orders(const MarketOrders& e);
    void apply_mail_infos(const MailInfos& e);
    void apply_mail_read(const MailRead& e);
    void count_new_mails(std::uint64_t before);

    std::shared_ptr<const data::Ids> ids_;
    std::shared_ptr<const data::Catalog> catalog_;
    std::shared_ptr<const data::ZoneDeaths> zone_deaths_;
    std::shared_ptr<const data::Consumables> consumables_;
    std::map<std::string, std::string, std::less<>> map_kinds_;
    ConsumableSpells consumable_spells_;
    std::string locale_ = "EN-US";
    std::unordered_map<std::string_view, MessageCount> message_counts_;
    std::optional<std::uint64_t> first_at_;
    std::uint64_t last_at_ = 0;
    bool paused_ = false;
    std::uint64_t paused_since_ = 0;
    std::uint64_t paused_total_ = 0;
    std::optional<std::string> location_;
    bool instanced_ = false;
    bool in_arena_ = false;
    std::uint64_t folded_at_ = 0;
};

/// One of the market order kinds that the trade store follows.
bool is_trade_event(const GameEvent& event);

}  // namespace tq::game
