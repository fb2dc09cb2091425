/*
 * Reads event and operation names from JSON and shares them as an Ids. The code keys are strings
 * in the document, so the text first goes into an IdsFile; convert then turns each key into a
 * number with parse_code and moves the name into a shared string. One bad key fails the whole
 * document. ids() does this for the embedded text on first use.
 */
#include "tq/data/ids.hpp"

#include <charconv>

#include "embedded.hpp"
#include "tq/core/strict_json.hpp"
#include "tq/data/document_slot.hpp"

namespace json = tq::core::json;

namespace {

/// The document as read; the code keys are converted afterwards.
struct IdsFile {
    std::string source;
    json::Members<std::string> events;
    json::Members<std::string> operations;
};

}  // namespace

template <>
struct json::Record<IdsFile> {
    static constexpr std::string_view name = "IdsFile";
    static auto fields() {
        return std::array{field<&IdsFile::source>("source", optional),
                          field<&IdsFile::events>("events", required),
                          field<&IdsFile::operations>("operations", required)};
    }
};

namespace tq::data {

namespace {

/// A code key: an optional single sign, then one or more decimal digits, within i64.
std::optional<std::int64_t> parse_code(std::string_view key) {
    std::string_view digits = key;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // An empty key and a lone sign both end here.
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parse with the sign so that the most negative code fits.
    std::string_view number = negative ? key : digits;
    // from_chars accepts a minus but no plus, so "+12" goes in as "12" and "-12" goes in whole.
    std::int64_t code = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), code);
    // Digits alone can still be out of range: 9223372036854775808 gives nothing, yet with a minus
    // in front it is the lowest code and passes.
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return code;
}

// Moves the names out of members, which is spent afterwards. On an error table is left partly
// filled, and parse_ids drops it.
tq::core::Result<void, std::string> convert(json::Members<std::string>& members, Ids::Table& table) {
    table.reserve(members.entries.size());
    for (auto& [key, name] : members.entries) {
        auto code = parse_code(key);
        if (!code) return tq::core::err("Invalid id `" + key + "`");
        // Different spellings of one code, such as "7", "+7" and "007", meet here, and the later
        // entry wins.
        table.insert_or_assign(*code, std::make_shared<const std::string>(std::move(name)));
    }
    return {};
}

}  // namespace

tq::core::Result<std::shared_ptr<const Ids>, std::string> parse_ids(std::string_view text) {
    IdsFile file;
    auto read = json::read(text, file);
    if (!read.ok()) return tq::core::err("Invalid ids file: " + read.error());
    Ids::Table events;
    Ids::Table operations;
    if (auto r = convert(file.events, events); !r.ok()) return tq::core::err(r.error());
    if (auto r = convert(file.operations, operations); !r.ok()) return tq::core::err(r.error());
    return std::make_shared<const Ids>(std::move(file.source), std::move(events), std::move(operations));
}

std::shared_ptr<const Ids> ids() {
    static auto* slot = new DocumentSlot<Ids>("embedded ids.json is valid", embedded::ids_json(), &parse_ids);
    return slot->get();
}

}  // namespace tq::data
