#pragma once
// One line of a recording file: {"at":U64,"direction":"in"|"out","port":U16,"connection":TEXT,"hex":HEX}.

#include <cstdint>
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

}  // namespace tq::inspect
