#include <cstdio>

#include "app/run.hpp"
#include "tq/capture/privileges.hpp"

int main(int argc, char** argv) {
    // Whatever this start was given (a start as root, a grant left on the file by an old install), the
    // window and everything it loads run without a capability; the capture helper holds the one it needs.
    if (auto dropped = tq::capture::drop_capabilities(); !dropped) {
        std::fprintf(stderr, "tq-manager: cannot give up its capabilities: %s\n", dropped.error().c_str());
        return 1;
    }
    return tq::app::run(argc, argv);
}
