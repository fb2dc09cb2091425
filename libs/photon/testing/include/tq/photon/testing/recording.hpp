#pragma once
// The pieces of a made-up recording in tq-inspect's line form: the sample world's message codes, game
// events and answers built from their parameters, and one recording line per datagram between the client
// and the game server. The sample recording, the crowded recordings and the combat recording of the
// benchmarks are made with these.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tq/photon/testing/encoder.hpp"

namespace tq::photon::testing {

/// Codes of the sample world's id tables, and ids of its zones and catalog.
namespace sample_world {
inline constexpr std::uint8_t op_join = 2;
inline constexpr std::uint8_t op_get_game_server_by_cluster = 17;
inline constexpr std::uint8_t op_auction_get_offers = 81;
inline constexpr std::uint8_t op_get_mail_infos = 174;
inline constexpr std::uint8_t op_read_mail = 176;
inline constexpr std::int16_t ev_leave = 1;
inline constexpr std::int16_t ev_health_update = 6;
inline constexpr std::int16_t ev_new_character = 29;
inline constexpr std::int16_t ev_harvest_finished = 61;
inline constexpr std::int16_t ev_take_silver = 62;
inline constexpr std::int16_t ev_chat_message = 73;
inline constexpr std::int16_t ev_update_fame = 82;
inline constexpr std::int16_t ev_new_mob = 123;
inline constexpr std::int16_t ev_died = 164;
inline constexpr std::int16_t ev_party_player_joined = 232;
inline constexpr std::int16_t ev_other_grabbed_loot = 278;
inline constexpr std::string_view upper_elderford = "0754";  // open country, red, tier 4
inline constexpr std::int32_t boar_minion = 147;             // T4_MOB_BOAR_MINION_FOREST
}  // namespace sample_world

/// The two ends of a recording and the game port.
inline constexpr std::string_view recording_client = "10.0.0.2:51000";
inline constexpr std::string_view recording_server = "192.0.2.7:5056";
inline constexpr std::uint16_t recording_port = 5056;

/// The datagram options of the recordings' connection: its peer id and challenge.
DatagramOptions recording_datagram_options();

/// An event with its code parameter added.
PhotonMessage game_event(std::int16_t code, std::vector<Parameter> parameters);
/// A successful operation response with its code parameter added.
PhotonMessage game_answer(std::uint8_t code, std::vector<Parameter> parameters);

/// One recording line (without its line end): {"at","direction","port","connection","hex"} of a datagram
/// from the server to the client (`inbound`) or back.
std::string recording_line(std::uint64_t at, bool inbound, const Bytes& datagram);

}  // namespace tq::photon::testing
