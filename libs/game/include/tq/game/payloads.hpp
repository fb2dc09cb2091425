#pragma once
// Builders of the event payloads that the game sends as parallel columns (one parameter per column, one
// index per row) or packs into one value: mails, islands, party members, health changes, festivals, farm
// objects, the specialization board and the journal. Each is a pure function of one message; a message
// that does not fit yields none, a row that does not fit is left out.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tq/game/game_event.hpp"
#include "tq/game/named_message.hpp"

namespace tq::game {

/// A .NET tick count (100 ns units since 0001-01-01) as milliseconds since the Unix epoch; none when the
/// count lies less than 10000 ticks after the epoch (or before it).
std::optional<std::uint64_t> tick_time_ms(std::int64_t ticks);
/// "@ISLAND@" and the dashed GUID text of 16 bytes whose first three groups are least significant first.
std::string island_zone_text(std::span<const std::uint8_t, 16> guid);
/// The text of a string of 1 to 160 bytes, each a letter, a digit, "." or "_"; none otherwise.
std::optional<std::string_view> value_as_identifier(const photon::PhotonValue& value);

std::vector<MailRow> build_mail_rows(const NamedMessage& m);
std::vector<Island> build_island_rows(const NamedMessage& m);
/// The level (1..6) of an island cluster text such as "ISLAND-PLAYER-ABC-0001c".
std::optional<std::uint32_t> read_island_level(std::string_view cluster);
std::vector<PartyMember> build_party_members(const NamedMessage& m);
std::vector<HealthChange> build_health_changes(const NamedMessage& m);
std::optional<Festivities> build_festivities(const NamedMessage& m);
std::optional<FarmableSeen> build_farmable_seen(const NamedMessage& m);
std::optional<SpecBoard> build_spec_board(const NamedMessage& m);
std::optional<JournalState> build_journal_state(const NamedMessage& m);

/// The character id and entries 12 and 13 of a character message's second equipment list, which carry
/// spell indexes the game state turns into equipment slots.
struct ExtraEquipmentSlots {
    std::int64_t id = 0;
    std::optional<std::int64_t> slot12;
    std::optional<std::int64_t> slot13;
    bool operator==(const ExtraEquipmentSlots&) const = default;
};
/// For the events "NewCharacter" (list in parameter 43) and "CharacterEquipmentChanged" (parameter 7).
std::optional<ExtraEquipmentSlots> equipment_extra_slots(const NamedMessage& m);

}  // namespace tq::game
