// tq-inspect: decodes a recording of the game's traffic and prints every message as typed JSON.
//
//   tq-inspect [FILE | -]
//
// Exit status: 0 when the input could be read, 2 for a usage error or an unreadable file.

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "inspector.hpp"

namespace {

int usage() {
    std::cerr << "usage: tq-inspect [FILE | -]\n"
                 "Reads recording lines from FILE (standard input when none or -) and prints each decoded\n"
                 "game message as a JSON line, then one line with the decoder's counters.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view path = "-";
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-') return usage();
        if (++positional > 1) return usage();
        path = arg;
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
