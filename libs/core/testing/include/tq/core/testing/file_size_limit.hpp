#pragma once
// A file-size limit for the length of a test step: the system refuses bytes past it ("File too large"), so
// a test makes a write stop partway without filling a disk.

#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace tq::core::testing {

/// Runs `body` with the files this process writes limited to `bytes`; puts the limit back afterwards.
inline void with_file_size_limit(rlim_t bytes, const std::function<void()>& body) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = bytes;
    // Past the limit the system also raises SIGXFSZ, which would end the process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    body();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
}

}  // namespace tq::core::testing
