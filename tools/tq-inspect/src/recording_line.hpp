#pragma once
// One line of a recording file: {"at":U64,"direction":"in"|"out","port":U16,"connection":TEXT,"hex":HEX}.

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "tq/core/result.hpp"

namespace tq::inspect {

struct RecordLine {
    std::uint64_t at = 0;
    bool inbound = false;
    std::uint16_t port = 0;
    std::string connection;
    std::vector<std::uint8_t> payload;
};

/// Reads one recording line; the error says what is wrong with it.
tq::core::Result<RecordLine, std::string> parse_record_line(std::string_view line);

/// Hands each line of `in` to `take` with its number, and answers how many lines there were. A last line
/// with no line end that is not a recording line was cut short as it was written (a full disk): it goes to
/// `cut` instead, with its number.
std::uint64_t for_each_recording_line(std::istream& in,
                                      const std::function<void(std::string_view, std::uint64_t)>& take,
                                      const std::function<void(std::uint64_t)>& cut);

/// What a reader says of a cut last line: "line N: the recording ends in a cut line (...); left out".
std::string cut_line_note(std::uint64_t line_number);

}  // namespace tq::inspect
