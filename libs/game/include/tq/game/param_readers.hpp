#pragma once
// The only way event fields are taken from message parameters. Each reader turns one parameter (or a
// fixed pair) into exactly the value an event field holds, or none: none always means absent or unusable,
// never an error that travels further. Game amounts arrive times 10000; the amount readers divide.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tq/core/hex.hpp"
#include "tq/game/game_event.hpp"
#include "tq/game/named_message.hpp"
#include "tq/game/text_bounds.hpp"

namespace tq::game {

/// `integer_of` of the parameter under `key` (byte as 0..255, short, int or long, as i64); none when absent.
std::optional<std::int64_t> read_int(const NamedMessage& m, std::uint8_t key);
/// Any numeric kind as f64; none when NaN or its magnitude is above 2^63.
std::optional<double> read_number(const NamedMessage& m, std::uint8_t key);
/// `read_number` divided by 10000.
std::optional<double> read_amount(const NamedMessage& m, std::uint8_t key);
/// A string's text, possibly empty, cut to at most `max_bytes` bytes at a character boundary.
std::optional<std::string> read_text(const NamedMessage& m, std::uint8_t key,
                                     std::size_t max_bytes = max_text_bytes);
/// A string's text of at least one byte, cut like `read_text`.
std::optional<std::string> read_nonempty_text(const NamedMessage& m, std::uint8_t key,
                                              std::size_t max_bytes = max_text_bytes);
/// A character, guild or alliance name: `read_text` and `read_nonempty_text` with the name bound.
inline std::optional<std::string> read_name(const NamedMessage& m, std::uint8_t key) {
    return read_text(m, key, max_name_bytes);
}
inline std::optional<std::string> read_nonempty_name(const NamedMessage& m, std::uint8_t key) {
    return read_nonempty_text(m, key, max_name_bytes);
}
/// Lowercase hex text of a bytes value or of an array of numbers (each clamped to a byte); none when
/// absent, unreadable or empty.
std::optional<std::string> read_hex(const NamedMessage& m, std::uint8_t key);
/// One i64 per array element (non-integers give 0) or per byte; the empty list for anything else.
std::vector<std::int64_t> read_int_list(const NamedMessage& m, std::uint8_t key);
/// The first number of a number list, saturated to i64, when it is above 0.
std::optional<std::int64_t> read_first_positive(const NamedMessage& m, std::uint8_t key);
/// The first two numbers of parameter 4.
std::optional<Position> read_position(const NamedMessage& m);
/// Exactly ten equipment slots: positive numbers saturated to i64, every other entry 0.
std::vector<std::int64_t> read_equipment(const NamedMessage& m, std::uint8_t key);
/// The second number of a number list divided by 10000.
std::optional<double> read_second_amount(const NamedMessage& m, std::uint8_t key);
/// As `read_number` without division; an absent key gives 0, a present unusable value gives none.
std::optional<double> read_number_or_zero(const NamedMessage& m, std::uint8_t key);
/// Parameter 0 as an integer; absent gives 0, a present value of another kind gives none.
std::optional<std::int64_t> read_int_or_zero(const NamedMessage& m);
/// Parameter 7 (1..5) when parameter 6 is a string.
std::optional<std::uint8_t> read_item_quality(const NamedMessage& m);
/// The non-negative whole numbers of parameter 2, others dropped.
std::vector<std::int64_t> read_whole_numbers(const NamedMessage& m);
/// Parameters 3 (items) and 4 (quantities) paired, keeping pairs where both are above 0.
std::vector<ItemCount> read_returned_items(const NamedMessage& m);
/// Identifier texts under `texts_key` paired with whole counts under `counts_key`; none when any check
/// fails (at most 5000 entries, equal lengths, counts up to 2^53 - 1).
std::optional<std::vector<ProgressPair>> read_progress(const NamedMessage& m, std::uint8_t texts_key,
                                                       std::uint8_t counts_key);
/// Two lowercase hex digits per byte, high nibble first (the text of recordings and event ids).
using core::hex_encode;

/// Finishes a `standingGained`: `total` from parameter 3 as an amount.
StandingGained build_standing_gained(std::uint64_t at, std::int64_t faction, double gained,
                                     const NamedMessage& m);
/// Finishes an `infamyGained`: `total` from parameter 2, not divided.
InfamyGained build_infamy_gained(std::uint64_t at, std::int64_t player, double gained, const NamedMessage& m);
/// Finishes a `mightAndFavor`: `category` from parameter 0 (else 0), `favorTotal` from parameter 7.
MightAndFavor build_might_and_favor(std::uint64_t at, double might, double favor, const NamedMessage& m);

}  // namespace tq::game
