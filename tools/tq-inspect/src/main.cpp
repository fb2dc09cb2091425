// tq-inspect: decodes a recording of the game's traffic and prints every message as typed JSON.
//
//   tq-inspect [--events] [--snapshot] [--market-data REGIONS] [FILE | -]
//   tq-inspect [--events] [--snapshot] --capture DEVICE [--record FILE] [--seconds N]
//
// Exit status: 0 when the input could be read, 2 for a usage error or an unreadable file, 1 when the
// capture device cannot be opened. A build without capture (Windows) has no --capture mode.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "events_hook.hpp"
#include "inspector.hpp"
#include "market_data.hpp"
#include "snapshot_mode.hpp"
#include "system_io.hpp"
#if TQ_INSPECT_CAPTURE
#include "capture_mode.hpp"
#endif
#include "tq/data/catalog.hpp"
#include "tq/data/ids.hpp"

namespace {

// Prints the help to standard error, keeping standard output for JSON lines, and returns the exit
// status so that callers can write `return usage()`.
int usage() {
    std::cerr
        << "usage: tq-inspect [--events] [--snapshot] [--market-data REGIONS] [FILE | -]\n"
#if TQ_INSPECT_CAPTURE
           "       tq-inspect [--events] [--snapshot] --capture DEVICE [--record FILE] [--seconds N]\n"
#endif
           "Reads recording lines from FILE (standard input when none or -) and prints each decoded\n"
           "game message as a JSON line, then one line with the decoder's counters.\n"
           "--events  also prints each message's name, its game event and its activity line\n"
           "--snapshot  also runs the messages through a game state as the program does, and prints\n"
           "          its last snapshot and its activity summary before the counters line\n"
           "--market-data REGIONS  also uploads the market data it holds, with the region table of the\n"
           "          file REGIONS, and lists each upload before the counters line\n"
#if TQ_INSPECT_CAPTURE
           "--capture DEVICE  captures the game's traffic live on DEVICE instead (until --seconds N\n"
           "          or SIGINT/SIGTERM); --record FILE also writes it as a recording\n"
#endif
        ;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Done before anything is read or written, since both the recording and the JSON lines may
    // pass through the standard streams.
    tq::inspect::use_binary_standard_streams();
    // From here on argc and argv refer to the UTF-8 copies. The pointers in `args` point into the
    // strings of `arguments`, so neither vector may change while argv is in use. Unlike the
    // original argv, this array has no null pointer at its end, so an index must be checked
    // against argc before it is read.
    std::vector<std::string> arguments = tq::inspect::utf8_arguments(argc, argv);
    std::vector<char*> args;
    for (auto& argument : arguments)
        args.push_back(argument.data());
    argc = static_cast<int>(args.size());
    argv = args.data();

    std::string_view path = "-";
    int positional = 0;
    bool events = false;
    bool snapshot = false;
    const char* regions_path = nullptr;
#if TQ_INSPECT_CAPTURE
    tq::inspect::CaptureOptions capture;
#endif
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A repeated flag fails the second condition, matches nothing further down and ends in the
        // usage error for unknown options. The same holds for a second --market-data or one
        // without a value.
        if (arg == "--events" && !events) {
            events = true;
            continue;
        }
        if (arg == "--snapshot" && !snapshot) {
            snapshot = true;
            continue;
        }
        if (arg == "--market-data" && !regions_path && i + 1 < argc) {
            regions_path = argv[++i];
            continue;
        }
#if TQ_INSPECT_CAPTURE
        // Moves i past the option's value itself, so the loop goes on with the next argument. A
        // negative result is a bad value or a repeat.
        if (auto used = tq::inspect::parse_capture_option(argc, argv, i, capture); used != 0) {
            if (used < 0) return usage();
            continue;
        }
#endif
        // A lone "-" has size 1 and passes on as the positional argument for standard input, while
        // "-x" is refused.
        if (arg.size() > 1 && arg[0] == '-') return usage();
        if (++positional > 1) return usage();
        path = arg;
    }

#if TQ_INSPECT_CAPTURE
    if (tq::inspect::capture_requested(capture)) {
        // Capture takes no input file. The device check also catches --record or --seconds given
        // without --capture.
        if (positional > 0 || capture.device.empty()) return usage();
        capture.events = events;
        capture.snapshot = snapshot;
        return tq::inspect::run_capture(capture, std::cout, std::cerr);
    }
#endif

    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        // Refused before any output: a directory opens as a file here and only fails on the first read.
        std::error_code ignored;
        if (std::filesystem::is_directory(tq::inspect::utf8_path(path), ignored)) {
            std::cerr << "tq-inspect: cannot read " << path << ": it is a directory\n";
            return 2;
        }
        file.open(tq::inspect::utf8_path(path), std::ios::binary);
        // Forces a first read, so that a file that opens but cannot be read is refused before any
        // output. An empty file only reaches its end here, which is no failure, and goes on to
        // give just the closing lines.
        if (file) file.peek();
        if (!file || file.bad()) {
            std::cerr << "tq-inspect: cannot read " << path << '\n';
            return 2;
        }
        in = &file;
    }

    tq::inspect::Inspector inspector(std::cout, std::cerr);
    tq::inspect::Inspector::MessageHook hook;
    if (events) {
        try {
            // Loading the embedded tables can throw; that ends the run with status 2 before any
            // line is decoded.
            hook = tq::inspect::events_hook(tq::data::ids(), tq::data::catalog());
        } catch (const std::exception& e) {
            std::cerr << "tq-inspect: the embedded game data cannot be read: " << e.what() << '\n';
            return 2;
        }
    }
    std::unique_ptr<tq::inspect::MarketData> market_data;
    if (regions_path) {
        auto started = tq::inspect::start_market_data(regions_path, TQ_VERSION, TQ_RELEASE_PAGE, std::cerr);
        if (!started) {
            std::cerr << "tq-inspect: " << started.error() << '\n';
            return 2;
        }
        market_data = std::move(started).value();
        // Wraps the events hook instead of replacing it. The market data must see the message
        // first, because the events hook moves it away. The wrapped hook keeps a plain pointer to
        // `market_data`, which therefore has to live until the last line has been fed.
        hook = market_data->hook(std::move(hook));
    }
    std::unique_ptr<tq::inspect::SnapshotReplay> replay;
    if (snapshot) {
        // With --snapshot the replay takes the hook and receives all lines; the inspector is then
        // neither fed nor finished.
        replay = std::make_unique<tq::inspect::SnapshotReplay>(std::cout, std::cerr, std::move(hook));
    } else if (hook) {
        inspector.set_message_hook(std::move(hook));
    }
    // The returned number is used below to tell how far reading came before a failure.
    const std::uint64_t line_number = tq::inspect::for_each_recording_line(
        *in,
        [&](std::string_view line, std::uint64_t number) {
            if (replay) {
                replay->feed_line(line, number);
            } else {
                inspector.feed_line(line, number);
            }
        },
        [](std::uint64_t number) {
            std::cerr << "tq-inspect: " << tq::inspect::cut_line_note(number) << '\n';
        });
    // A read error does not cut the output short: the uploads and the closing lines for what was
    // read are still written, and only then does the run return 2.
    bool read_failed = in->bad();
    // Comes before either finish call so that the upload lines stand above the counters line.
    if (market_data) market_data->finish(std::cout);
    if (replay) {
        replay->finish();
    } else {
        inspector.finish();
    }
    if (read_failed) {
        std::cerr << "tq-inspect: reading " << path << " failed after line " << line_number << '\n';
        return 2;
    }
    return 0;
}
