#include "tq/game/param_readers.hpp"

#include <cmath>

#include "tq/game/payloads.hpp"
#include "value_access.hpp"

namespace tq::game {

using detail::is_whole;
using detail::NumberList;
using detail::two_pow_63;
using detail::usable_number;

namespace {

constexpr double amount_scale = 10000.0;
constexpr std::size_t progress_limit = 5000;
constexpr double max_progress_count = 9007199254740991.0;  // 2^53 - 1

std::optional<NumberList> number_list(const NamedMessage& m, std::uint8_t key) {
    return NumberList::of(message_param(m, key));
}

// The non-negative whole numbers of a list as i64, others dropped.
std::vector<std::int64_t> whole_numbers(const NamedMessage& m, std::uint8_t key) {
    std::vector<std::int64_t> out;
    auto list = number_list(m, key);
    if (!list) return out;
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        double x = (*list)[i];
        if (x >= 0 && x <= two_pow_63 && is_whole(x)) out.push_back(detail::saturate_to_i64(x));
    }
    return out;
}

}  // namespace

std::optional<std::int64_t> read_int(const NamedMessage& m, std::uint8_t key) {
    const auto* v = message_param(m, key);
    return v ? integer_of(*v) : std::nullopt;
}

std::optional<double> read_number(const NamedMessage& m, std::uint8_t key) {
    const auto* v = message_param(m, key);
    if (!v) return std::nullopt;
    auto x = detail::number_of(*v);
    if (!x || !usable_number(*x)) return std::nullopt;
    return x;
}

std::optional<double> read_amount(const NamedMessage& m, std::uint8_t key) {
    auto x = read_number(m, key);
    if (!x) return std::nullopt;
    return *x / amount_scale;
}

std::optional<std::string> read_text(const NamedMessage& m, std::uint8_t key, std::size_t max_bytes) {
    const auto* v = message_param(m, key);
    if (!v) return std::nullopt;
    auto text = detail::text_of(*v);
    if (!text) return std::nullopt;
    return bounded_text(*text, max_bytes);
}

std::optional<std::string> read_nonempty_text(const NamedMessage& m, std::uint8_t key,
                                              std::size_t max_bytes) {
    const auto* v = message_param(m, key);
    if (!v) return std::nullopt;
    auto text = detail::text_of(*v);
    if (!text || text->empty()) return std::nullopt;
    return bounded_text(*text, max_bytes);
}

std::optional<std::string> detail::hex_of_value(const photon::PhotonValue* v) {
    auto list = NumberList::of(v);
    if (!list || list->empty()) return std::nullopt;
    std::string out;
    out.reserve(list->size() * 2);
    for (std::size_t i = 0; i < list->size(); ++i)
        detail::append_hex(out, detail::clamp_to_byte((*list)[i]));
    return out;
}

std::optional<std::string> read_hex(const NamedMessage& m, std::uint8_t key) {
    return detail::hex_of_value(message_param(m, key));
}

std::vector<std::int64_t> detail::int_list_of_value(const photon::PhotonValue* v) {
    std::vector<std::int64_t> out(int_list_size(v));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = *int_entry(v, i);
    return out;
}

std::vector<std::int64_t> read_int_list(const NamedMessage& m, std::uint8_t key) {
    return detail::int_list_of_value(message_param(m, key));
}

std::optional<std::int64_t> read_first_positive(const NamedMessage& m, std::uint8_t key) {
    auto list = number_list(m, key);
    if (!list || list->empty()) return std::nullopt;
    double first = (*list)[0];
    if (!(first > 0)) return std::nullopt;
    return detail::saturate_to_i64(first);
}

std::optional<Position> read_position(const NamedMessage& m) {
    auto list = number_list(m, 4);
    if (!list || list->size() < 2) return std::nullopt;
    return Position{(*list)[0], (*list)[1]};
}

std::vector<std::int64_t> read_equipment(const NamedMessage& m, std::uint8_t key) {
    constexpr std::size_t slots = 10;
    std::vector<std::int64_t> out(slots, 0);
    if (auto list = number_list(m, key)) {
        for (std::size_t i = 0; i < slots && i < list->size(); ++i) {
            double x = (*list)[i];
            if (x > 0) out[i] = detail::saturate_to_i64(x);
        }
    }
    return out;
}

std::optional<double> read_second_amount(const NamedMessage& m, std::uint8_t key) {
    auto list = number_list(m, key);
    if (!list || list->size() < 2) return std::nullopt;
    return (*list)[1] / amount_scale;
}

std::optional<double> read_number_or_zero(const NamedMessage& m, std::uint8_t key) {
    if (!message_param(m, key)) return 0.0;
    return read_number(m, key);
}

std::optional<std::int64_t> read_int_or_zero(const NamedMessage& m) {
    if (!message_param(m, 0)) return std::int64_t{0};
    return read_int(m, 0);
}

std::optional<std::uint8_t> read_item_quality(const NamedMessage& m) {
    const auto* marker = message_param(m, 6);
    if (!marker || !detail::text_of(*marker)) return std::nullopt;
    auto quality = read_int(m, 7);
    if (!quality || *quality < 1 || *quality > 5) return std::nullopt;
    return static_cast<std::uint8_t>(*quality);
}

std::vector<std::int64_t> read_whole_numbers(const NamedMessage& m) {
    return whole_numbers(m, 2);
}

std::vector<ItemCount> read_returned_items(const NamedMessage& m) {
    auto items = whole_numbers(m, 3);
    auto quantities = whole_numbers(m, 4);
    std::vector<ItemCount> out;
    for (std::size_t i = 0; i < items.size() && i < quantities.size(); ++i)
        if (items[i] > 0 && quantities[i] > 0) out.push_back({items[i], quantities[i]});
    return out;
}

std::optional<std::vector<ProgressPair>> read_progress(const NamedMessage& m, std::uint8_t texts_key,
                                                       std::uint8_t counts_key) {
    const auto* texts_value = message_param(m, texts_key);
    if (!texts_value) return std::nullopt;
    auto texts = detail::array_of(*texts_value);
    if (!texts || texts->size() > progress_limit) return std::nullopt;
    for (const auto& element : *texts)
        if (!value_as_identifier(element)) return std::nullopt;

    std::optional<NumberList> counts;
    if (const auto* counts_value = message_param(m, counts_key)) {
        counts = NumberList::of(counts_value);
        if (!counts) return std::nullopt;
    }
    const std::size_t count_size = counts ? counts->size() : 0;
    if (count_size != texts->size()) return std::nullopt;

    std::vector<ProgressPair> out;
    out.reserve(texts->size());
    for (std::size_t i = 0; i < texts->size(); ++i) {
        double c = (*counts)[i];
        if (!is_whole(c) || c < 0 || c > max_progress_count) return std::nullopt;
        out.emplace_back(std::string(*detail::text_of((*texts)[i])), static_cast<std::uint64_t>(c));
    }
    return out;
}

StandingGained build_standing_gained(std::uint64_t at, std::int64_t faction, double gained,
                                     const NamedMessage& m) {
    return StandingGained{.at = at, .faction = faction, .gained = gained, .total = read_amount(m, 3)};
}

InfamyGained build_infamy_gained(std::uint64_t at, std::int64_t player, double gained,
                                 const NamedMessage& m) {
    return InfamyGained{.at = at, .player = player, .gained = gained, .total = read_number(m, 2)};
}

MightAndFavor build_might_and_favor(std::uint64_t at, double might, double favor, const NamedMessage& m) {
    return MightAndFavor{.at = at,
                         .category = read_int(m, 0).value_or(0),
                         .might = might,
                         .favor = favor,
                         .favor_total = read_amount(m, 7)};
}

}  // namespace tq::game
