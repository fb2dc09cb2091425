// Writes a recording of a crowded open-world zone: the own character and a few steady players fight mobs
// for the whole recording, while passers-by come into sight one after another, deal damage for a while and
// leave again, each with a name, a guild and a few spells of their own. Every passer-by ends up with a
// row in the damage meter, which is what makes a long session in a busy zone heavy. The output is a
// recording in tq-inspect's line form, made with the fixture encoder and the sample world's codes, and
// the same options always give the same bytes.
//
//   tq-crowd-recording [--minutes M] [--passers N] [--steady N] [--stay S] > crowd.jsonl
//
// Defaults: 60 minutes, 10000 passers-by over an hour (scaled to the minutes when --passers is not
// given), 20 steady players, a stay of 90 seconds.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tq/photon/testing/encoder.hpp"
#include "tq/photon/testing/recording.hpp"

namespace {

using namespace tq::photon;
using namespace tq::photon::testing;
using V = PhotonValue;

using namespace sample_world;

constexpr std::int32_t own_id = 42;
constexpr std::int32_t first_steady_id = 100;
constexpr std::int32_t first_passer_id = 10000;
constexpr std::int32_t first_mob_id = 1000000;
constexpr std::size_t mob_pool = 64;
// Hits per datagram: a handful of messages, as the game sends them.
constexpr std::size_t messages_per_datagram = 12;

struct Options {
    std::uint64_t minutes = 60;
    std::optional<std::uint64_t> passers;
    std::uint64_t steady = 20;
    std::uint64_t stay_s = 90;
};

template <typename T>
bool number(std::string_view text, T& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        std::string_view value = argv[++i];
        std::uint64_t n = 0;
        if (!number(value, n)) return std::nullopt;
        if (arg == "--minutes" && n >= 1 && n <= 24 * 60) {
            o.minutes = n;
        } else if (arg == "--passers" && n <= 1000000) {
            o.passers = n;
        } else if (arg == "--steady" && n <= 1000) {
            o.steady = n;
        } else if (arg == "--stay" && n >= 1 && n <= 3600) {
            o.stay_s = n;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

class Recording {
  public:
    explicit Recording(std::uint64_t at) : at_(at) {}

    void queue(const PhotonMessage& message) {
        pending_.push_back(reliable_command(0, sequence_++, encode_body(message)));
        if (pending_.size() >= messages_per_datagram) flush();
    }

    void flush() {
        if (pending_.empty()) return;
        std::cout << recording_line(at_, true, datagram(pending_, to_client_)) << '\n';
        pending_.clear();
    }

    void advance_to(std::uint64_t at) {
        flush();
        at_ = at;
    }

  private:
    std::uint64_t at_;
    std::uint32_t sequence_ = 1;
    DatagramOptions to_client_ = recording_datagram_options();
    std::vector<Bytes> pending_;
};

PhotonMessage hit(std::int32_t source, std::int32_t target, std::int32_t damage, std::int32_t spell) {
    return game_event(ev_health_update, {{0, V::make_int(target)},
                                         {2, V::make_float(static_cast<float>(-damage))},
                                         {3, V::make_float(1000.0f)},
                                         {6, V::make_int(source)},
                                         {7, V::make_int(spell)}});
}

PhotonMessage player_seen(std::int32_t id, std::string name, std::string guild) {
    return game_event(
        ev_new_character,
        {{0, V::make_int(id)}, {1, V::make_string(std::move(name))}, {8, V::make_string(std::move(guild))}});
}

std::string numbered(std::string_view prefix, std::uint64_t n, int width) {
    std::string digits = std::to_string(n);
    if (digits.size() < static_cast<std::size_t>(width))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return std::string(prefix) + digits;
}

// A small deterministic sequence for damage figures and spell choices.
struct Lcg {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

struct Passer {
    std::int32_t id;
    std::uint64_t leaves_at;
};

}  // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: tq-crowd-recording [--minutes M] [--passers N] [--steady N] [--stay S]\n";
        return 2;
    }
    const std::uint64_t seconds = options->minutes * 60;
    const std::uint64_t passers = options->passers.value_or(10000 * options->minutes / 60);
    std::uint64_t at = 1765843200000;
    Recording out(at);
    Lcg random;

    out.queue(
        game_answer(op_get_game_server_by_cluster, {{0, V::make_string(std::string(upper_elderford))}}));
    out.advance_to(at += 1500);
    out.queue(game_answer(op_join, {{0, V::make_int(own_id)},
                                    {2, V::make_string("Warden")},
                                    {8, V::make_string(std::string(upper_elderford))},
                                    {58, V::make_string("Long Watch")}}));
    out.advance_to(at += 500);
    for (std::size_t m = 0; m < mob_pool; ++m)
        out.queue(game_event(ev_new_mob, {{0, V::make_int(first_mob_id + static_cast<std::int32_t>(m))},
                                          {1, V::make_short(boar_minion)}}));
    for (std::uint64_t s = 0; s < options->steady; ++s)
        out.queue(player_seen(first_steady_id + static_cast<std::int32_t>(s), numbered("Steady", s + 1, 2),
                              numbered("Guild ", s % 5, 3)));

    std::deque<Passer> in_sight;
    std::uint64_t arrived = 0;
    const std::uint64_t start = at;
    for (std::uint64_t second = 0; second < seconds; ++second) {
        out.advance_to(at = start + second * 1000);
        auto mob = [&] { return first_mob_id + static_cast<std::int32_t>(random.next() % mob_pool); };
        // Passers-by whose stay is over leave sight.
        while (!in_sight.empty() && in_sight.front().leaves_at <= second) {
            out.queue(game_event(ev_leave, {{0, V::make_int(in_sight.front().id)}}));
            in_sight.pop_front();
        }
        // Arrivals spread evenly over the recording.
        const std::uint64_t due = passers * (second + 1) / seconds;
        for (; arrived < due; ++arrived) {
            const auto id = first_passer_id + static_cast<std::int32_t>(arrived);
            out.queue(
                player_seen(id, numbered("Passer", arrived + 1, 5), numbered("Guild ", arrived % 400, 3)));
            in_sight.push_back(Passer{id, second + options->stay_s});
        }
        out.queue(hit(own_id, mob(), 150 + static_cast<std::int32_t>(random.next() % 100),
                      static_cast<std::int32_t>(random.next() % 6)));
        for (std::uint64_t s = 0; s < options->steady; ++s)
            out.queue(hit(first_steady_id + static_cast<std::int32_t>(s), mob(),
                          80 + static_cast<std::int32_t>(random.next() % 120),
                          static_cast<std::int32_t>(random.next() % 8)));
        // Every passer-by in sight hits every other second, with one of a few spells of their own.
        for (const Passer& p : in_sight) {
            if ((static_cast<std::uint64_t>(p.id) + second) % 2 != 0) continue;
            const auto spell =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(p.id % 40) * 4 + random.next() % 4);
            out.queue(hit(p.id, mob(), 40 + static_cast<std::int32_t>(random.next() % 200), spell));
        }
    }
    out.flush();
    return 0;
}
