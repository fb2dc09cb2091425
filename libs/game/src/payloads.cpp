#include "tq/game/payloads.hpp"

#include <cmath>

#include "tq/game/param_readers.hpp"
#include "value_access.hpp"

namespace tq::game {

using detail::int_entry;
using detail::int_list_size;
using detail::is_whole;
using detail::NumberList;
using detail::two_pow_63;
using detail::usable_number;

namespace {

constexpr std::int64_t unix_epoch_ticks = 621355968000000000;
constexpr std::int64_t ticks_per_ms = 10000;

// Entry i of a text list: an array's element text (the empty text for a non-string element); none when
// the value is absent, not an array, or shorter.
std::optional<std::string_view> text_entry(const photon::PhotonValue* v, std::size_t i) {
    if (!v) return std::nullopt;
    auto array = detail::array_of(*v);
    if (!array || i >= array->size()) return std::nullopt;
    return bounded_view(detail::text_of((*array)[i]).value_or(std::string_view{}));
}

std::size_t text_list_size(const photon::PhotonValue* v) {
    if (!v) return 0;
    auto array = detail::array_of(*v);
    return array ? array->size() : 0;
}

bool is_upper_token_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_upper_token(std::string_view text, std::size_t min_len, std::size_t max_len) {
    if (text.size() < min_len || text.size() > max_len) return false;
    for (char c : text)
        if (!is_upper_token_char(c)) return false;
    return true;
}

// A list of whole numbers in 0..max, at most `limit` of them; none when any number fails.
template <typename T>
std::optional<std::vector<T>> whole_list(const NumberList& list, double max, std::size_t limit) {
    if (list.size() > limit) return std::nullopt;
    std::vector<T> out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        double x = list[i];
        if (!is_whole(x) || x < 0 || x > max) return std::nullopt;
        out.push_back(static_cast<T>(x));
    }
    return out;
}

// An array of identifiers (at most 5000); absent gives the empty list, anything unfit none.
std::optional<std::vector<std::string>> identifier_list(const NamedMessage& m, std::uint8_t key) {
    constexpr std::size_t limit = 5000;
    std::vector<std::string> out;
    const auto* v = message_param(m, key);
    if (!v) return out;
    auto array = detail::array_of(*v);
    if (!array || array->size() > limit) return std::nullopt;
    out.reserve(array->size());
    for (const auto& element : *array) {
        auto id = value_as_identifier(element);
        if (!id) return std::nullopt;
        out.emplace_back(*id);
    }
    return out;
}

}  // namespace

std::optional<std::uint64_t> tick_time_ms(std::int64_t ticks) {
    std::int64_t since_epoch = 0;
    if (__builtin_sub_overflow(ticks, unix_epoch_ticks, &since_epoch)) return std::nullopt;
    if (since_epoch < ticks_per_ms) return std::nullopt;
    return static_cast<std::uint64_t>(since_epoch / ticks_per_ms);
}

std::string island_zone_text(std::span<const std::uint8_t, 16> b) {
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out = "@ISLAND@";
    out.reserve(8 + 36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        detail::append_hex(out, b[static_cast<std::size_t>(order[i])]);
    }
    return out;
}

std::optional<std::string_view> value_as_identifier(const photon::PhotonValue& value) {
    auto text = detail::text_of(value);
    if (!text || text->empty() || text->size() > 160) return std::nullopt;
    for (char c : *text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_';
        if (!ok) return std::nullopt;
    }
    return text;
}

std::vector<MailRow> build_mail_rows(const NamedMessage& m) {
    const auto* ids = message_param(m, 3);
    const auto* locations = message_param(m, 7);
    const auto* kinds = message_param(m, 11);
    const auto* expiries = message_param(m, 12);
    std::vector<MailRow> rows;
    const std::size_t n = int_list_size(ids);
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t id = *int_entry(ids, i);
        if (id == 0) continue;
        MailRow row{.id = id,
                    .location = std::string(text_entry(locations, i).value_or("")),
                    .kind = std::string(text_entry(kinds, i).value_or("")),
                    .expires_at = std::nullopt};
        if (auto v = int_entry(expiries, i)) {
            std::int64_t ms = 0;
            bool ok = true;
            if (*v > 100000000000000000) {
                ms = (*v - unix_epoch_ticks) / ticks_per_ms;  // cannot overflow: both are positive
            } else if (*v > 100000000000) {
                ms = *v;
            } else {
                ok = !__builtin_mul_overflow(*v, std::int64_t{1000}, &ms);
            }
            if (ok && ms > 0) row.expires_at = static_cast<std::uint64_t>(ms);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Island> build_island_rows(const NamedMessage& m) {
    std::vector<Island> rows;
    auto guids = NumberList::of(message_param(m, 0));
    if (!guids) return rows;
    const auto* homes = message_param(m, 1);
    const auto* owners = message_param(m, 3);
    const std::size_t pieces = guids->size() / 16;
    for (std::size_t i = 0; i < pieces; ++i) {
        auto home = text_entry(homes, i);
        if (!home) continue;
        auto at_sign = home->find('@');
        if (at_sign == std::string_view::npos) continue;
        auto owner = text_entry(owners, i);
        if (!owner || owner->empty()) continue;
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t k = 0; k < 16; ++k)
            bytes[k] = detail::clamp_to_byte((*guids)[i * 16 + k]);
        rows.push_back(Island{.zone = island_zone_text(bytes),
                              .home = std::string(home->substr(at_sign + 1)),
                              .owner = std::string(*owner)});
    }
    return rows;
}

std::optional<std::uint32_t> read_island_level(std::string_view cluster) {
    std::string_view rest;
    if (cluster.starts_with("ISLAND-PLAYER-")) {
        rest = cluster.substr(14);
    } else if (cluster.starts_with("ISLAND-GUILD-")) {
        rest = cluster.substr(13);
    } else {
        return std::nullopt;
    }
    auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
    for (char c : rest.substr(0, dash))
        if (c < 'A' || c > 'Z') return std::nullopt;
    std::string_view tail = rest.substr(dash + 1);
    if (tail.size() != 5) return std::nullopt;
    for (char c : tail.substr(0, 4))
        if (c < '0' || c > '9') return std::nullopt;
    char letter = tail[4];
    if (letter < 'a' || letter > 'f') return std::nullopt;
    return static_cast<std::uint32_t>(letter - 'a' + 1);
}

std::vector<PartyMember> build_party_members(const NamedMessage& m) {
    std::vector<PartyMember> members;
    const auto* names_value = message_param(m, 9);
    if (!names_value) return members;
    auto names = detail::array_of(*names_value);
    if (!names) return members;
    const std::size_t n = names->size();
    const auto* guids_value = message_param(m, 8);

    // The guid of member i: a piece of 16 bytes of one flat list, or the element i of an array of lists.
    std::vector<std::optional<std::string>> guids;
    auto flat = NumberList::of(guids_value);
    if (n > 0 && flat && flat->size() == 16 * n) {
        guids.reserve(n);
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < 16; ++k)
                bytes[k] = detail::clamp_to_byte((*flat)[i * 16 + k]);
            guids.emplace_back(hex_encode(bytes));
        }
    } else if (guids_value) {
        if (auto elements = detail::array_of(*guids_value)) {
            guids.reserve(elements->size());
            for (const auto& element : *elements)
                guids.push_back(detail::hex_of_value(&element));
        }
    }
    for (std::size_t i = 0; i < n && i < guids.size(); ++i) {
        auto name = detail::text_of((*names)[i]);
        if (guids[i] && name)
            members.push_back(PartyMember{std::move(*guids[i]), bounded_text(*name, max_name_bytes)});
    }
    return members;
}

std::vector<HealthChange> build_health_changes(const NamedMessage& m) {
    std::vector<HealthChange> changes;
    std::optional<NumberList> healths;
    if (const auto* health_value = message_param(m, 3)) {
        healths = NumberList::of(health_value);
        if (!healths) return changes;  // present but unreadable: the whole batch is unusable
    }
    auto deltas = NumberList::of(message_param(m, 2));
    if (!deltas) return changes;
    const auto* sources = message_param(m, 6);
    const auto* spells = message_param(m, 7);
    for (std::size_t i = 0; i < deltas->size(); ++i) {
        double delta = (*deltas)[i];
        if (delta == 0 || !usable_number(delta)) continue;
        double health = healths && i < healths->size() ? (*healths)[i] : 0.0;
        if (!usable_number(health)) continue;
        // Read through a plain number, so a missing spell's payload is never looked at (a negative id is
        // none).
        const std::int64_t spell_id = int_entry(spells, i).value_or(-1);
        const auto spell = spell_id >= 0 ? std::optional<std::int64_t>(spell_id) : std::nullopt;
        changes.push_back(
            HealthChange{.source = int_entry(sources, i), .delta = delta, .health = health, .spell = spell});
    }
    return changes;
}

std::optional<Festivities> build_festivities(const NamedMessage& m) {
    constexpr std::size_t max_festivals = 256;
    const auto* kinds = message_param(m, 0);
    const auto* categories = message_param(m, 1);
    const auto* names = message_param(m, 2);
    const auto* starts = message_param(m, 3);
    const auto* ends = message_param(m, 4);
    const std::size_t n = text_list_size(names);
    if (n < 1 || n > max_festivals) return std::nullopt;
    if (int_list_size(kinds) != n || text_list_size(categories) != n || int_list_size(starts) != n ||
        int_list_size(ends) != n)
        return std::nullopt;

    Festivities event{.at = m.at, .events = {}};
    event.events.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto start = tick_time_ms(*int_entry(starts, i));
        auto end = tick_time_ms(*int_entry(ends, i));
        if (!start || !end) return std::nullopt;
        std::string_view name = *text_entry(names, i);
        std::string_view category = *text_entry(categories, i);
        if (!is_upper_token(name, 1, 128) || !is_upper_token(category, 0, 128)) return std::nullopt;
        std::int64_t kind = *int_entry(kinds, i);
        if (kind < 0 || kind > 255) return std::nullopt;
        if (*end <= *start) return std::nullopt;
        event.events.push_back(Festival{.kind = static_cast<std::uint8_t>(kind),
                                        .category = std::string(category),
                                        .name = std::string(name),
                                        .start = *start,
                                        .end = *end});
    }
    return event;
}

std::optional<FarmableSeen> build_farmable_seen(const NamedMessage& m) {
    std::optional<std::int64_t> time = read_int(m, 5);
    std::uint8_t offset_key = 4;
    if (!time) {
        time = read_int(m, 2);
        offset_key = 1;
        if (!time) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (message_param(m, offset_key)) {
        auto value = read_int(m, offset_key);
        if (!value || *value < 0) return std::nullopt;
        offset = *value;
    }
    std::int64_t offset_ticks = 0;
    std::int64_t planted = 0;
    if (__builtin_mul_overflow(offset, std::int64_t{1000}, &offset_ticks) ||
        __builtin_sub_overflow(*time, offset_ticks, &planted))
        return std::nullopt;
    auto id = read_int(m, 0);
    if (!id) return std::nullopt;
    auto planted_at = tick_time_ms(planted);
    if (!planted_at) return std::nullopt;

    FarmableSeen event{
        .at = m.at, .id = *id, .planted_at = *planted_at, .food = std::nullopt, .boosted_at = std::nullopt};
    auto nutrition = NumberList::of(message_param(m, 8));
    const auto* reading = message_param(m, 9);
    auto reading_at = int_list_size(reading) > 0 ? tick_time_ms(*int_entry(reading, 0)) : std::nullopt;
    double rate = 0;  // stays 0, which is no rate, unless p12 holds a usable number
    if (const auto* rate_value = message_param(m, 12)) {
        double x = detail::number_of(*rate_value).value_or(0.0);
        if (usable_number(x)) rate = x;
    }
    if (nutrition && !nutrition->empty() && reading_at && rate > 0 && (*nutrition)[0] >= 0) {
        event.food = FoodRow{.nutrition = (*nutrition)[0] / 10000.0, .at = *reading_at, .rate = rate};
    }
    if (auto boost = read_int(m, 13)) event.boosted_at = tick_time_ms(*boost);
    return event;
}

std::optional<SpecBoard> build_spec_board(const NamedMessage& m) {
    constexpr std::size_t limit = 20000;
    auto level_list = NumberList::of(message_param(m, 3));
    if (!level_list) return std::nullopt;
    auto levels = whole_list<std::uint8_t>(*level_list, 120, limit);
    if (!levels) return std::nullopt;

    SpecBoard event{
        .at = m.at, .player_id = read_int(m, 0), .indexes = std::nullopt, .levels = {}, .completed = {}};
    if (auto index_list = NumberList::of(message_param(m, 2))) {
        auto indexes = whole_list<std::uint16_t>(*index_list, 65535, limit);
        if (!indexes) return std::nullopt;
        if (indexes->size() == levels->size()) event.indexes = std::move(*indexes);
    }
    if (auto completed_list = NumberList::of(message_param(m, 1))) {
        auto completed = whole_list<std::uint16_t>(*completed_list, 65535, limit);
        if (!completed) return std::nullopt;
        event.completed = std::move(*completed);
    }
    event.levels = std::move(*levels);
    return event;
}

std::optional<JournalState> build_journal_state(const NamedMessage& m) {
    auto player = read_nonempty_name(m, 0);
    if (!player) return std::nullopt;
    auto completed = identifier_list(m, 1);
    if (!completed) return std::nullopt;
    auto progress = read_progress(m, 2, 3);
    if (!progress) return std::nullopt;
    auto steps = identifier_list(m, 4);
    if (!steps) return std::nullopt;
    auto claimed = identifier_list(m, 5);
    if (!claimed) return std::nullopt;
    return JournalState{.at = m.at,
                        .player = std::move(*player),
                        .completed = std::move(*completed),
                        .progress = std::move(*progress),
                        .steps = std::move(*steps),
                        .claimed = std::move(*claimed)};
}

std::optional<ExtraEquipmentSlots> equipment_extra_slots(const NamedMessage& m) {
    if (m.kind != photon::MessageKind::Event) return std::nullopt;
    std::uint8_t key = 0;
    if (m.name_text() == "NewCharacter") {
        key = 43;
    } else if (m.name_text() == "CharacterEquipmentChanged") {
        key = 7;
    } else {
        return std::nullopt;
    }
    auto list = NumberList::of(message_param(m, key));
    if (!list) return std::nullopt;
    auto id = read_int(m, 0);
    if (!id) return std::nullopt;
    auto entry = [&](std::size_t i) -> std::optional<std::int64_t> {
        if (i >= list->size()) return std::nullopt;
        double x = (*list)[i];
        if (!(x >= 0) || x > two_pow_63) return std::nullopt;
        return detail::saturate_to_i64(x);
    };
    return ExtraEquipmentSlots{.id = *id, .slot12 = entry(12), .slot13 = entry(13)};
}

}  // namespace tq::game
