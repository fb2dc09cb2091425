#pragma once
// Starting a helper program the way the updater's privileged steps must: by absolute path, with an
// environment given in full (nothing of the caller's), its input from /dev/null.

#include <string>
#include <vector>

namespace tq::app {

struct ChildResult {
    /// Why the program could not be started (an errno value), 0 when it ran.
    int spawn_error = 0;
    /// As waitpid gives it.
    int status = 0;
    /// Its output and errors, the last 64 KiB, when they were collected.
    std::string output;
};

/// The environment of every helper: a fixed PATH and nothing else.
std::vector<std::string> clean_environment();

/// Runs `argv` (argv[0] an absolute path) with exactly `environment` and waits for it. With
/// `collect_output` its output and errors are gathered, otherwise they go where this process's go.
ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      bool collect_output = true);

/// "exit code 7", "signal 9" or the start's failure, for messages.
std::string describe_end(const ChildResult& result);

}  // namespace tq::app
