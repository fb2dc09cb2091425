/*
 * Turns one line of text into a RecordLine, or into a message naming the first thing found wrong
 * with it. The text is parsed once, with a callback that watches for repeated keys, and then the
 * fields are checked in a fixed order and copied out. The stream reader runs the same parser on a
 * last line without a line end, to tell a complete one from a cut one.
 */
#include "recording_line.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tq/core/hex.hpp"

namespace tq::inspect {

namespace {

// Parses the line as JSON and says whether any object in it names a key twice.
nlohmann::json parse_without_repeats(std::string_view line, std::string& repeated) {
    // Holds one set of seen keys per object still open, innermost last, so {"a":1,"b":{"a":2}}
    // passes while {"x":{"a":1,"a":2}} does not.
    std::vector<std::set<std::string, std::less<>>> open_objects;
    auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end) {
            open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty()) {
            const auto& key = parsed.get_ref<const std::string&>();
            // insert answers false for a key already in the set; the first repeat met is the one
            // kept for the report.
            if (!open_objects.back().insert(key).second && repeated.empty()) repeated = key;
        }
        // Returning false here would drop the value from the parsed result.
        return true;
    };
    // With exceptions off, broken text comes back as a discarded value, which the caller has to
    // test for before it looks up fields.
    return nlohmann::json::parse(line, watch, /*allow_exceptions=*/false);
}

// What is wrong with a "hex" text that does not decode.
std::string hex_fault(std::string_view hex) {
    // A bad character is reported ahead of an odd length: "0g" gives offset 1, and "abc", having
    // none, falls through to the digit count.
    std::size_t at = hex.find_first_not_of("0123456789abcdefABCDEF");
    if (at != std::string_view::npos)
        return "\"hex\" has a character that is not a hex digit at offset " + std::to_string(at);
    return "\"hex\" has an odd number of digits";
}

}  // namespace

tq::core::Result<RecordLine, std::string> parse_record_line(std::string_view line) {
    using tq::core::err;
    std::string repeated;
    nlohmann::json json = parse_without_repeats(line, repeated);
    // This goes first because a repeat may have been noted before the parser met the broken part.
    if (json.is_discarded()) return err(std::string("not valid JSON"));
    if (!repeated.empty()) return err("the key \"" + repeated + "\" appears twice");
    if (!json.is_object()) return err(std::string("not a JSON object"));

    RecordLine record;
    auto at = json.find("at");
    // The parser stores -1 as a signed number and 1.5 as a floating one, so both are refused here
    // instead of being converted.
    if (at == json.end() || !at->is_number_unsigned())
        return err(std::string("\"at\" is not an unsigned integer"));
    record.at = at->get<std::uint64_t>();

    auto direction = json.find("direction");
    if (direction == json.end() || !direction->is_string() || (*direction != "in" && *direction != "out")) {
        return err(std::string("\"direction\" is not \"in\" or \"out\""));
    }
    record.inbound = *direction == "in";

    auto port = json.find("port");
    // The range is checked at 64 bits, before the narrowing below: 70000 cut to 16 bits would pass
    // as 4464.
    if (port == json.end() || !port->is_number_unsigned() || port->get<std::uint64_t>() > 65535) {
        return err(std::string("\"port\" is not a port number"));
    }
    record.port = port->get<std::uint16_t>();

    auto connection = json.find("connection");
    if (connection == json.end() || !connection->is_string())
        return err(std::string("\"connection\" is not text"));
    record.connection = connection->get<std::string>();

    auto hex = json.find("hex");
    if (hex == json.end() || !hex->is_string()) return err(std::string("\"hex\" is not text"));
    const auto& hex_text = hex->get_ref<const std::string&>();
    auto payload = tq::core::hex_decode(hex_text);
    if (!payload) return err(hex_fault(hex_text));
    record.payload = std::move(*payload);
    return record;
}

std::uint64_t for_each_recording_line(std::istream& in,
                                      const std::function<void(std::string_view, std::uint64_t)>& take,
                                      const std::function<void(std::uint64_t)>& cut) {
    std::string line;
    std::uint64_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline meets the end of input only on a line with no line end after it.
        if (in.eof() && !parse_record_line(line)) {
            // The cut line is already counted, so a file of one whole line and one cut line
            // answers 2.
            cut(number);
            break;
        }
        take(line, number);
    }
    return number;
}

std::string cut_line_note(std::uint64_t line_number) {
    return "line " + std::to_string(line_number) +
           ": the recording ends in a cut line (no line end: the writing stopped part way, as on a full "
           "disk); left out";
}

}  // namespace tq::inspect
