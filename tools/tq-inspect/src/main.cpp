// tq-inspect: decodes a recording of the game's traffic and prints every message as typed JSON.
//
//   tq-inspect [--events] [FILE | -]
//   tq-inspect [--events] --capture DEVICE [--record FILE] [--seconds N]
//
// Exit status: 0 when the input could be read, 2 for a usage error or an unreadable file, 1 when the
// capture device cannot be opened.

#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "capture_mode.hpp"
#include "events_hook.hpp"
#include "inspector.hpp"
#include "tq/data/catalog.hpp"
#include "tq/data/ids.hpp"

namespace {

int usage() {
    std::cerr << "usage: tq-inspect [--events] [FILE | -]\n"
                 "       tq-inspect [--events] --capture DEVICE [--record FILE] [--seconds N]\n"
                 "Reads recording lines from FILE (standard input when none or -) and prints each decoded\n"
                 "game message as a JSON line, then one line with the decoder's counters.\n"
                 "--events  also prints each message's name, its game event and its activity line\n"
                 "--capture DEVICE  captures the game's traffic live on DEVICE instead (until --seconds N\n"
                 "          or SIGINT/SIGTERM); --record FILE also writes it as a recording\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view path = "-";
    int positional = 0;
    bool events = false;
    tq::inspect::CaptureOptions capture;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--events" && !events) {
            events = true;
            continue;
        }
        if (auto used = tq::inspect::parse_capture_option(argc, argv, i, capture); used != 0) {
            if (used < 0) return usage();
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return usage();
        if (++positional > 1) return usage();
        path = arg;
    }

    if (tq::inspect::capture_requested(capture)) {
        if (positional > 0 || capture.device.empty()) return usage();
        capture.events = events;
        return tq::inspect::run_capture(capture, std::cout, std::cerr);
    }

    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        file.open(std::string(path), std::ios::binary);
        if (!file) {
            std::cerr << "tq-inspect: cannot read " << path << '\n';
            return 2;
        }
        in = &file;
    }

    tq::inspect::Inspector inspector(std::cout, std::cerr);
    if (events) {
        try {
            inspector.set_message_hook(tq::inspect::events_hook(tq::data::ids(), tq::data::catalog()));
        } catch (const std::exception& e) {
            std::cerr << "tq-inspect: the embedded game data cannot be read: " << e.what() << '\n';
            return 2;
        }
    }
    std::string line;
    std::uint64_t line_number = 0;
    while (std::getline(*in, line))
        inspector.feed_line(line, ++line_number);
    bool read_failed = in->bad();
    inspector.finish();
    if (read_failed) {
        std::cerr << "tq-inspect: reading " << path << " failed after line " << line_number << '\n';
        return 2;
    }
    return 0;
}
