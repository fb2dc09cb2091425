// tq-traffic: sends the game's traffic to 127.0.0.1 at a chosen rate, so that the capture can be tested
// without the game.
//
//   tq-traffic --recording FILE [--rate N] [--noise N] [--client-port P]
//   tq-traffic --generate COUNT [--size BYTES] [--port P] [--rate N] [--noise N] [--client-port P]
//   tq-traffic --scenario journal|farm|session|market|mails|craft|board [--rate N] [--client-port P]
//              [--write FILE]
//
// A recording's datagrams are sent in order, each in its direction on its game port. Generated datagrams
// are game datagrams of about BYTES bytes, each carrying one event with its sequence number, sent by the
// game server on port P. --noise N also sends N datagrams to port 6000, which is no game port. --rate 0
// (the default for generated traffic) sends as fast as the machine can. A scenario is a short stretch of
// play made up now (see scenarios.hpp), sent at 10 datagrams a second unless --rate says otherwise;
// --write FILE writes it as a recording instead of sending it. On success one JSON line goes to standard
// output: {"sent":N,"noise":N,"seconds":S,"rate":R}.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "recording_line.hpp"
#include "scenarios.hpp"
#include "sender.hpp"
#include "tq/core/json_writer.hpp"
#include "tq/photon/testing/encoder.hpp"

namespace {

using tq::traffic::Datagram;

struct Options {
    std::optional<std::string> recording;
    std::optional<std::uint64_t> generate;
    std::optional<std::string> scenario;
    std::optional<std::string> write;
    std::uint64_t size = 120;
    std::uint16_t port = 5056;
    std::optional<std::uint64_t> rate;
    std::uint64_t noise = 0;
    std::uint16_t client_port = 51000;
};

int usage() {
    std::cerr << "usage: tq-traffic --recording FILE [--rate N] [--noise N] [--client-port P]\n"
                 "       tq-traffic --generate COUNT [--size BYTES] [--port P] [--rate N] [--noise N] "
                 "[--client-port P]\n"
                 "       tq-traffic --scenario journal|farm|session|market|mails|craft|board [--rate N] "
                 "[--client-port P] [--write FILE]\n";
    return 2;
}

template <typename T>
bool number(std::string_view text, T& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        std::string_view value = argv[++i];
        std::uint64_t n = 0;
        if (arg == "--recording") {
            options.recording = std::string(value);
        } else if (arg == "--generate" && number(value, n)) {
            options.generate = n;
        } else if (arg == "--scenario") {
            options.scenario = std::string(value);
        } else if (arg == "--write") {
            options.write = std::string(value);
        } else if (arg == "--size" && number(value, n) && n >= 40 && n <= 65000) {
            options.size = n;
        } else if (arg == "--port" && number(value, options.port)) {
        } else if (arg == "--rate" && number(value, n)) {
            options.rate = n;
        } else if (arg == "--noise" && number(value, options.noise)) {
        } else if (arg == "--client-port" && number(value, options.client_port)) {
        } else {
            return std::nullopt;
        }
    }
    int sources = options.recording.has_value() + options.generate.has_value() + options.scenario.has_value();
    if (sources != 1 || (options.write && !options.scenario)) return std::nullopt;
    return options;
}

std::optional<std::vector<Datagram>> read_recording(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "tq-traffic: cannot read " << path << '\n';
        return std::nullopt;
    }
    std::vector<Datagram> out;
    bool unreadable = false;
    tq::inspect::for_each_recording_line(
        in,
        [&](std::string_view line, std::uint64_t number) {
            if (unreadable) return;
            auto record = tq::inspect::parse_record_line(line);
            if (!record) {
                std::cerr << "tq-traffic: line " << number << ": " << record.error() << '\n';
                unreadable = true;
                return;
            }
            out.push_back(Datagram{record->inbound, record->port, std::move(record->payload)});
        },
        [](std::uint64_t number) {
            std::cerr << "tq-traffic: " << tq::inspect::cut_line_note(number) << '\n';
        });
    if (unreadable) return std::nullopt;
    return out;
}

// One game datagram: a reliable command carrying an event whose parameters are the sequence number and
// filler bytes up to about `size` bytes in all.
Datagram generated(std::uint64_t sequence, std::uint64_t size, std::uint16_t port) {
    using tq::photon::PhotonValue;
    std::vector<std::uint8_t> filler(size > 40 ? size - 40 : 0, 0x5A);
    auto message =
        tq::photon::testing::make_message(tq::photon::MessageKind::Event, 1,
                                          {{0, PhotonValue::make_long(static_cast<std::int64_t>(sequence))},
                                           {1, PhotonValue::make_bytes(filler)}});
    auto body = tq::photon::testing::encode_body(message);
    auto command = tq::photon::testing::reliable_command(0, static_cast<std::uint32_t>(sequence + 1), body);
    return Datagram{true, port, tq::photon::testing::datagram({command})};
}

// The datagrams as recording lines, `step_ms` apart from `at`, between a client and a game server.
bool write_recording(const std::string& path, const std::vector<Datagram>& datagrams, std::uint64_t at,
                     std::uint64_t step_ms) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Datagram& d : datagrams) {
        std::string line;
        tq::core::JsonWriter json(line);
        json.begin_object()
            .field("at", at)
            .field("direction", d.inbound ? "in" : "out")
            .field("port", static_cast<std::uint64_t>(d.port))
            .field("connection",
                   d.inbound ? "192.0.2.7:5056>10.0.0.2:51000" : "10.0.0.2:51000>192.0.2.7:5056")
            .field("hex", tq::photon::testing::to_hex(d.payload))
            .end_object();
        out << line << '\n';
        at += step_ms;
    }
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) return usage();

    std::vector<Datagram> datagrams;
    if (options->recording) {
        auto read = read_recording(*options->recording);
        if (!read) return 2;
        datagrams = std::move(*read);
    } else if (options->scenario) {
        const auto now_ms =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
        std::optional<std::vector<Datagram>> made;
        try {
            made = tq::traffic::scenario(*options->scenario, now_ms);
        } catch (const std::exception& error) {
            std::cerr << "tq-traffic: " << error.what() << '\n';
            return 1;
        }
        if (!made) {
            std::cerr << "tq-traffic: no scenario named " << *options->scenario << '\n';
            return usage();
        }
        datagrams = std::move(*made);
        if (options->write) {
            if (!write_recording(*options->write, datagrams, now_ms, 100)) {
                std::cerr << "tq-traffic: cannot write " << *options->write << '\n';
                return 1;
            }
            std::cout << "{\"written\":" << datagrams.size() << "}\n";
            return 0;
        }
    } else {
        datagrams.reserve(*options->generate);
        for (std::uint64_t i = 0; i < *options->generate; ++i)
            datagrams.push_back(generated(i, options->size, options->port));
    }
    std::uint64_t rate = options->rate.value_or(options->recording ? 1000 : options->scenario ? 10 : 0);

    tq::traffic::LocalSender sender(options->client_port);
    const std::vector<std::uint8_t> noise_payload(64, 0xEE);
    std::uint64_t noise_every =
        options->noise ? std::max<std::uint64_t>(1, datagrams.size() / options->noise) : 0;
    std::uint64_t noise_sent = 0;
    auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < datagrams.size(); ++i) {
        if (rate > 0) {
            auto due = start + std::chrono::nanoseconds(i * 1'000'000'000ull / rate);
            if (due > std::chrono::steady_clock::now()) std::this_thread::sleep_until(due);
        }
        const Datagram& d = datagrams[i];
        if (auto sent = sender.send(d.inbound, d.port, d.payload); !sent) {
            std::cerr << "tq-traffic: " << sent.error() << '\n';
            return 1;
        }
        if (noise_every && noise_sent < options->noise && i % noise_every == 0) {
            if (auto sent = sender.send_to(6000, noise_payload); !sent) {
                std::cerr << "tq-traffic: " << sent.error() << '\n';
                return 1;
            }
            ++noise_sent;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string line;
    tq::core::JsonWriter json(line);
    json.begin_object()
        .field("sent", static_cast<std::uint64_t>(datagrams.size()))
        .field("noise", noise_sent)
        .field("seconds", seconds)
        .field("rate", seconds > 0 ? static_cast<double>(datagrams.size()) / seconds : 0.0)
        .end_object();
    std::cout << line << '\n';
    return 0;
}
