/*
 * Writes decoded values as JSON that keeps their type, by a switch on the tag. Arrays, maps and
 * nested messages call back into the same two functions, so the output nests as deep as the value
 * does. The writer is shared down the whole recursion, and each call closes what it opened.
 */
#include "value_json.hpp"

#include <cmath>
#include <string>

namespace tq::inspect {

using tq::photon::PhotonTag;
using tq::photon::PhotonValue;

namespace {

// F stays float or double up to the writer, so 0.1f can come out as 0.1 and not with the longer
// digits of its double value.
template <typename F>
void write_floating(tq::core::JsonWriter& json, F v) {
    // JSON has no number for NaN or the infinities, so they go out as strings; "t" still tells a
    // reader that the value is a float or a double.
    if (std::isnan(v)) {
        json.string("NaN");
    } else if (std::isinf(v)) {
        json.string(v > 0 ? "Infinity" : "-Infinity");
    } else {
        json.number(v);
    }
}

}  // namespace

void write_typed_value(tq::core::JsonWriter& json, const PhotonValue& value) {
    json.begin_object();
    json.field("t", tq::photon::photon_tag_name(value.tag()));
    switch (value.tag()) {
        case PhotonTag::Null:
            break;
        case PhotonTag::Bool:
            json.field("v", value.as_bool());
            break;
        case PhotonTag::Byte:
            json.field("v", value.as_byte());
            break;
        case PhotonTag::Short:
            json.field("v", value.as_short());
            break;
        case PhotonTag::Int:
            json.field("v", value.as_int());
            break;
        case PhotonTag::Long:
            json.field("v", value.as_long());
            break;
        case PhotonTag::Float:
            json.key("v");
            write_floating(json, value.as_float());
            break;
        case PhotonTag::Double:
            json.key("v");
            write_floating(json, value.as_double());
            break;
        case PhotonTag::String:
            json.field("v", value.as_string());
            break;
        case PhotonTag::Bytes:
            json.key("v").hex(value.as_bytes());
            break;
        case PhotonTag::Array:
            json.key("v").begin_array();
            for (const PhotonValue& element : value.as_array())
                write_typed_value(json, element);
            json.end_array();
            break;
        case PhotonTag::Map:
            // A map becomes an array of [key, value] pairs, since its keys can be of other types
            // than text and may repeat; a JSON object would lose both. Order is that of the
            // decoded map.
            json.key("v").begin_array();
            for (const tq::photon::PhotonPair& pair : value.as_map()) {
                json.begin_array();
                write_typed_value(json, pair.key);
                write_typed_value(json, pair.value);
                json.end_array();
            }
            json.end_array();
            break;
        case PhotonTag::Message:
            // write_message_fields writes keys only, so the object around them is opened and
            // closed here.
            json.key("v").begin_object();
            write_message_fields(json, value.as_message());
            json.end_object();
            break;
    }
    json.end_object();
}

void write_message_fields(tq::core::JsonWriter& json, const tq::photon::PhotonMessage& message) {
    json.field("kind", static_cast<std::uint8_t>(message.kind));
    json.field("code", message.code);
    json.key("params").begin_object();
    for (const tq::photon::Parameter& p : message.parameters) {
        // JSON keys are text, so parameter 8 is written under "8".
        json.key(std::to_string(p.key));
        write_typed_value(json, p.value);
    }
    json.end_object();
    // Both keys appear on each response, with 0 and an empty text where the message holds none, so
    // readers need not test for them.
    if (message.kind == tq::photon::MessageKind::Response) {
        json.field("returnCode", message.return_code.value_or(0));
        json.field("debugMessage", message.debug_message.value_or(std::string()));
    }
}

}  // namespace tq::inspect
