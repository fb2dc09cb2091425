/*
 * Feeds an Inspector one packet holding three messages, with the events hook set, and compares the
 * whole output text. The helpers build the small id tables and catalog the hook looks names up in,
 * and wrap the packet's bytes as a recording line.
 */
#include "events_hook.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "tq/photon/testing/encoder.hpp"

namespace tq::inspect {
namespace {

using namespace tq::photon;
using namespace tq::photon::testing;
using V = PhotonValue;

// Event 1 and operation 2 are the only codes with names, which leaves any other code to show the
// fallback.
std::shared_ptr<const tq::data::Ids> small_ids() {
    tq::data::Ids::Table events{{1, std::make_shared<const std::string>("Leave")}};
    tq::data::Ids::Table operations{{2, std::make_shared<const std::string>("Join")}};
    return std::make_shared<const tq::data::Ids>("test", std::move(events), std::move(operations));
}

// The one map, "0001", is what lets the join's line say "Forest" while its event keeps the zone
// id.
std::shared_ptr<const tq::data::Catalog> small_catalog() {
    tq::data::CatalogData data;
    data.maps.emplace("0001", tq::data::MapInfo{"Forest", std::nullopt});
    return std::make_shared<const tq::data::Catalog>(std::move(data));
}

std::string hook_record(std::uint64_t at, const Bytes& payload) {
    return R"({"at":)" + std::to_string(at) + R"(,"direction":"in","port":5056,"connection":"c","hex":")" +
           to_hex(payload) + R"("})";
}

TEST(EventsHook, AddsNameEventAndLine) {
    std::ostringstream out, diagnostics;
    Inspector inspector(out, diagnostics);
    // The hook has to be in place before the first line is fed, as the messages are written while
    // feeding.
    inspector.set_message_hook(events_hook(small_ids(), small_catalog()));
    PhotonMessage join =
        make_message(MessageKind::Response, 2,
                     {{0, V::make_int(42)}, {2, V::make_string("Ann")}, {8, V::make_string("0001")}});
    PhotonMessage leave = make_message(MessageKind::Event, 1, {{0, V::make_int(-3)}});
    // Code 9 is missing from the id table, so the expected name is "Event#9", and both "event" and
    // "line" are null.
    PhotonMessage unknown = make_message(MessageKind::Event, 9, {});
    // The three commands travel in one datagram, so the three output lines share the time 5 and
    // keep the order of the commands.
    inspector.feed_line(hook_record(5, datagram({reliable_command(0, 1, encode_body(join)),
                                                 reliable_command(0, 2, encode_body(leave)),
                                                 reliable_command(0, 3, encode_body(unknown))})),
                        1);
    // The hook's keys follow the standard ones. Fields the join did not carry, such as "guild",
    // are null, and the leave of -3, for which no name is known, reads "#-3 left". There is no
    // counters line because finish is not called.
    EXPECT_EQ(
        out.str(),
        R"({"at":5,"connection":"c","kind":1,"code":2,"params":{"0":{"t":"int","v":42},"2":{"t":"string","v":"Ann"},"8":{"t":"string","v":"0001"}},"returnCode":0,"debugMessage":"",)"
        R"("name":"Join","event":{"type":"joined","at":5,"playerId":42,"name":"Ann","zone":"0001","fameTotal":null,"guild":null,"alliance":null,"fameCreditsTotal":null},"line":"Ann entered Forest"})"
        "\n"
        R"({"at":5,"connection":"c","kind":2,"code":1,"params":{"0":{"t":"int","v":-3}},"name":"Leave","event":{"type":"left","at":5,"id":-3},"line":"#-3 left"})"
        "\n"
        R"({"at":5,"connection":"c","kind":2,"code":9,"params":{},"name":"Event#9","event":null,"line":null})"
        "\n");
    EXPECT_EQ(diagnostics.str(), "");
}

}  // namespace
}  // namespace tq::inspect
