#pragma once
// Protocol-18 values and the message bodies built from them. Every read is bounded by the input, by the
// nesting depth and by the reader's value budget.

#include <cstdint>
#include <string>

#include "tq/photon/byte_reader.hpp"
#include "tq/photon/value.hpp"

namespace tq::photon {

/// Deepest nesting a value may have; a parameter of a top-level message sits at depth 1.
inline constexpr std::uint64_t max_value_depth = 64;

/// Decodes one value of type `type_code` at nesting `depth`. Errors: NestingTooDeep, TooManyValues,
/// TypeCodeNotImplemented, InvalidCount, CompressedIntegerTooLarge, InvalidCustomSize, Truncated.
PhotonResult<PhotonValue> read_value(ByteReader& reader, std::uint8_t type_code, std::uint64_t depth);

/// A parameter table (count, then key, type code and value per entry); values at depth + 1. A key that
/// repeats keeps its last value.
PhotonResult<ParameterMap> read_parameter_table(ByteReader& reader, std::uint64_t depth);

struct CodeAndTable {
    std::uint8_t code = 0;
    ParameterMap parameters;
};

/// A request or event body: code, then a parameter table read at depth + 1.
PhotonResult<CodeAndTable> read_code_and_table(ByteReader& reader, std::uint64_t depth);

struct ResponseBody {
    std::uint8_t code = 0;
    std::int16_t return_code = 0;
    /// The debug value's text when it is a string, else empty.
    std::string debug_message;
    ParameterMap parameters;
};

/// A response body: code, return code, debug value (at depth + 1), parameter table (at depth).
PhotonResult<ResponseBody> read_response_body(ByteReader& reader, std::uint64_t depth);

/// Appends `bytes` decoded as UTF-8 to `out`, each maximal invalid subpart replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace tq::photon
