/*
 * Builds the hook that extends an open message object with three keys. It names the message,
 * classifies the result into an optional event, and writes the event as JSON and as display text.
 * Both tables are captured as shared pointers, so the hook keeps them alive for as long as it
 * exists.
 */
#include "events_hook.hpp"

#include "tq/game/activity_line.hpp"
#include "tq/game/classifier.hpp"
#include "tq/game/named_message.hpp"

namespace tq::inspect {

Inspector::MessageHook events_hook(std::shared_ptr<const tq::data::Ids> ids,
                                   std::shared_ptr<const tq::data::Catalog> catalog) {
    return [ids = std::move(ids), catalog = std::move(catalog)](
               tq::core::JsonWriter& json, tq::photon::PhotonMessage& message, const RecordLine& packet) {
        // Naming takes the message over; the standard keys have been written from it already.
        auto named = tq::game::name_message(*ids, std::move(message), packet.at);
        auto event = tq::game::classify_message(named);
        json.field("name", named.name_text());
        json.key("event");
        if (event) {
            tq::game::serialize_game_event(*event, json);
        } else {
            json.null();
        }
        // A message without an event gets null for both keys, so every line has the same shape.
        json.key("line");
        if (event) {
            json.string(tq::game::format_activity_line(*event, *catalog, tq::data::fallback_locale));
        } else {
            json.null();
        }
    };
}

}  // namespace tq::inspect
