// Naming decoded messages: the effective code, the shared table name and the fallback name.

#include <gtest/gtest.h>

#include <memory>

#include "tq/game/named_message.hpp"

namespace tq::game {
namespace {

using photon::MessageKind;
using photon::PhotonValue;

// Codes 300 and -3 do not fit the one-byte header, so a lookup can reach them just through a code
// parameter. The two tables share no code, so a lookup in the wrong one ends in a fallback name
// instead of a plausible match.
data::Ids sample_ids() {
    data::Ids::Table events{{1, std::make_shared<const std::string>("Leave")},
                            {300, std::make_shared<const std::string>("HealthUpdate")}};
    data::Ids::Table operations{{2, std::make_shared<const std::string>("Join")},
                                {-3, std::make_shared<const std::string>("Negative")}};
    return data::Ids("test", std::move(events), std::move(operations));
}

// Sets the header fields alone; a test adds parameters or a return code before it moves the
// message into name_message.
photon::PhotonMessage raw(MessageKind kind, std::uint8_t code) {
    photon::PhotonMessage m;
    m.kind = kind;
    m.code = code;
    return m;
}

TEST(NameMessage, EffectiveCode) {
    const auto ids = sample_ids();
    struct Case {
        const char* label;
        MessageKind kind;
        std::uint8_t header;
        std::uint8_t key;
        PhotonValue code;
        std::int64_t expected;
        const char* name;
        bool known;
    };
    // An integer under key 252 (event) or 253 (request) replaces the header code, whatever its
    // width. A string there is passed over: the request with "x" keeps header code 2 and becomes
    // "Join". Codes missing from the table get "Event#" or "Operation#" plus the number, sign
    // included, and known is false.
    const Case cases[] = {
        {"event code from a short", MessageKind::Event, 1, 252, PhotonValue::make_short(-5), -5, "Event#-5",
         false},
        {"event code from an int", MessageKind::Event, 1, 252, PhotonValue::make_int(300), 300,
         "HealthUpdate", true},
        {"event code from a byte", MessageKind::Event, 9, 252, PhotonValue::make_byte(200), 200, "Event#200",
         false},
        {"event ignores key 253", MessageKind::Event, 1, 253, PhotonValue::make_int(300), 1, "Leave", true},
        {"request code from a long", MessageKind::Request, 7, 253, PhotonValue::make_long(-3), -3, "Negative",
         true},
        {"request with a string code", MessageKind::Request, 2, 253, PhotonValue::make_string("x"), 2, "Join",
         true},
        {"response uses the operation table", MessageKind::Response, 2, 0, PhotonValue::make_null(), 2,
         "Join", true},
        {"unknown operation", MessageKind::Response, 99, 0, PhotonValue::make_null(), 99, "Operation#99",
         false},
        {"event without 252", MessageKind::Event, 1, 0, PhotonValue::make_null(), 1, "Leave", true},
    };
    for (const auto& c : cases) {
        auto m = raw(c.kind, c.header);
        // Key 0 in a case means that no code parameter is added.
        if (c.key != 0) m.parameters.set(c.key, c.code);
        // An unrelated parameter shows that naming carries the parameters over: key 5 must be
        // found afterwards and key 6 must give a null pointer.
        m.parameters.set(5, PhotonValue::make_int(1));
        auto named = name_message(ids, std::move(m), 77);
        EXPECT_EQ(named.code, c.expected) << c.label;
        EXPECT_EQ(named.name_text(), c.name) << c.label;
        EXPECT_EQ(named.known, c.known) << c.label;
        EXPECT_EQ(named.at, 77U) << c.label;
        EXPECT_EQ(named.kind, c.kind) << c.label;
        ASSERT_NE(message_param(named, 5), nullptr) << c.label;
        EXPECT_EQ(message_param(named, 6), nullptr) << c.label;
    }
}

TEST(NameMessage, KnownNamesShareTheTableText) {
    const auto ids = sample_ids();
    auto a = name_message(ids, raw(MessageKind::Event, 1), 0);
    auto b = name_message(ids, raw(MessageKind::Event, 1), 0);
    // Compares addresses, not texts: a known name must point at the table's own string, so naming
    // a message makes no copy of it.
    EXPECT_EQ(a.name.get(), ids.event_name(1).get());
    EXPECT_EQ(a.name.get(), b.name.get());
}

TEST(NameMessage, ResponseKeepsItsReturnCode) {
    auto m = raw(MessageKind::Response, 2);
    m.return_code = -4;
    m.debug_message = "dropped";
    auto named = name_message(sample_ids(), std::move(m), 0);
    EXPECT_EQ(named.return_code, -4);
    // With no return code in the raw message the optional stays empty, which differs from a code
    // of 0.
    EXPECT_FALSE(name_message(sample_ids(), raw(MessageKind::Event, 1), 0).return_code);
}

}  // namespace
}  // namespace tq::game
