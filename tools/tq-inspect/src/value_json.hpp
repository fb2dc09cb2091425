#pragma once
// Typed JSON of decoded values and messages: every value as {"t":KIND,"v":PAYLOAD}.

#include "tq/core/json_writer.hpp"
#include "tq/photon/value.hpp"

namespace tq::inspect {

/// One value as {"t":KIND,"v":PAYLOAD} ("v" left out for null).
void write_typed_value(tq::core::JsonWriter& json, const tq::photon::PhotonValue& value);

/// The keys of a message inside an open object: "kind", "code", "params", and for a response
/// "returnCode" and "debugMessage".
void write_message_fields(tq::core::JsonWriter& json, const tq::photon::PhotonMessage& message);

}  // namespace tq::inspect
